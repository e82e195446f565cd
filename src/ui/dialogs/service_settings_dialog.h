#pragma once

#include "core/records.h"
#include "ui/dialogs/base_frameless_dialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The drawer that changes one deployment's port and environment file. It shows the deployment's
// current .env for editing; a .env that exists but cannot be read is not offered for saving, so it is
// never replaced by an empty one.
class ServiceSettingsDialog : public BaseFramelessDialog {
    Q_OBJECT

public:
    ServiceSettingsDialog(const DeploymentRecord &record, QWidget *parent = nullptr);

    // Writes the port as typed and the whole environment text; on success closes as accepted, on
    // failure shows why and stays open with the input.
    void save();

    static constexpr int drawer_width_px = 500;

    QLineEdit *port_field = nullptr;
    QPlainTextEdit *env_editor = nullptr;
    QLabel *env_error = nullptr; // shown only when the .env cannot be read
    QPushButton *btn_cancel = nullptr;
    QPushButton *btn_save = nullptr;

private:
    QString _path;
    bool _readable = true;
};
