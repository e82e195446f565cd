#pragma once

#include "ui/dialogs/base_modal.h"

#include <QString>

// An alert or a yes/no question with a small tinted icon. Pages use its static entry points.
class ModernDialog : public BaseModal {
    Q_OBJECT

public:
    ModernDialog(const QString &title, const QString &message,
                 const QString &icon_type = QStringLiteral("info"), bool confirm_mode = false,
                 QWidget *parent = nullptr, const QString &ok_text = QStringLiteral("Tamam"),
                 const QString &cancel_text = QStringLiteral("İptal"));

    // Shows `message` in a toast on `parent` and returns at once; `title` is not shown.
    static void alert(QWidget *parent, const QString &title, const QString &message,
                      const QString &type = QStringLiteral("info"));
    // Runs an alert dialog with one button; returns when it is closed.
    static void show_alert(QWidget *parent, const QString &title, const QString &message,
                           const QString &type = QStringLiteral("info"));
    // Runs a yes/no question; true exactly when it was answered with yes.
    static bool confirm(QWidget *parent, const QString &title, const QString &message,
                        const QString &type = QStringLiteral("warning"));

    static constexpr int dialog_width = 450;
    static constexpr int dialog_height = 260;
};
