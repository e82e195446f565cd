/*
 * Builds a three-page form for a new deployment and runs it. The constructor creates the tabs,
 * pages and footer first, because the later steps write to their widgets, then fills the source
 * list and the suggestions. From there signals drive it: a change of source rewrites the target
 * and perhaps the command, and a change of the port text runs the port check, which alone switches
 * the deploy button on or off. run_deploy reads the fields afresh, validates them, asks before
 * overwriting, and closes the dialog as accepted only when every deployer call has returned
 * without an error.
 */
#include "ui/dialogs/deploy_dialog.h"

#include "core/command_line.h"
#include "core/console.h"
#include "core/deployment_injector.h"
#include "core/deployment_rules.h"
#include "core/runner_manager.h"
#include "core/file_tree.h"
#include "core/halvex_error.h"
#include "core/json_input.h"
#include "core/language_manager.h"
#include "core/manifest_manager.h"
#include "core/systems_root.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/dialogs/network_access_row.h"
#include "ui/widgets/modern_toggle.h"
#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"
#include "ui/widgets/sliding_stacked_widget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace {

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

QLabel *field_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: 700; border: none;"));
    return label;
}

// The zero margins matter for command_block: a layout set on a widget otherwise takes the style's
// default margins, which would indent that block against its neighbours.
QVBoxLayout *block(int spacing = 8)
{
    auto *layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Each tab page: margins 20 left, 10 top, 20 right, 20 bottom, content kept to the top.
QVBoxLayout *page_layout(QWidget *page, int spacing)
{
    // Passing the page to the constructor installs the layout on it, so callers only add to what
    // is returned.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(spacing);
    return layout;
}

// The fields and lists of the form; set on the body, so dialogs opened over this one keep their looks.
QString form_style()
{
    // The placeholders are filled by one arg() call in the order given below: %1 is the accent, %2
    // the border, %3 the background. A colour added to the text needs the next number and a
    // further argument at the end.
    return QStringLiteral(
               "QLineEdit, QComboBox { background-color: #18181b; border: 1px solid %2; color: white;"
               " font-size: 14px; font-weight: 500; padding: 0px 16px; border-radius: 8px; }"
               "QLineEdit:focus, QComboBox:focus { border: 1px solid %1; }"
               "QComboBox::drop-down { border: none; width: 30px; }"
               "QComboBox::down-arrow { image: none; }"
               "QComboBox QAbstractItemView { background-color: #18181b; color: white;"
               " border: 1px solid %2; border-radius: 8px; padding: 4px; outline: none; }"
               "QComboBox QAbstractItemView::item:selected { background-color: %1; color: white;"
               " border-radius: 4px; }"
               "QPlainTextEdit { background-color: %3; border: 1px solid %2; color: #e4e4e7;"
               " border-radius: 8px; padding: 16px; font-family: Consolas, Monaco, \"DejaVu Sans Mono\","
               " monospace; font-size: 13px; }"
               "QPlainTextEdit:focus { border: 1px solid %1; }")
        .arg(Theme::ACCENT, Theme::BORDER, Theme::BG);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

DeployDialog::DeployDialog(QWidget *parent, const QString &source_name)
    : BaseModal(parent, t("deploy.title"), dialog_width, dialog_height)
{
    setObjectName(QStringLiteral("DeployDialog"));
    setAccessibleName(t("deploy.title"));
    // Must exist before any port text is set, since check_port stops this timer first thing on
    // each run. Being single-shot, it names the holder once per pause and does not repeat.
    _holder_timer = new QTimer(this);
    _holder_timer->setSingleShot(true);
    _holder_timer->setInterval(holder_pause_ms);
    connect(_holder_timer, &QTimer::timeout, this, &DeployDialog::_name_holder);
    btn_close->setAccessibleName(t("a11y.deploy.close"));
    // Appended rather than assigned, so that the rules the base class has put on the body stay in
    // force.
    body->setStyleSheet(body->styleSheet() + form_style());

    add_widget(_build_tabs());
    stack = new SlidingStackedWidget(body);
    stack->setObjectName(QStringLiteral("deploy_stack"));
    stack->setStyleSheet(QStringLiteral("#deploy_stack { background: transparent; }"));
    // The order of these three calls fixes the page indexes 0, 1 and 2, which have to match the
    // button ids given in _build_tabs.
    stack->addWidget(_build_general_page());
    stack->addWidget(_build_server_page());
    stack->addWidget(_build_config_page());
    add_widget(stack);
    // The stack takes the height left over by the tab row, so the pages fill the body.
    body_layout->setStretchFactor(stack, 1);
    // A click dropped while a slide runs leaves the tab of the page being shown checked.
    connect(tab_group, &QButtonGroup::idClicked, this, [this](int id) {
        stack->slideInIdx(id);
        if (QAbstractButton *shown = tab_group->button(stack->shown_index()))
            shown->setChecked(true);
    });
    // Creates the status line and the deploy button, both of which check_port uses; the footer
    // therefore has to be in place before suggest_port below sets the port text.
    set_footer(_build_footer());
    // Enter in a field deploys, while deploying is allowed; the first field has the focus.
    btn_deploy->setDefault(true);
    source_list->setFocus();

    // Filled before its change notice is connected, so filling it suggests no target.
    QStringList sources;
    try {
        // A failed scan is only written to the console. The list then stays empty and the dialog
        // still opens, but with deploying blocked through _has_source.
        sources = ManifestManager::scan_systems();
    } catch (const HalvexError &error) {
        console_line(QStringLiteral("[Deploy] ") + error.message());
    }
    source_list->addItems(sources);
    // Set only here, so the dialog does not notice applications installed while it is open. It has
    // to be known before suggest_port, whose check reads it.
    _has_source = source_list->count() > 0;
    // With a placeholder text the list would start on no item; the first one is the choice.
    if (_has_source)
        source_list->setCurrentIndex(0);
    // Connected after the first item was selected, so that selection sent no notice; the start
    // command for it is suggested by the direct call that follows, while the target field stays
    // empty.
    connect(source_list, &QComboBox::currentIndexChanged, this, &DeployDialog::on_source_change);
    suggest_start_command();

    // The field is still empty here, so setting the suggested number changes the text and starts
    // the first port check.
    suggest_port();
    generate_env_defaults();
    if (!source_name.isEmpty()) {
        const int index = source_list->findText(source_name, Qt::MatchExactly);
        if (index >= 0)
            source_list->setCurrentIndex(index);
        // Called directly because selecting the index that is already current sends no signal:
        // asking for the first item would otherwise suggest no target. For another index it runs a
        // second time with the same result. When the name is not in the list, the current item
        // gets the suggestion.
        on_source_change();
    }
}

QWidget *DeployDialog::_build_tabs()
{
    auto *row = new QWidget(body);
    row->setObjectName(QStringLiteral("deploy_tabs"));
    row->setFixedHeight(60);
    row->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; font-weight: 600; font-size: 13px; background: transparent;"
            " border: 1px solid transparent; padding: 0px 20px; border-radius: 20px; }"
            "QPushButton:checked { color: white; background-color: %2; border: 1px solid #3f3f46; }"
            "QPushButton:hover:!checked { color: #e4e4e7; background-color: #18181b;"
            " border: 1px solid transparent; }")
            .arg(Theme::TEXT_MUTED, Theme::BORDER));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignLeft);
    tab_group = new QButtonGroup(this);
    // Exclusive, so checking one tab unchecks the other; the constructor relies on this when it
    // checks the tab of the page really shown.
    tab_group->setExclusive(true);
    const char *keys[] = {"deploy.tab_general", "deploy.tab_server", "deploy.tab_config"};
    const char *names[] = {"tab_general", "tab_server", "tab_config"};
    const char *a11y[] = {"a11y.deploy.tab_general", "a11y.deploy.tab_server", "a11y.deploy.tab_config"};
    for (int id = 0; id < 3; ++id) {
        auto *button = new QPushButton(t(keys[id]), row);
        button->setObjectName(QString::fromLatin1(names[id]));
        button->setAccessibleName(t(a11y[id]));
        button->setCheckable(true);
        button->setFixedHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        // The id doubles as the page index: a click on tab_config sends 2, and the stack slides to
        // the third page added.
        tab_group->addButton(button, id);
        layout->addWidget(button);
    }
    // Checking by code does not emit idClicked, so this marks the first tab without starting a
    // slide.
    tab_group->button(0)->setChecked(true);
    return row;
}

QWidget *DeployDialog::_build_general_page()
{
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("page_general"));
    auto *layout = page_layout(page, 24);

    auto *source = block();
    QLabel *source_label = field_label(t("deploy.source_label"), page);
    source->addWidget(source_label);
    source_list = new QComboBox(page);
    // On some platforms a list's accessible name is its current text; the label names it there.
    source_label->setBuddy(source_list);
    source_list->setObjectName(QStringLiteral("source_list"));
    source_list->setAccessibleName(t("a11y.deploy.source"));
    source_list->setFixedHeight(45);
    source_list->setCursor(Qt::PointingHandCursor);
    source_list->setPlaceholderText(t("deploy.no_source"));
    source->addWidget(source_list);
    layout->addLayout(source);

    auto *target = block();
    QLabel *target_label = field_label(t("deploy.target_label"), page);
    target->addWidget(target_label);
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    target_field = new QLineEdit(page);
    target_field->setObjectName(QStringLiteral("target_field"));
    target_field->setAccessibleName(t("a11y.deploy.target"));
    target_field->setPlaceholderText(QStringLiteral("C:/Users/..."));
    target_label->setBuddy(target_field);
    target_field->setFixedHeight(45);
    row->addWidget(target_field, 1);
    btn_folder = new QPushButton(page);
    btn_folder->setObjectName(QStringLiteral("btn_folder"));
    btn_folder->setAccessibleName(t("a11y.deploy.browse"));
    btn_folder->setToolTip(t("a11y.deploy.browse"));
    btn_folder->setFixedSize(45, 45);
    btn_folder->setCursor(Qt::PointingHandCursor);
    btn_folder->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 8px; }"
                       "QPushButton:hover { background-color: #3f3f46; }")
            .arg(Theme::BORDER));
    auto *folder_layout = new QHBoxLayout(btn_folder);
    folder_layout->setContentsMargins(0, 0, 0, 0);
    auto *folder_icon = new ModernIcon(Icons::FOLDER, Theme::TEXT_MUTED, 20, false, btn_folder);
    // The icon lies on top of the button; without this attribute it would take the clicks and
    // hover meant for the button.
    folder_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    folder_layout->addWidget(folder_icon, 0, Qt::AlignCenter);
    connect(btn_folder, &QPushButton::clicked, this, &DeployDialog::browse_target);
    row->addWidget(btn_folder);
    target->addLayout(row);
    layout->addLayout(target);
    // Takes the spare height below the fields, which is what keeps them at the top of the page.
    layout->addStretch();
    return page;
}

QWidget *DeployDialog::_build_server_page()
{
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("page_server"));
    auto *layout = page_layout(page, 24);

    auto *port = block();
    auto *label_row = new QHBoxLayout();
    label_row->setContentsMargins(0, 0, 0, 0);
    QLabel *port_label = field_label(t("deploy.port_label"), page);
    label_row->addWidget(port_label);
    label_row->addStretch();
    auto *hint = new QLabel(QStringLiteral("(8000-9000)"), page);
    hint->setStyleSheet(QStringLiteral("color: #52525b; font-size: 12px; font-weight: 500;"));
    label_row->addWidget(hint);
    port->addLayout(label_row);
    port_field = new QLineEdit(page);
    port_field->setObjectName(QStringLiteral("port_field"));
    port_field->setAccessibleName(t("a11y.deploy.port"));
    port_field->setPlaceholderText(QStringLiteral("8080"));
    port_label->setBuddy(port_field);
    port_field->setFixedHeight(45);
    // textChanged also fires for setText, so a port set by suggest_port passes through the same
    // check as one that is typed.
    connect(port_field, &QLineEdit::textChanged, this, &DeployDialog::check_port);
    port->addWidget(port_field);
    layout->addLayout(port);

    auto *runtime = block();
    QLabel *runtime_label = field_label(t("deploy.runtime_label"), page);
    runtime->addWidget(runtime_label);
    runtime_list = new QComboBox(page);
    runtime_label->setBuddy(runtime_list);
    runtime_list->setObjectName(QStringLiteral("runtime_list"));
    runtime_list->setAccessibleName(t("a11y.deploy.runtime"));
    runtime_list->setFixedHeight(45);
    runtime_list->setCursor(Qt::PointingHandCursor);
    // The item's data is the runtime name stored in the manifest; only the custom command's name is
    // translated on screen.
    for (const QString &name :
         {QStringLiteral("PHP Native"), QStringLiteral("Python Script"), QStringLiteral("Node.js")})
        runtime_list->addItem(name, name);
    // Compare and search by the item's data, never by its text: the label changes with the
    // language, while run_deploy, suggest_start_command and the handler below look for this
    // constant.
    runtime_list->addItem(t("deploy.runtime_custom"), command_line::CUSTOM_RUNTIME);
    runtime->addWidget(runtime_list);
    layout->addLayout(runtime);

    // The command line of the custom runtime, shown while it is selected.
    command_block = new QWidget(page);
    command_block->setObjectName(QStringLiteral("command_block"));
    auto *command = block();
    command_block->setLayout(command);
    QLabel *command_label = field_label(t("deploy.command_label"), command_block);
    command->addWidget(command_label);
    command_field = new QLineEdit(command_block);
    command_label->setBuddy(command_field);
    command_field->setObjectName(QStringLiteral("command_field"));
    command_field->setAccessibleName(t("a11y.deploy.command"));
    command_field->setPlaceholderText(t("deploy.command_placeholder"));
    command_field->setFixedHeight(45);
    command->addWidget(command_field);
    command_hint = new QLabel(t("deploy.command_help"), command_block);
    command_hint->setObjectName(QStringLiteral("command_hint"));
    command_hint->setTextFormat(Qt::PlainText);
    command_hint->setWordWrap(true);
    command_hint->setStyleSheet(QStringLiteral("color: #71717a; font-size: 12px; border: none;"));
    command->addWidget(command_hint);
    layout->addWidget(command_block);
    // Matches the initial selection, the first item, which is not the custom runtime. The handler
    // below is connected after the items were added and so has not run yet.
    command_block->setVisible(false);
    // Reacts to selections made by code as well, which is how the command field appears when
    // suggest_start_command picks the custom runtime.
    connect(runtime_list, &QComboBox::currentIndexChanged, this, [this] {
        command_block->setVisible(runtime_list->currentData().toString() == command_line::CUSTOM_RUNTIME);
    });

    auto *webroot = block();
    QLabel *webroot_label = field_label(t("deploy.webroot_label"), page);
    webroot->addWidget(webroot_label);
    webroot_list = new QComboBox(page);
    webroot_label->setBuddy(webroot_list);
    webroot_list->setObjectName(QStringLiteral("webroot_list"));
    webroot_list->setAccessibleName(t("a11y.deploy.webroot"));
    webroot_list->setFixedHeight(45);
    webroot_list->setCursor(Qt::PointingHandCursor);
    webroot_list->addItems({QStringLiteral("/"), QStringLiteral("/public"), QStringLiteral("/src"),
                            QStringLiteral("/dist"), QStringLiteral("/build")});
    webroot->addWidget(webroot_list);
    layout->addLayout(webroot);
    network_toggle = add_network_access_row(layout, page, false);
    layout->addStretch();
    return page;
}

QWidget *DeployDialog::_build_config_page()
{
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("page_config"));
    auto *layout = page_layout(page, 8);
    QLabel *env_label = field_label(t("deploy.env_label"), page);
    layout->addWidget(env_label);
    env_editor = new QPlainTextEdit(page);
    env_label->setBuddy(env_editor);
    env_editor->setObjectName(QStringLiteral("env_editor"));
    env_editor->setAccessibleName(t("a11y.deploy.env"));
    // The editor gets all the remaining height, so this page needs no stretch at its end.
    layout->addWidget(env_editor, 1);
    return page;
}

QFrame *DeployDialog::_build_footer()
{
    auto *footer = new QFrame(container);
    footer->setObjectName(QStringLiteral("DeployFooter"));
    footer->setFixedHeight(90);
    footer->setStyleSheet(QStringLiteral("#DeployFooter { background: transparent; border: none; }"));
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(30, 0, 30, 0);
    layout->setSpacing(20);

    auto *status = new QHBoxLayout();
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(10);
    status_dot = new QFrame(footer);
    status_dot->setObjectName(QStringLiteral("port_dot"));
    status_dot->setFixedSize(8, 8);
    status->addWidget(status_dot, 0, Qt::AlignVCenter);
    status_label = new QLabel(footer);
    status_label->setObjectName(QStringLiteral("port_status"));
    // The line can contain the name of whatever holds the port, and plain text shows such a name
    // literally instead of reading it as markup.
    status_label->setTextFormat(Qt::PlainText);
    status->addWidget(status_label, 0, Qt::AlignVCenter);
    layout->addLayout(status);
    // Writes to the dot and the label, so it must follow the creation of both. The text stands
    // until the first port check replaces it.
    _show_status(t("deploy.port_waiting"), QStringLiteral("#71717a"), QStringLiteral("#52525b"));
    layout->addStretch();

    btn_cancel = new QPushButton(t("dialogs.cancel"), footer);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setAccessibleName(t("a11y.deploy.cancel"));
    btn_cancel->setFixedSize(100, 44);
    btn_cancel->setCursor(Qt::PointingHandCursor);
    btn_cancel->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: transparent; color: #71717a; font-weight: 600; font-size: 14px;"
            " border: none; border-radius: 8px; }"
            "QPushButton:hover { color: white; background-color: %1; }")
            .arg(Theme::BORDER));
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(btn_cancel, 0, Qt::AlignVCenter);

    btn_deploy = new QPushButton(t("deploy.deploy_btn"), footer);
    btn_deploy->setObjectName(QStringLiteral("btn_deploy"));
    btn_deploy->setAccessibleName(t("a11y.deploy.deploy"));
    btn_deploy->setFixedSize(160, 44);
    btn_deploy->setCursor(Qt::PointingHandCursor);
    // Starts disabled and is enabled only by check_port, so Enter cannot trigger a deployment
    // before a port has been checked.
    btn_deploy->setEnabled(false);
    btn_deploy->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: 700; font-size: 14px;"
                       " border-radius: 8px; border: none; }"
                       "QPushButton:hover { background-color: %2; }"
                       "QPushButton:disabled { background-color: %3; color: #52525b; }")
            .arg(Theme::ACCENT, Theme::ACCENT_HOVER, Theme::BORDER));
    connect(btn_deploy, &QPushButton::clicked, this, &DeployDialog::run_deploy);
    layout->addWidget(btn_deploy, 0, Qt::AlignVCenter);
    return footer;
}

// Every change of the status line goes through here, which keeps the dot and the text in step. The
// #port_dot selector depends on the object name set in the footer, and the 4 pixel radius turns
// the 8 pixel square into a circle.
void DeployDialog::_show_status(const QString &text, const QString &text_colour, const QString &dot_colour)
{
    status_dot->setStyleSheet(
        QStringLiteral("#port_dot { background-color: %1; border-radius: 4px; border: none; }")
            .arg(dot_colour));
    status_label->setText(text);
    status_label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; font-weight: 600; background: transparent;")
            .arg(text_colour));
}

void DeployDialog::suggest_port()
{
    port_field->setText(QString::number(DeploymentInjector::find_available_port(8080)));
    // The second check catches a state that has changed since the first. With the dialog as
    // context object, the call is dropped if the dialog is destroyed within those 200 ms.
    QTimer::singleShot(recheck_ms, this, &DeployDialog::check_port);
}

void DeployDialog::check_port()
{
    using deployment_rules::PortState;
    // Trimmed the same way in _name_holder and run_deploy, so the port that was checked is the one
    // compared and deployed: " 8080 " counts as 8080 in all three.
    const QString port = port_field->text().trimmed();
    const PortState state = deployment_rules::port_state(port);
    bool free = false;
    // Each run cancels the pending lookup, and only the busy case starts it again. If 8080 is busy
    // and a digit is deleted 100 ms later, the lookup due at 300 ms never happens for 8080.
    _holder_timer->stop();
    switch (state) {
    case PortState::Empty:
        _show_status(t("deploy.enter_port"), QStringLiteral("#71717a"), QStringLiteral("#52525b"));
        break;
    case PortState::NotDigits:
        _show_status(t("deploy.invalid_port"), Theme::ERROR, Theme::ERROR);
        break;
    case PortState::Free:
        free = true;
        _show_status(t("deploy.port_available").replace(QStringLiteral("{port}"), port),
                     QStringLiteral("#22c55e"), QStringLiteral("#22c55e"));
        break;
    case PortState::Busy:
        _show_status(t("deploy.port_busy").replace(QStringLiteral("{port}"), port), Theme::ERROR,
                     Theme::ERROR);
        // Remembered so that _name_holder can tell whether the field still shows the port this
        // pause was started for.
        _busy_port = port;
        // Started even without a source; _name_holder then returns early, so the message about the
        // missing source is not replaced.
        _holder_timer->start();
        break;
    }
    // Without an installed application there is nothing to deploy: a deployment of an empty source
    // would copy the whole systems root. The status line says so in place of the port's state.
    if (!_has_source) {
        _show_status(t("deploy.no_source"), QStringLiteral("#eab308"), QStringLiteral("#eab308"));
        btn_deploy->setToolTip(t("deploy.no_source"));
    }
    // Both conditions are needed: a free port with no source keeps the button disabled, and so
    // does a busy, empty or non-numeric port with a source.
    btn_deploy->setEnabled(free && _has_source);
}

void DeployDialog::_name_holder()
{
    // The status line says why nothing can be deployed in place of the port's state.
    if (!_has_source || port_field->text().trimmed() != _busy_port)
        return;
    // Named by what holds it where the system tells; a port only the registry uses has no holder.
    const std::optional<RunnerManager::PortConflict> conflict =
        RunnerManager::get().port_conflict(_busy_port);
    // Nothing is written here, so the plain busy message from check_port stays on screen.
    if (!conflict || conflict->holder.isEmpty())
        return;
    // The port is filled in before the holder, so a holder whose name happened to contain "{port}"
    // would be shown as it is and not be substituted in turn. This changes only the wording; the
    // button was already disabled by check_port.
    _show_status(t("deploy.port_busy_by")
                     .replace(QStringLiteral("{port}"), _busy_port)
                     .replace(QStringLiteral("{holder}"), conflict->holder),
                 Theme::ERROR, Theme::ERROR);
}

void DeployDialog::browse_target()
{
    // Opens where deployments are suggested, not in the working folder.
    const QString suggested = QDir::home().filePath(QStringLiteral("HalvexApps"));
    // Created up front so that the chooser has an existing folder to open in; it therefore remains
    // even if the user cancels.
    QDir().mkpath(suggested);
    const QString folder = QFileDialog::getExistingDirectory(this, t("deploy.target_label"), suggested);
    if (!folder.isEmpty())
        target_field->setText(folder);
}

// Replaces whatever is in the target field, including a folder picked by hand for the previous
// source. With no current text the target is left alone, but the start command is still
// re-evaluated.
void DeployDialog::on_source_change()
{
    const QString source = source_list->currentText();
    if (!source.isEmpty())
        target_field->setText(deployment_rules::suggested_target(source));
    suggest_start_command();
}

void DeployDialog::suggest_start_command()
{
    // An application started by its package.json (no server.js for the Node.js runtime) gets npm start.
    const QDir app(QDir(SystemsRoot::path()).filePath(source_list->currentText()));
    // Stays false unless each test below passes, so a missing, unreadable or malformed
    // package.json simply means no suggestion, without an error message.
    bool npm_start = false;
    // The check for an empty name is needed because the path would otherwise be the systems root
    // itself, and a package.json lying there would be taken for an application's.
    if (!source_list->currentText().isEmpty() && !app.exists(QStringLiteral("server.js"))) {
        QFile package(app.filePath(QStringLiteral("package.json")));
        if (package.open(QIODevice::ReadOnly)) {
            const Record json = JsonInput::parse_or_discarded(package.readAll());
            const auto scripts = json.is_object() ? json.find("scripts") : json.end();
            // Each level is checked for its type before it is searched, because the file may hold
            // any JSON: an array at the top or a "scripts" entry that is a string ends here.
            if (json.is_object() && scripts != json.end() && scripts->is_object()) {
                const auto start = scripts->find("start");
                // {"scripts": {"start": "node app.js"}} gives true; an empty string or a number
                // under "start" gives false.
                npm_start =
                    start != scripts->end() && start->is_string() && !start->get<std::string>().empty();
            }
        }
    }
    const QString suggestion = QStringLiteral("npm start");
    if (npm_start) {
        // Looked up by data, since the position and label of the custom entry are not fixed here.
        // The change of selection also makes the command field visible.
        runtime_list->setCurrentIndex(runtime_list->findData(command_line::CUSTOM_RUNTIME));
        command_field->setText(suggestion);
        command_hint->setText(t("deploy.command_npm_start") + u'\n' + t("deploy.command_help"));
    } else {
        // Another source takes back only what was suggested for the previous one.
        if (_suggested && command_field->text() == suggestion) {
            // Only an untouched suggestion is cleared. If the user has extended it to "npm start
            // -- --verbose", the text no longer matches, and both the command and the custom
            // runtime are kept.
            command_field->clear();
            runtime_list->setCurrentIndex(0);
        }
        command_hint->setText(t("deploy.command_help"));
    }
    // Saved for the next change of source, which uses it to tell a suggested command from one the
    // user typed.
    _suggested = npm_start;
}

// Replaces the whole text of the editor, so calling it again discards any edits made there.
void DeployDialog::generate_env_defaults()
{
    env_editor->setPlainText(t("deploy.env_defaults"));
}

void DeployDialog::_show_failure(const QString &message)
{
    // Shown over the dialog's parent where there is one, otherwise over the dialog itself. It does
    // not close the form, so the entries can be corrected and tried again.
    ModernDialog::alert(parentWidget() ? parentWidget() : this, QStringLiteral("Hata"), message,
                        QStringLiteral("error"));
}

void DeployDialog::run_deploy()
{
    const QString source = source_list->currentText();
    // Repeats the condition behind the disabled button, because this method is public and can be
    // called without a click.
    if (!_has_source || source.isEmpty())
        return;
    const QString target = target_field->text();
    const QString runtime = runtime_list->currentData().toString();
    const bool custom = runtime == command_line::CUSTOM_RUNTIME;
    const QString command_template = command_field->text().trimmed();
    // Both command checks come before any access to the target, so a rejected command leaves the
    // disk as it was. They apply to the custom runtime only; text left in the hidden field is
    // ignored for the others.
    if (custom && command_template.isEmpty()) {
        _show_failure(t("deploy.command_empty"));
        return;
    }
    if (custom && !command_line::split(command_template)) {
        _show_failure(t("deploy.command_unclosed"));
        return;
    }

    bool overwrite = false;
    if (FileTree::entry_exists(target)) {
        std::error_code error;
        // The UTF-16 form lets the path class convert to the platform's own encoding, so folder
        // names outside ASCII survive. With the error code argument a failed open is reported
        // instead of thrown: a target that is a regular file, for instance, ends in the message
        // below.
        const std::filesystem::directory_iterator listing(std::filesystem::path(target.toStdU16String()),
                                                          error);
        if (error) {
            _show_failure(QString::fromLocal8Bit(error.message()) + QStringLiteral(": ") + native(target));
            return;
        }
        // A default-constructed iterator marks the end, so being different from it means the
        // folder has at least one entry. An empty folder skips both the check and the question.
        if (listing != std::filesystem::directory_iterator()) {
            try {
                // Runs before the question, so the user is not asked to confirm an overwrite that
                // would then be refused.
                DeploymentInjector::check_overwrite_target(source, target);
            } catch (const HalvexError &refusal) {
                _show_failure(refusal.message());
                return;
            }
            const QString question =
                t("deploy.overwrite_files") + QStringLiteral("\n\n") + t("deploy.overwrite_warning");
            if (!ModernDialog::confirm(this, t("deploy.overwrite_title"), question,
                                       QStringLiteral("warning")))
                return;
        }
        // Reached for an existing empty folder or after the user has agreed; a target that does
        // not exist keeps false.
        overwrite = true;
    }

    try {
        // Comes first because the two calls after it work on the deployment in the target. A
        // HalvexError from any of the three skips the rest and leaves the dialog open.
        DeploymentInjector::deploy(source, target, runtime, port_field->text().trimmed(),
                                   env_editor->toPlainText(), overwrite, webroot_list->currentText());
        if (custom)
            DeploymentInjector::set_start_command(target, runtime, command_template);
        // Called only when the toggle is on; when it is off, the setting stays as deploy() left
        // it.
        if (network_toggle->isChecked())
            DeploymentInjector::set_reachable_from_network(target, true);
    } catch (const HalvexError &error) {
        _show_failure(error.message());
        return;
    }
    ModernDialog::alert(parentWidget() ? parentWidget() : this, t("dialogs.success"), t("deploy.success_msg"),
                        QStringLiteral("success"));
    // Reached only after the success message has been closed, and the only place where the dialog
    // accepts itself.
    accept();
}
