/*
 * Edits the stored settings of one deployment, identified throughout by its path. The constructor
 * builds the form from top to bottom and fills it with the stored values, some of which are kept
 * as opening snapshots. Saving checks the input first, then writes, using the snapshots or the
 * values stored at that moment to skip settings that did not change. An environment file that
 * cannot be read clears a flag that both the footer and the save obey. Messages appear as toasts,
 * so a refused save leaves the drawer open with its input.
 */
#include "ui/dialogs/service_settings_dialog.h"

#include "core/address_router.h"
#include "core/command_line.h"
#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/host_name.h"
#include "core/language_manager.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/dialogs/network_access_row.h"
#include "ui/theme.h"
#include "ui/widgets/modern_toggle.h"

#include <QComboBox>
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

QLabel *drawer_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600; font-size: 13px; background: transparent; border: none;")
            .arg(Theme::TEXT_MUTED));
    return label;
}

} // namespace

// The build order matters: the address step creates port_field, whose style sheet the runtime step
// copies, and the editor step settles _readable, which the footer reads. _path is set in the
// initialiser list because each step but the footer looks something up by it.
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
    _build_address_fields(body, form, record);
    _build_runtime_fields(body, form, record);
    _build_toggles(body, form);
    _build_env_editor(body, form);
    layout_main->addWidget(form, 1);
    // After the editor: whether the .env could be read decides whether there is a save button.
    layout_main->addWidget(_build_footer());
    // Enter in the port field saves (nothing when there is nothing to save); it has the focus.
    btn_save->setDefault(true);
    port_field->setFocus();
}

// The port is shown as the record holds it. The host name is looked up by path instead and
// remembered in _host_name, which lets save tell an edit from an untouched field.
void ServiceSettingsDialog::_build_address_fields(QVBoxLayout *body, QWidget *form,
                                                  const DeploymentRecord &record)
{
    QLabel *port_label = drawer_label(t("services.port"), form);
    body->addWidget(port_label);
    port_field = new QLineEdit(record_port(record), form);
    port_label->setBuddy(port_field);
    port_field->setObjectName(QStringLiteral("settings_port"));
    port_field->setAccessibleName(t("a11y.services.port"));
    port_field->setFixedHeight(50);
    port_field->setStyleSheet(QStringLiteral("QLineEdit { background-color: #18181b; border: 1px solid %1;"
                                             " padding: 0px 15px; border-radius: 12px; color: white;"
                                             " font-weight: bold; }")
                                  .arg(Theme::BORDER));
    body->addWidget(port_field);

    // The host name of the named address, checked as a DNS label on save.
    QLabel *host_label = drawer_label(t("services.host_name"), form);
    body->addWidget(host_label);
    _host_name = host_name::of(_path);
    host_field = new QLineEdit(_host_name, form);
    host_label->setBuddy(host_field);
    host_field->setObjectName(QStringLiteral("settings_host_name"));
    host_field->setAccessibleName(
        t("a11y.services.host_name").replace(QStringLiteral("{name}"), record_text(record, "name")));
    host_field->setMaxLength(host_name::MAX_LENGTH);
    // Built once, so it goes on showing the opening host name while the user types a new one.
    host_field->setToolTip(
        t("services.host_name_desc")
            .replace(QStringLiteral("{host}"), _host_name)
            .replace(QStringLiteral("{port}"), QString::number(AddressRouter::configured_port())));
    host_field->setFixedHeight(45);
    host_field->setStyleSheet(port_field->styleSheet());
    body->addWidget(host_field);
}

// Each list entry carries the stored runtime value as its data, and that data is what gets
// compared and saved. The command is read only for the custom runtime; for the others
// _command_template stays empty.
void ServiceSettingsDialog::_build_runtime_fields(QVBoxLayout *body, QWidget *form,
                                                  const DeploymentRecord &record)
{
    // The runtime, and the command line of the custom one (shown with it).
    QLabel *runtime_label = drawer_label(t("services.runtime"), form);
    body->addWidget(runtime_label);
    runtime_list = new QComboBox(form);
    runtime_label->setBuddy(runtime_list);
    runtime_list->setObjectName(QStringLiteral("settings_runtime"));
    runtime_list->setAccessibleName(t("a11y.services.runtime"));
    runtime_list->setFixedHeight(45);
    for (const QString &name :
         {QStringLiteral("PHP Native"), QStringLiteral("Python Script"), QStringLiteral("Node.js")})
        runtime_list->addItem(name, name);
    // Here label and data differ: the label is translated, the data is the constant, so the
    // interface language does not affect what is stored.
    runtime_list->addItem(t("deploy.runtime_custom"), command_line::CUSTOM_RUNTIME);
    _runtime = record_text(record, "runtime");
    // A runtime of an older or hand-written record that is none of these is kept as it is.
    if (runtime_list->findData(_runtime) < 0)
        runtime_list->addItem(_runtime, _runtime);
    // The standard entries take 0 to 3, so a record with another runtime, say Ruby, gets a fifth
    // entry at index 4. Selected here, it equals _runtime on save, and an untouched drawer does
    // not rewrite the start command.
    runtime_list->setCurrentIndex(runtime_list->findData(_runtime));
    body->addWidget(runtime_list);
    command_label = drawer_label(t("services.command"), form);
    body->addWidget(command_label);
    try {
        if (_runtime == command_line::CUSTOM_RUNTIME)
            _command_template = DeploymentInjector::command_template(_path);
    } catch (const HalvexError &) {
        // An unreadable manifest leaves the field empty; saving reports it.
    }
    command_field = new QLineEdit(_command_template, form);
    command_label->setBuddy(command_field);
    command_field->setObjectName(QStringLiteral("settings_command"));
    command_field->setAccessibleName(t("a11y.services.command"));
    command_field->setPlaceholderText(t("deploy.command_placeholder"));
    command_field->setToolTip(t("deploy.command_help"));
    command_field->setFixedHeight(45);
    command_field->setStyleSheet(port_field->styleSheet());
    body->addWidget(command_field);
    // Hides caption and field together. A hidden field keeps its text, so going from custom to
    // another runtime and back restores what was typed.
    const auto show_command = [this] {
        const bool custom = runtime_list->currentData().toString() == command_line::CUSTOM_RUNTIME;
        command_label->setVisible(custom);
        command_field->setVisible(custom);
    };
    // Called once by hand, since the signal reports only later changes and is connected after the
    // selection was made.
    show_command();
    connect(runtime_list, &QComboBox::currentIndexChanged, this, show_command);
}

// The opening states come from DeploymentInjector by path, not from the record given to the
// constructor; save compares with the same two getters.
void ServiceSettingsDialog::_build_toggles(QVBoxLayout *body, QWidget *form)
{
    auto *restart_row = new QHBoxLayout();
    auto *restart_text = new QVBoxLayout();
    restart_text->setSpacing(2);
    QLabel *restart_label = drawer_label(t("services.restart_on_crash"), form);
    restart_text->addWidget(restart_label);
    auto *restart_desc = new QLabel(t("services.restart_on_crash_desc"), form);
    restart_desc->setStyleSheet(
        QStringLiteral("color: #71717a; font-size: 12px; background: transparent; border: none;"));
    restart_text->addWidget(restart_desc);
    restart_row->addLayout(restart_text);
    restart_row->addStretch();
    restart_toggle = new ModernToggle(DeploymentInjector::restart_on_crash(_path), {}, form);
    restart_toggle->setObjectName(QStringLiteral("settings_restart_on_crash"));
    restart_toggle->setAccessibleName(t("a11y.services.restart_on_crash"));
    restart_label->setBuddy(restart_toggle);
    restart_row->addWidget(restart_toggle, 0, Qt::AlignVCenter);
    body->addLayout(restart_row);

    network_toggle = add_network_access_row(body, form, DeploymentInjector::reachable_from_network(_path));
}

// The error label is made before the file is read because the handler fills it. It stays hidden,
// and takes no room in the layout, unless the read fails.
void ServiceSettingsDialog::_build_env_editor(QVBoxLayout *body, QWidget *form)
{
    QLabel *env_label = drawer_label(t("deploy.env_vars"), form);
    body->addWidget(env_label);
    env_editor = new QPlainTextEdit(form);
    env_label->setBuddy(env_editor);
    env_editor->setObjectName(QStringLiteral("settings_env"));
    env_editor->setAccessibleName(t("a11y.services.env"));
    env_editor->setStyleSheet(
        QStringLiteral(
            "QPlainTextEdit { background-color: %1; border: 1px solid %2; padding: 15px;"
            " border-radius: 12px; color: %3; font-family: Consolas, \"DejaVu Sans Mono\", monospace;"
            " font-size: 13px; }")
            .arg(Theme::BG, Theme::BORDER, Theme::TEXT_MUTED));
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
        // Has to be settled before _build_footer runs: it hides the save button there and makes
        // save return at once.
        _readable = false;
        env_error->setText(t("services.env_unreadable").replace(QStringLiteral("{reason}"), error.message()));
        env_error->show();
        // The editor is empty because the read failed, not because the file is; locking it keeps
        // the user from typing over contents that are not shown.
        env_editor->setReadOnly(true);
        env_editor->setEnabled(false);
    }
}

// btn_save is created even when it will be hidden, because the constructor calls setDefault on it
// without a check. The constructor also places the returned frame below the form.
QFrame *ServiceSettingsDialog::_build_footer()
{
    auto *footer = new QFrame(container);
    footer->setObjectName(QStringLiteral("SettingsFooter"));
    footer->setFixedHeight(80);
    footer->setStyleSheet(QStringLiteral("#SettingsFooter { background-color: %1; border: none;"
                                         " border-top: 1px solid %2; border-bottom-left-radius: 24px;"
                                         " border-bottom-right-radius: 24px; border-top-left-radius: 0px; }")
                              .arg(Theme::BG, Theme::BORDER));
    auto *footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(30, 0, 30, 0);

    btn_cancel = new QPushButton(t("dialogs.cancel"), footer);
    btn_cancel->setObjectName(QStringLiteral("settings_cancel"));
    btn_cancel->setAccessibleName(t("a11y.services.cancel"));
    btn_cancel->setCursor(Qt::PointingHandCursor);
    btn_cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                             " font-weight: bold; font-size: 14px; border: none; }")
                                  .arg(Theme::TEXT_MUTED));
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
    return footer;
}

// Works in two phases: the command and the host name are checked before anything is written, so
// input refused here changes no setting. Alerts are toasts that return at once, so each refusal
// needs its own return. The settings are then written in turn, and a HalvexError from one step
// skips those after it.
void ServiceSettingsDialog::save()
{
    // The method is public, so hiding the button alone would not keep a direct call from writing
    // the empty editor over the file.
    if (!_readable)
        return;
    const QString runtime = runtime_list->currentData().toString();
    const QString command_template = command_field->text().trimmed();
    const bool custom = runtime == command_line::CUSTOM_RUNTIME;
    // Spaces alone trim to an empty command and get the first message; text that
    // command_line::split cannot take apart gets the second. Other runtimes skip the check, as the
    // hidden field may still hold half-typed text.
    if (custom && (command_template.isEmpty() || !command_line::split(command_template))) {
        ModernDialog::alert(
            this, t("dialogs.error"),
            t(command_template.isEmpty() ? "deploy.command_empty" : "deploy.command_unclosed"),
            QStringLiteral("error"));
        return;
    }
    // Normalised before the comparison: Shop with a space on either side becomes shop, and if that
    // was the opening name it counts as unchanged, is not checked and is not written.
    const QString host = host_field->text().trimmed().toLower();
    const host_name::Problem host_problem =
        host == _host_name ? host_name::Problem::None : host_name::problem(_path, host);
    if (host_problem != host_name::Problem::None) {
        ModernDialog::alert(this, t("dialogs.error"),
                            t(host_problem == host_name::Problem::Taken ? "services.host_name_taken"
                                                                        : "services.host_name_invalid")
                                .replace(QStringLiteral("{host}"), host),
                            QStringLiteral("error"));
        return;
    }
    try {
        // Runs on every save that passes the checks, changed or not, while the steps below it
        // write only differences.
        DeploymentInjector::update_deployment(_path, port_field->text(), env_editor->toPlainText());
        if (host != _host_name)
            host_name::set(_path, host);
        // With PHP Native both at opening and on save, text left in the command field is ignored.
        // A switch from PHP Native to Node.js writes, and so does an edited command under an
        // unchanged custom runtime.
        if (runtime != _runtime || (custom && command_template != _command_template))
            DeploymentInjector::set_start_command(_path, runtime, command_template);
        // Compared with the value stored now rather than a snapshot, so the switch as shown wins
        // over a change made elsewhere while the drawer was open.
        if (restart_toggle->isChecked() != DeploymentInjector::restart_on_crash(_path))
            DeploymentInjector::set_restart_on_crash(_path, restart_toggle->isChecked());
        // A refused question has already turned the switch back, so a stored off stays off and
        // nothing is written.
        if (network_toggle->isChecked() != DeploymentInjector::reachable_from_network(_path))
            DeploymentInjector::set_reachable_from_network(_path, network_toggle->isChecked());
    } catch (const HalvexError &error) {
        ModernDialog::alert(this, t("dialogs.error"), error.message(), QStringLiteral("error"));
        return;
    }
    // A new port or host name reaches the router at once, with no restart of anything.
    AddressRouter::get().sync_with_services();
    // The toast is a child of the widget it is shown on and would vanish with the closing drawer,
    // so it goes on the parent; the drawer is only the fallback when there is none.
    ModernDialog::alert(parentWidget() ? parentWidget() : this, t("dialogs.success"),
                        t("services.settings_saved"), QStringLiteral("success"));
    accept();
}
