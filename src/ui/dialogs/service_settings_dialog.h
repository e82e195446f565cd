#pragma once

#include "core/records.h"
#include "ui/dialogs/base_frameless_dialog.h"

#include <QString>

class ModernToggle;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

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
    QLineEdit *host_field = nullptr;   // the host name of the named address
    QComboBox *runtime_list = nullptr; // the runtime; a change rewrites the start command on save
    QLabel *command_label = nullptr;
    QLineEdit *command_field = nullptr; // the custom command line, shown with that runtime
    QPlainTextEdit *env_editor = nullptr;
    ModernToggle *restart_toggle = nullptr; // restart on crash, saved with the rest
    ModernToggle *network_toggle = nullptr; // reachable from the network, saved with the rest
    QLabel *env_error = nullptr;            // shown only when the .env cannot be read
    QPushButton *btn_cancel = nullptr;
    QPushButton *btn_save = nullptr;

private:
    // The steps of the constructor, in order: each adds its rows to `body`, the layout of `form`.
    void _build_address_fields(QVBoxLayout *body, QWidget *form, const DeploymentRecord &record);
    void _build_runtime_fields(QVBoxLayout *body, QWidget *form, const DeploymentRecord &record);
    void _build_toggles(QVBoxLayout *body, QWidget *form);
    void _build_env_editor(QVBoxLayout *body, QWidget *form);
    QFrame *_build_footer(); // with a save button only when the .env could be read

    QString _path;
    QString _host_name;        // as assigned when the drawer opened
    QString _runtime;          // as stored when the drawer opened
    QString _command_template; // the custom command as stored, {port} kept
    bool _readable = true;
};
