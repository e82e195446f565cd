#include "ui/dialogs/service_settings_dialog.h"

#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/language_manager.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// The port as the registry holds it: text, or a number written as JSON.
QString port_text(const DeploymentRecord &record)
{
    const auto it = record.find("port");
    if (it == record.end())
        return {};
    return it->is_string() ? from_utf8(it->get<std::string>()) : from_utf8(it->dump());
}

QLabel *drawer_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600; font-size: 13px; background: transparent; border: none;")
            .arg(Theme::TEXT_MUTED));
    return label;
}

} // namespace

ServiceSettingsDialog::ServiceSettingsDialog(const DeploymentRecord &record, QWidget *parent)
    : BaseFramelessDialog(parent, t("services.settings_title"), drawer_width_px),
      _path(record_text(record, "path"))
{
    setObjectName(QStringLiteral("ServiceSettingsDialog"));
    setAccessibleName(t("services.settings_title"));
    btn_close->setAccessibleName(t("a11y.services.close"));
    // The kit's scroll area stays empty here; hidden, it takes no room from the form below it.
    if (auto *scroll = container->findChild<QScrollArea *>(QStringLiteral("DrawerScroll")))
        scroll->hide();

    auto *form = new QWidget(container);
    form->setObjectName(QStringLiteral("SettingsForm"));
    form->setStyleSheet(QStringLiteral("#SettingsForm { background: transparent; }"));
    auto *body = new QVBoxLayout(form);
    body->setContentsMargins(30, 30, 30, 30);
    body->setSpacing(15);

    QLabel *port_label = drawer_label(t("services.port"), form);
    body->addWidget(port_label);
    port_field = new QLineEdit(port_text(record), form);
    port_label->setBuddy(port_field);
    port_field->setObjectName(QStringLiteral("settings_port"));
    port_field->setAccessibleName(t("a11y.services.port"));
    port_field->setFixedHeight(50);
    port_field->setStyleSheet(
        QStringLiteral("QLineEdit { background-color: #18181b; border: 1px solid #27272a;"
                       " padding: 0px 15px; border-radius: 12px; color: white;"
                       " font-weight: bold; }"));
    body->addWidget(port_field);

    QLabel *env_label = drawer_label(t("deploy.env_vars"), form);
    body->addWidget(env_label);
    env_editor = new QPlainTextEdit(form);
    env_label->setBuddy(env_editor);
    env_editor->setObjectName(QStringLiteral("settings_env"));
    env_editor->setAccessibleName(t("a11y.services.env"));
    env_editor->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background-color: #09090b; border: 1px solid #27272a; padding: 15px;"
        " border-radius: 12px; color: #a1a1aa; font-family: Consolas, \"DejaVu Sans Mono\", monospace;"
        " font-size: 13px; }"));
    body->addWidget(env_editor, 1);

    env_error = new QLabel(form);
    env_error->setObjectName(QStringLiteral("settings_env_error"));
    env_error->setTextFormat(Qt::PlainText);
    env_error->setWordWrap(true);
    env_error->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; font-weight: 600; background: transparent;"
                       " border: none;")
            .arg(Theme::ERROR));
    env_error->hide();
    body->addWidget(env_error);

    try {
        env_editor->setPlainText(DeploymentInjector::get_env(_path));
    } catch (const HalvexError &error) {
        _readable = false;
        env_error->setText(t("services.env_unreadable").replace(QStringLiteral("{reason}"), error.message()));
        env_error->show();
        env_editor->setReadOnly(true);
        env_editor->setEnabled(false);
    }
    layout_main->addWidget(form, 1);

    auto *footer = new QFrame(container);
    footer->setObjectName(QStringLiteral("SettingsFooter"));
    footer->setFixedHeight(80);
    footer->setStyleSheet(
        QStringLiteral("#SettingsFooter { background-color: #09090b; border: none;"
                       " border-top: 1px solid #27272a; border-bottom-left-radius: 24px;"
                       " border-bottom-right-radius: 24px; border-top-left-radius: 0px; }"));
    auto *footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(30, 0, 30, 0);

    btn_cancel = new QPushButton(t("dialogs.cancel"), footer);
    btn_cancel->setObjectName(QStringLiteral("settings_cancel"));
    btn_cancel->setAccessibleName(t("a11y.services.cancel"));
    btn_cancel->setCursor(Qt::PointingHandCursor);
    btn_cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #a1a1aa;"
                                             " font-weight: bold; font-size: 14px; border: none; }"));
    connect(btn_cancel, &QPushButton::clicked, this, &BaseFramelessDialog::animate_close);
    footer_layout->addWidget(btn_cancel);
    footer_layout->addStretch();

    btn_save = new QPushButton(t("services.save"), footer);
    btn_save->setObjectName(QStringLiteral("settings_save"));
    btn_save->setAccessibleName(t("a11y.services.save"));
    btn_save->setFixedSize(120, 45);
    btn_save->setCursor(Qt::PointingHandCursor);
    btn_save->setStyleSheet(
        QStringLiteral(
            "QPushButton { background-color: %1; color: white; font-weight: bold; padding: 10px 20px;"
            " border-radius: 8px; border: none; }"
            "QPushButton:hover { background-color: %2; }")
            .arg(Theme::ACCENT, Theme::ACCENT_HOVER));
    connect(btn_save, &QPushButton::clicked, this, &ServiceSettingsDialog::save);
    footer_layout->addWidget(btn_save);
    // An unreadable .env would be replaced by whatever the editor holds: nothing to save then.
    btn_save->setVisible(_readable);
    layout_main->addWidget(footer);
}

void ServiceSettingsDialog::save()
{
    if (!_readable)
        return;
    try {
        DeploymentInjector::update_deployment(_path, port_field->text(), env_editor->toPlainText());
    } catch (const HalvexError &error) {
        ModernDialog::alert(this, t("dialogs.error"), error.message(), QStringLiteral("error"));
        return;
    }
    ModernDialog::alert(parentWidget() ? parentWidget() : this, t("dialogs.success"),
                        t("services.settings_saved"), QStringLiteral("success"));
    accept();
}
