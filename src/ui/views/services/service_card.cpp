/*
 * Builds a horizontal card from one deployment record and carries out the actions of its buttons.
 * The running state read in the constructor decides the colour of the dot, whether there is a
 * usage line and which buttons appear; afterwards only the usage text changes. The actions that
 * change something go through the runner, the injector or a dialog and then call the rebuild
 * callback, at once or after a delay, so that the page shows the result. Settings and deletion
 * wait in a dialog during which the page may drop this card, so they work on local copies from
 * then on.
 */
#include "ui/views/services/service_card.h"

#include "core/address_router.h"
#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "core/service_usage.h"
#include "ui/dialogs/modern_confirm_dialog.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/dialogs/service_settings_dialog.h"
#include "ui/theme.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

} // namespace

ServiceCard::ServiceCard(const DeploymentRecord &record, Rebuild rebuild, ConsoleRequest console_request,
                         QWidget *parent)
    : QFrame(parent), _record(record), _path(record_text(record, "path")), _port(record_port(record)),
      _name(record_text(record, "name")), _rebuild(std::move(rebuild)),
      _console_request(std::move(console_request))
{
    // Set before any widget is built, because the accessible name, the dot and both build steps
    // read it.
    _running = RunnerManager::get().is_running(_path);
    // At its next refresh the page compares this key with the one it makes for each record, and
    // keeps the card while the two are equal.
    _snapshot = snapshot_key(_record, _running);
    setObjectName(QStringLiteral("ServiceCard"));
    setFixedHeight(100);
    setAccessibleName(_a11y(_running ? QStringLiteral("a11y.services.card_running")
                                     : QStringLiteral("a11y.services.card_stopped")));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(15);

    auto *dot = new QFrame(this);
    dot->setObjectName(QStringLiteral("status_dot"));
    dot->setFixedSize(12, 12);
    // The style sheet chooses the colour by this property: the success colour for true, the error
    // colour otherwise. It stays the same for the life of the card, so the style never has to be
    // applied again.
    dot->setProperty("running", _running);
    layout->addWidget(dot, 0, Qt::AlignVCenter);

    layout->addLayout(_build_info());
    layout->addStretch();
    layout->addLayout(_build_actions());
}

// Returns a layout without a parent, which the constructor's addLayout takes over. The labels are
// children of the card from the start.
QVBoxLayout *ServiceCard::_build_info()
{
    auto *info = new QVBoxLayout();
    info->setSpacing(6);
    info->setAlignment(Qt::AlignVCenter);
    // A long name ends in "…" instead of widening the card past the page.
    auto *name = new ElidedLabel(_name, this);
    name->setObjectName(QStringLiteral("card_name"));
    info->addWidget(name);
    // Where the service can be reached from: this machine only, or the network as well.
    const QString reach = DeploymentInjector::record_reachable_from_network(_record)
                              ? QStringLiteral("Network")
                              : QStringLiteral("Localhost");
    // For example, port 8000 on a record that the network cannot reach gives "Port: 8000 •
    // Localhost", and a named address is added after that.
    QString where = QStringLiteral("Port: ") + _port + QStringLiteral(" • ") + reach;
    // The named address, while the router has one for the service.
    const QString named = AddressRouter::get().address_for(_path);
    // Only the authority of the address is shown, meaning its host and, if it has one, its port,
    // without scheme or path. open_browser uses the full address.
    if (!named.isEmpty())
        where += QStringLiteral(" • ") + QUrl(named).authority();
    auto *port = new QLabel(where, this);
    port->setObjectName(QStringLiteral("card_port"));
    // Keeps the label from guessing whether its text is markup, so the values appear as they are.
    port->setTextFormat(Qt::PlainText);
    info->addWidget(port);
    // A stopped card leaves _usage null, and update_usage takes that as its sign to do nothing.
    if (_running) {
        _usage = new QLabel(this);
        _usage->setObjectName(QStringLiteral("card_usage"));
        _usage->setTextFormat(Qt::PlainText);
        info->addWidget(_usage); // filled by update_usage once the page holds the card
    }
    return info;
}

// A running card gets open, settings, terminal and stop; a stopped one gets settings, terminal,
// start and delete. Deletion is therefore offered only on a card that was built while its service
// was stopped.
QHBoxLayout *ServiceCard::_build_actions()
{
    auto *actions = new QHBoxLayout();
    actions->setSpacing(12);
    if (_running) {
        QPushButton *open =
            _icon_button(QStringLiteral("btn_open"), Icons::LINK, Theme::ACCENT, t("services.open_browser"),
                         QStringLiteral("a11y.services.open_browser"));
        connect(open, &QPushButton::clicked, this, &ServiceCard::open_browser);
        actions->addWidget(open);
    }
    QPushButton *settings = _icon_button(QStringLiteral("btn_settings"), Icons::SETTINGS, Theme::TEXT_MUTED,
                                         t("services.settings"), QStringLiteral("a11y.services.settings"));
    // Queued: the drawer runs from the event loop, not inside the button's click, so a rebuild that
    // replaces this card meanwhile deletes nothing that is still on the stack.
    connect(settings, &QPushButton::clicked, this, &ServiceCard::open_settings, Qt::QueuedConnection);
    actions->addWidget(settings);

    QPushButton *terminal = _text_button(QStringLiteral("btn_terminal"), t("services.terminal"),
                                         QStringLiteral("a11y.services.terminal"));
    connect(terminal, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a card made without this callback ignores the
        // click.
        if (_console_request)
            _console_request(_path, _name);
    });
    actions->addWidget(terminal);

    if (!_running) {
        QPushButton *start = _text_button(QStringLiteral("btn_start"), t("services.start"),
                                          QStringLiteral("a11y.services.start"));
        connect(start, &QPushButton::clicked, this, &ServiceCard::start_app);
        actions->addWidget(start);
        QPushButton *remove = _icon_button(QStringLiteral("btn_delete"), Icons::TRASH, Theme::ERROR,
                                           t("services.delete"), QStringLiteral("a11y.services.delete"));
        // Queued for the same reason as the settings: delete_app waits in a dialog, during which a
        // rebuild may replace the card and this button.
        connect(remove, &QPushButton::clicked, this, &ServiceCard::delete_app, Qt::QueuedConnection);
        actions->addWidget(remove);
    } else {
        QPushButton *stop = _text_button(QStringLiteral("btn_stop"), t("services.stop"),
                                         QStringLiteral("a11y.services.stop"));
        connect(stop, &QPushButton::clicked, this, &ServiceCard::stop_app);
        actions->addWidget(stop);
    }
    return actions;
}

// A placeholder that the text lacks is skipped and an unknown one stays in place, which lets
// update_usage fill in {cpu} and {memory} on the result.
QString ServiceCard::_a11y(const QString &key) const
{
    return i18n::tr(key).replace(QStringLiteral("{name}"), _name).replace(QStringLiteral("{port}"), _port);
}

// `tooltip` is finished text, while `a11y_key` is a key that is looked up here. The button becomes
// a child of the card, but the caller has to put it in a layout and connect it.
QPushButton *ServiceCard::_icon_button(const QString &object_name, const QString &icon, const QString &colour,
                                       const QString &tooltip, const QString &a11y_key)
{
    auto *button = new QPushButton(this);
    button->setObjectName(object_name);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    button->setAccessibleName(_a11y(a11y_key));
    auto *inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 0, 0, 0);
    auto *picture = new ModernIcon(icon, colour, 18, false, button);
    // Without this the picture, which lies on top of the button, would be the target of the mouse
    // instead of the button.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(picture, 0, Qt::AlignCenter);
    return button;
}

// Only the height is fixed: the width follows the translated text and the padding that the style
// sheet gives to `object_name`.
QPushButton *ServiceCard::_text_button(const QString &object_name, const QString &text,
                                       const QString &a11y_key)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(object_name);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(_a11y(a11y_key));
    return button;
}

// The selectors go by object name, so a name changed in the build steps must change here too, or
// the widget loses its looks. The placeholders follow the order of the arguments: %1 is the card,
// %2 the running dot, %3 the stopped dot and the stop button, %4 muted text, %5 the start button
// and the terminal button under the mouse.
QString ServiceCard::style_sheet()
{
    return QStringLiteral("#ServiceCard { background-color: %1; border-radius: 12px; border: none; }"
                          "#ServiceCard QLabel { background: transparent; border: none; }"
                          "QFrame#status_dot { background-color: %3; border-radius: 6px; border: none; }"
                          "QFrame#status_dot[running=\"true\"] { background-color: %2; }"
                          "QLabel#card_name { color: white; font-weight: bold; font-size: 16px; }"
                          "QLabel#card_port { color: %4; font-size: 13px; }"
                          "QLabel#card_usage { color: %4; font-size: 12px; }"
                          "QPushButton#btn_open, QPushButton#btn_settings, QPushButton#btn_delete {"
                          " background-color: #18181b; border: none; border-radius: 8px; }"
                          "QPushButton#btn_terminal { background-color: #18181b; color: %4; font-weight: 600;"
                          " padding: 0px 20px; border-radius: 8px; border: none; }"
                          "QPushButton#btn_terminal:hover { color: white; background-color: %5; }"
                          "QPushButton#btn_start { background-color: %5; color: white; font-weight: 600;"
                          " padding: 0px 20px; border-radius: 8px; border: none; }"
                          "QPushButton#btn_start:hover { background-color: #3f3f46; }"
                          "QPushButton#btn_stop { background-color: %3; color: white; font-weight: 600;"
                          " padding: 0px 24px; border-radius: 8px; border: none; }"
                          "QPushButton#btn_stop:hover { background-color: #dc2626; }")
        .arg(Theme::BG_CARD, Theme::SUCCESS, Theme::ERROR, Theme::TEXT_MUTED, Theme::BORDER);
}

// Joins the running flag, the named address and the whole record as compact JSON. A stopped
// service without a named address, whose record holds only port "8000", gives 0{"port":"8000"}.
// The address is included because the router can gain or lose it while the record stays the same.
// Invalid UTF-8 in the record is replaced in the dump, where the default handling would throw.
QString ServiceCard::snapshot_key(const DeploymentRecord &record, bool running)
{
    return (running ? u'1' : u'0') + AddressRouter::get().address_for(record_text(record, "path")) +
           from_utf8(record.dump(-1, ' ', false, Record::error_handler_t::replace));
}

void ServiceCard::open_browser()
{
    // Asked again at the click, not taken from the card's text, since the address may have changed
    // after the card was built. Without one, the browser opens localhost with the service's port.
    const QString named = AddressRouter::get().address_for(_path);
    QDesktopServices::openUrl(QUrl(named.isEmpty() ? QStringLiteral("http://localhost:") + _port : named));
}

void ServiceCard::update_usage()
{
    if (!_usage)
        return;
    // The runner's last sample: reading the system here would hold up the page at every refresh.
    const std::optional<ServiceUsage> usage = RunnerManager::get().last_usage(_path);
    // No sample yet, or none any more: the line goes blank, but the label keeps its place for the
    // next one.
    if (!usage) {
        _usage->clear();
        return;
    }
    // Formatted once, so that the visible text and the accessible name give the same figures.
    const QString cpu = format_cpu_percent(usage->cpu_percent);
    const QString memory = format_memory(usage->memory_bytes);
    _usage->setText(t("services.usage")
                        .replace(QStringLiteral("{cpu}"), cpu)
                        .replace(QStringLiteral("{memory}"), memory));
    _usage->setAccessibleName(_a11y(QStringLiteral("a11y.services.usage"))
                                  .replace(QStringLiteral("{cpu}"), cpu)
                                  .replace(QStringLiteral("{memory}"), memory));
}

void ServiceCard::start_app()
{
    // Something else on the port: the service would not come up, and the user is told by what.
    const std::optional<RunnerManager::PortConflict> conflict = RunnerManager::get().port_conflict(_port);
    // The port was looked up before this call, because afterwards its holder could be the service
    // itself. A conflict does not prevent the start; it only changes the message below.
    RunnerManager::get().start_service(_path);
    // The timer is tied to the window and takes its own copy of the callback, so the rebuild still
    // happens if a status change replaces this card within the second.
    QTimer::singleShot(start_refresh_ms, window(), _rebuild);
    // A conflict whose holder is unknown gets the ordinary starting message, as the warning would
    // have no name to give.
    if (conflict && !conflict->holder.isEmpty()) {
        ModernDialog::alert(window(), t("services.title"),
                            t("services.port_in_use_by")
                                .replace(QStringLiteral("{port}"), _port)
                                .replace(QStringLiteral("{holder}"), conflict->holder),
                            QStringLiteral("warning"));
        return;
    }
    ModernDialog::alert(window(), t("services.title"), _name + u' ' + t("services.starting"),
                        QStringLiteral("success"));
}

// Stops without asking first. The card itself does not change here: it keeps its stop button until
// the page replaces it.
void ServiceCard::stop_app()
{
    RunnerManager::get().stop_service(_path);
    // Tied to the window as in start_app, but with a longer wait: 1500 ms instead of 1000.
    QTimer::singleShot(stop_refresh_ms, window(), _rebuild);
    ModernDialog::alert(window(), t("services.title"), _name + u' ' + t("services.stopping"),
                        QStringLiteral("warning"));
}

void ServiceCard::open_settings()
{
    // A periodic rebuild may replace this card while the drawer is open: what follows the drawer uses
    // copies taken before it opened, never the card.
    const Rebuild rebuild = _rebuild;
    ServiceSettingsDialog dialog(_record, window());
    // The result is not looked at: the page refreshes after a cancelled dialog too, which costs
    // little because unchanged cards are kept.
    dialog.exec();
    if (rebuild)
        rebuild();
}

// Everything needed after the confirmation is copied or worked out before it opens. The card may
// be gone once exec returns, so no member may be used from there on.
void ServiceCard::delete_app()
{
    const Rebuild rebuild = _rebuild;
    const QString path = _path;
    QWidget *const owner = window();
    const QString key = QStringLiteral("services.delete_confirm_msg");
    QString message = i18n::tr(key);
    // Getting the key itself back is taken to mean that there is no translation, and the English
    // sentence is used.
    if (message == key)
        message = QStringLiteral("Are you sure you want to delete ") + _name + QStringLiteral("?");
    // Added in both cases, so the user sees which deployment is meant even if the translated
    // sentence does not name it.
    message += QStringLiteral("\n\n") + _name;

    ModernConfirmDialog confirm(owner, QStringLiteral("dialogs.confirm"), message, QStringLiteral("error"));
    if (confirm.exec() != QDialog::Accepted)
        return;
    try {
        // Stopped before it is deleted, as the service may have been started since the card was
        // drawn. If the stop throws a HalvexError, the deletion is skipped.
        RunnerManager::get().stop_service(path);
        DeploymentInjector::delete_deployment(path, true);
    } catch (const HalvexError &error) {
        ModernDialog::alert(owner, t("dialogs.error"), error.message(), QStringLiteral("error"));
    }
    // Also reached after an error, so that the page shows whatever state the attempt left behind.
    if (rebuild)
        rebuild();
}
