#pragma once

#include "ui/dialogs/base_modal.h"

#include <QString>

// A cancel/confirm question with a large round icon, asked before destructive actions. The modal run
// returns 1 for the confirm button and 0 for cancel, the close button or Escape.
class ModernConfirmDialog : public BaseModal {
    Q_OBJECT

public:
    explicit ModernConfirmDialog(QWidget *parent = nullptr,
                                 const QString &title_key = QStringLiteral("dialogs.confirm"),
                                 const QString &msg = QStringLiteral("Are you sure?"),
                                 const QString &type = QStringLiteral("warning"));

    static constexpr int dialog_width = 450;

protected:
    QString accent;
    QString icon;
};
