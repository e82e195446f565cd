/*
 * Runs the library page: it reads the installed apps, narrows them by search text and category,
 * and shows them as cards or rows. Data flows in one direction, from refresh(), which reads the
 * apps and the deployments into _apps and _deployed, to _show_entries(), which filters _apps into
 * _kept and fills the grid. Search, category and view changes enter at the second step and read
 * nothing from disk. Folder changes, typing and resizing go through coalescers, while clicks act
 * at once. The grid also holds the advertisement and the empty-list label, which have to be taken
 * out before the entries are laid out again.
 */
#include "ui/views/library/page_library.h"

#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/language_manager.h"
#include "core/manifest_manager.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/frame_coalescer.h"
#include "ui/lazy_grid.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "ui/views/library/app_actions.h"
#include "ui/views/library/app_card.h"
#include "ui/views/library/app_list_item.h"
#include "ui/views/library/library_rules.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/library_ad.h"
#include "ui/widgets/modern_icon.h"
#include "ui/widgets/page_header.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString ACTIVE_ICON = QStringLiteral("white");
const QString INACTIVE_ICON = QStringLiteral("#52525b");
const QString METADATA_FILE = QStringLiteral("halvex.json");

// View buttons as first built: both take the border colour under the mouse.
QString built_view_style(bool active)
{
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; }"
                          "QPushButton:hover { background: %2; }")
        .arg(active ? Theme::BORDER : QStringLiteral("transparent"), Theme::BORDER);
}

// View buttons after a switch: no hover change.
QString switched_view_style(bool active)
{
    return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
        .arg(active ? Theme::BORDER : QStringLiteral("transparent"), Theme::BORDER);
}

// `with_hover` is left out for a button just chosen: the active style already has the background
// and text colour that the hover rule would set.
QString category_style(bool active, bool with_hover)
{
    QString style =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " padding: 0px 16px; border-radius: 16px; font-size: 13px; font-weight: 600; }")
            .arg(active ? Theme::BORDER : QStringLiteral("transparent"),
                 active ? QStringLiteral("white") : Theme::TEXT_MUTED, Theme::BORDER);
    if (with_hover)
        style += QStringLiteral("QPushButton:hover { background: %1; color: white; }").arg(Theme::BORDER);
    return style;
}

} // namespace

// The order of the steps matters: refresh() fills the grid and sets the watched folders, so the
// widgets and the watcher must exist before it runs. This first read is made directly, without
// waiting for a coalescer.
PageLibrary::PageLibrary(QWidget *parent)
    : Page(parent), _refresh_soon(new FrameCoalescer([this] { refresh(); }, this)),
      _refilter_soon(new FrameCoalescer([this] { _show_entries(); }, this)),
      _reflow_soon(new FrameCoalescer([this] { _reflow(); }, this))
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    setup_ui();

    watcher = new QFileSystemWatcher(this);
    // Installing or removing an app can change a folder several times in a row, so the signal only
    // requests a refresh instead of reading the apps each time.
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { request_refresh(); });
    _set_texts();
    refresh();
}

void PageLibrary::setup_ui()
{
    _layout->addWidget(_build_header());
    _layout->addWidget(_build_categories());

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("library_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#library_scroll { background: transparent; border: none; }"));
    // Created without a parent because setWidget() below hands it over to the scroll area, which
    // then owns it.
    container = new QWidget();
    container->setObjectName(QStringLiteral("library_container"));
    container->setAccessibleName(i18n::tr(QStringLiteral("a11y.library.apps")));
    // One sheet for every card and row.
    container->setStyleSheet(
        QStringLiteral("QWidget#library_container { background: transparent; }"
                       "QLabel#library_no_data { color: %1; font-size: 15px; background: transparent; }")
            .arg(Theme::TEXT_MUTED) +
        AppCard::style_sheet() + AppListItem::style_sheet() + app_actions::style_sheet());
    grid = new QGridLayout(container);
    const int margin = library_rules::grid_margin;
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->setSpacing(library_rules::grid_spacing);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(container);
    _layout->addWidget(scroll);

    // Built once and moved to the end of the list by every fill.
    _entries = new LazyGrid(scroll, grid, QSize(0, AppCard::card_height), container);
    // Stays hidden until _place_ad() gives it a cell; an empty list shows no advertisement.
    _ad = new LibraryAd(container);
    _ad->hide();
    _no_data = new QLabel(container);
    _no_data->setObjectName(QStringLiteral("library_no_data"));
    _no_data->hide();
}

QWidget *PageLibrary::_build_header()
{
    auto *header = new PageHeader(
        QStringLiteral("library"),
        QStringLiteral("QLineEdit#library_search { background: #18181b; border: none; border-radius: 8px;"
                       " color: white; padding: 0px 15px; font-size: 13px; }"
                       "QLineEdit#library_search:focus { background: %1; }")
            .arg(Theme::BORDER),
        this);
    _title = header->title();
    _subtitle = header->subtitle();
    QHBoxLayout *row = header->row();

    inp_search = new QLineEdit(header);
    inp_search->setObjectName(QStringLiteral("library_search"));
    inp_search->setFixedSize(250, 40);
    // Typing narrows the apps already read; only the folder watcher and a visit read them again.
    connect(inp_search, &QLineEdit::textChanged, this, [this] { _refilter_soon->request(); });
    row->addWidget(inp_search);
    row->addSpacing(10);

    // The mode in force is shown active, also after a language change.
    btn_grid = view_btn(Icons::GRID, view_mode == QLatin1String("grid"));
    btn_grid->setObjectName(QStringLiteral("library_view_grid"));
    connect(btn_grid, &QPushButton::clicked, this, [this] { set_view_mode(QStringLiteral("grid")); });
    btn_list = view_btn(Icons::LIST, view_mode == QLatin1String("list"));
    btn_list->setObjectName(QStringLiteral("library_view_list"));
    connect(btn_list, &QPushButton::clicked, this, [this] { set_view_mode(QStringLiteral("list")); });
    row->addWidget(btn_grid);
    row->addWidget(btn_list);
    return header;
}

QWidget *PageLibrary::_build_categories()
{
    auto *categories = new QWidget(this);
    categories->setObjectName(QStringLiteral("library_categories"));
    categories->setStyleSheet(QStringLiteral("QWidget#library_categories { background: transparent; }"));
    auto *row = new QHBoxLayout(categories);
    row->setContentsMargins(30, 20, 30, 0);
    row->setSpacing(10);

    // cat_group keeps the order of category_keys(), because _set_texts() pairs buttons and keys by
    // their index.
    cat_group.clear();
    const QStringList keys = library_rules::category_keys();
    for (int i = 0; i < keys.size(); ++i) {
        const QString &key = keys.at(i);
        // Built without text: _set_texts() gives each button its label and accessible name, at the
        // start and after every language change.
        QPushButton *button = cat_btn(QString(), key == current_cat);
        button->setObjectName(QStringLiteral("library_category_") + key);
        button->setParent(categories);
        // `key` refers to an element of the local list; capturing it by value copies the string,
        // so the handler still has it after this method returns.
        connect(button, &QPushButton::clicked, this, [this, button, key] { set_cat(button, key); });
        cat_group.append(button);
        row->addWidget(button);
    }
    row->addStretch();
    return categories;
}

ViewButton *PageLibrary::view_btn(const QString &icon, bool active)
{
    auto *button = new ViewButton(this);
    // Checkable, so assistive tools hear which mode is in force.
    button->setCheckable(true);
    button->setChecked(active);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(built_view_style(active));
    auto *layout = new QVBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    button->ico_widget = new ModernIcon(icon, active ? ACTIVE_ICON : INACTIVE_ICON, 20, false, button);
    // The icon covers the middle of the button, so mouse events over it have to pass through to
    // the button below.
    button->ico_widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(button->ico_widget, 0, Qt::AlignCenter);
    return button;
}

QPushButton *PageLibrary::cat_btn(const QString &text, bool active)
{
    auto *button = new QPushButton(text, this);
    // Checkable, so assistive tools hear which category is in force.
    button->setCheckable(true);
    button->setChecked(active);
    button->setFixedHeight(32);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(category_style(active, true));
    if (!text.isEmpty())
        button->setAccessibleName(
            i18n::tr(QStringLiteral("a11y.library.category")).replace(QStringLiteral("{name}"), text));
    return button;
}

// Any mode other than "grid" is treated as the list. Styles and entries are touched only when the
// mode really changes, but the checked states are set on each call.
void PageLibrary::set_view_mode(const QString &mode)
{
    // A click toggles the button: the mode in force stays the checked one.
    btn_grid->setChecked(mode == QLatin1String("grid"));
    btn_list->setChecked(mode != QLatin1String("grid"));
    if (mode == view_mode)
        return;
    view_mode = mode;
    const bool grid_mode = view_mode == QLatin1String("grid");
    btn_grid->setStyleSheet(switched_view_style(grid_mode));
    btn_list->setStyleSheet(switched_view_style(!grid_mode));
    btn_grid->ico_widget->set_color(grid_mode ? ACTIVE_ICON : INACTIVE_ICON);
    btn_list->ico_widget->set_color(grid_mode ? INACTIVE_ICON : ACTIVE_ICON);
    _show_entries(); // the apps already read (the folder watch keeps them current), laid out anew
}

// Every button is first put into the inactive state and the chosen one is then styled, so no
// record of the previous button is needed. setChecked() also undoes the toggle of a click on the
// category already in force. `key` must be one of category_keys(), since the filter compares it
// with the app's group.
void PageLibrary::set_cat(QPushButton *btn, const QString &key)
{
    current_cat = key;
    for (QPushButton *button : std::as_const(cat_group)) {
        button->setChecked(button == btn);
        button->setStyleSheet(category_style(false, true));
    }
    btn->setStyleSheet(category_style(true, false));
    _show_entries(); // the apps already read, narrowed anew
}

void PageLibrary::request_refresh()
{
    _refresh_soon->request();
}

// The first two terms count how often the coalesced callbacks ran, while _reflows counts only
// reflows that changed the number of columns; a resize that keeps the columns adds nothing. Direct
// calls of refresh() and _show_entries() are not included.
int PageLibrary::coalesced_refreshes() const
{
    return _refresh_soon->runs() + _refilter_soon->runs() + _reflows;
}

bool PageLibrary::refresh_pending() const
{
    return _refresh_soon->pending() || _refilter_soon->pending() || _reflow_soon->pending();
}

// Reads everything anew. When reading the apps throws, the local list is still empty, so the page
// shows the empty-list text along with the error, and the watcher keeps its present folders.
void PageLibrary::refresh()
{
    QList<InstalledApp> apps;
    try {
        const QString root = ManifestManager::get_systems_root();
        apps = ManifestManager::get_installed_apps();
        _watch(root, apps);
        // After a success the last message is forgotten, so the same failure is reported again if
        // it comes back later.
        _last_error.clear();
    } catch (const HalvexError &error) {
        _show_error(error.message());
    }
    _apps = apps;

    // One read of the registry for every entry, not one per entry.
    _deployed.clear();
    // Without apps there is nothing to mark, so the registry is not read. An app counts as
    // deployed when the name of a record equals its folder_name exactly; records whose name is not
    // a text are passed over.
    if (!_apps.isEmpty()) {
        for (const DeploymentRecord &record : DeploymentInjector::get_deployments()) {
            const auto name = record.find("name");
            if (name != record.end() && name->is_string())
                _deployed.insert(from_utf8(name->get<std::string>()));
        }
    }
    _show_entries();
}

// Lays out the apps already read. The functions given to _entries look apps up in _kept by index,
// so _kept may change only here, where a new fill follows at once; changing it elsewhere would
// leave those indexes pointing at other apps or past the end.
void PageLibrary::_show_entries()
{
    const QString search = inp_search->text();
    _kept.clear();
    for (const InstalledApp &app : std::as_const(_apps)) {
        if (library_rules::is_listed(app, search, current_cat))
            _kept.append(app);
    }
    // Both are taken out of the layout first, since the new entries may need their cells. Removing
    // a widget that is not in the layout does nothing.
    grid->removeWidget(_ad);
    grid->removeWidget(_no_data);
    if (_kept.isEmpty()) {
        // An empty fill drops the entries of the previous list, and the single column lets the
        // label have the whole width.
        _entries->fill({}, 1);
        layouts::share_columns(grid, 1);
        _ad->hide();
        // Set each time the label is shown, so it follows the language without a place in
        // _set_texts().
        _no_data->setText(i18n::tr(QStringLiteral("library.no_data")));
        grid->addWidget(_no_data, 0, 0);
        _no_data->show();
        return;
    }
    _no_data->hide();

    const bool grid_mode = view_mode == QLatin1String("grid");
    const int columns = grid_mode ? library_rules::column_count(scroll->width()) : 1;
    grid->setSpacing(grid_mode ? library_rules::grid_spacing : 10);
    layouts::share_columns(grid, columns);
    // The cell height has to match the kind of entry about to be filled in: 140 for cards, 72 for
    // rows.
    _entries->set_cell(QSize(0, grid_mode ? AppCard::card_height : AppListItem::row_height));

    LazyGrid::Entries entries;
    entries.count = static_cast<int>(_kept.size());
    // Cards and rows are kept apart: a view switch builds the other kind.
    entries.key = [this, grid_mode](int i) {
        return (grid_mode ? QStringLiteral("card/") : QStringLiteral("row/")) +
               record_text(_kept.at(i), "folder_name");
    };
    entries.make = [this, grid_mode](int i) -> QWidget * {
        const InstalledApp &app = _kept.at(i);
        // An entry gets the direct refresh, not the coalesced request, so the list is read again
        // as soon as the callback is called.
        const auto refresh_callback = [this] { refresh(); };
        const bool deployed = _deployed.contains(record_text(app, "folder_name"));
        if (grid_mode) {
            auto *card = new AppCard(app, refresh_callback, deployed, container);
            // The card takes the full width of its column while its height stays fixed.
            card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            card->setMinimumWidth(0);
            connect(card, &AppCard::deploy_requested, this, &PageLibrary::open_deploy);
            return card;
        }
        auto *row = new AppListItem(app, refresh_callback, deployed, container);
        connect(row, &AppListItem::deploy_requested, this, &PageLibrary::open_deploy);
        return row;
    };
    // Tells whether an existing widget can stay for entry i. Both the record and the deploy state
    // must be equal, because a widget takes them in only when it is built: an app that has just
    // been deployed has an unchanged record but needs a new button. The casts rely on the key
    // prefix, which keeps cards and rows apart.
    entries.still_shows = [this, grid_mode](QWidget *widget, int i) {
        const InstalledApp &app = _kept.at(i);
        const bool deployed = _deployed.contains(record_text(app, "folder_name"));
        if (grid_mode) {
            auto *card = static_cast<AppCard *>(widget);
            return card->data == app && card->btn_action->property("deployed").toBool() == deployed;
        }
        auto *row = static_cast<AppListItem *>(widget);
        return row->data == app && row->btn_action->property("deployed").toBool() == deployed;
    };
    // The number of rows filled serves as the index of the next free row: 5 cards in 2 columns
    // take rows 0 to 2, and the advertisement goes into row 3.
    const int rows = _entries->fill(std::move(entries), columns);
    _place_ad(rows);
}

void PageLibrary::_place_ad(int row)
{
    // Two columns wide; in a single column that would add an empty second one beside the cards.
    grid->removeWidget(_ad);
    grid->addWidget(_ad, row, 0, 1, std::min(2, _entries->columns()));
    _ad->show();
}

// Moves the existing entries to a new number of columns without filtering or reading again.
// Widening from 1000 to 1500 px goes from 2 to 3 columns; any width from 980 to 1449 px keeps 2
// and returns early.
void PageLibrary::_reflow()
{
    // The grid moves its cards only when the number of columns changes; the list never.
    if (view_mode != QLatin1String("grid") || _kept.isEmpty())
        return;
    const int columns = library_rules::column_count(scroll->width());
    if (columns == _entries->columns())
        return;
    ++_reflows;
    layouts::share_columns(grid, columns);
    // The advertisement must leave before the cards move: with 6 cards in 3 columns it stands in
    // row 2, which the cards need once there are only 2 columns.
    grid->removeWidget(_ad);
    _place_ad(_entries->reflow(columns));
}

// Brings the watched folders in line with the wanted ones by their difference, so folders that
// stay are watched without a break. An app folder drops out at the first refresh that finds its
// metadata file.
void PageLibrary::_watch(const QString &root, const QList<InstalledApp> &apps)
{
    // The systems root itself, and each app folder that has no metadata yet: the installer writes
    // "halvex.json" right after it moved the folder in, and the entry should then show it.
    QStringList wanted{root};
    for (const InstalledApp &app : apps) {
        const QString folder = QDir(root).filePath(record_text(app, "folder_name"));
        if (!QFileInfo::exists(QDir(folder).filePath(METADATA_FILE)))
            wanted.append(folder);
    }
    // Asked from the watcher each time instead of being remembered: Qt stops watching a folder
    // that is deleted, so one that was created again is missing here and gets added anew.
    const QStringList watched = watcher->directories();
    QStringList gone;
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            gone.append(path);
    }
    // Qt prints a warning when it is given an empty list, hence the checks before removing and
    // adding.
    if (!gone.isEmpty())
        watcher->removePaths(gone);
    QStringList added;
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path))
            added.append(path);
    }
    if (!added.isEmpty())
        watcher->addPaths(added);
}

// Refreshes come with every visit and folder change, so a lasting failure would otherwise raise
// the same dialog again and again.
void PageLibrary::_show_error(const QString &message)
{
    if (message == _last_error)
        return;
    // Stored before the dialog opens, so that a refresh failing in the same way while it is open
    // does not raise a second one.
    _last_error = message;
    ModernDialog::alert(window(), i18n::tr(QStringLiteral("dialogs.error")), message,
                        QStringLiteral("error"));
}

void PageLibrary::open_deploy(const QString &source_name)
{
    emit deploy_requested(source_name);
    // Run from the event loop, not from inside the card's click: a refresh while the dialog is open
    // replaces every card, the one that asked included.
    QTimer::singleShot(0, this, [this, source_name] {
        DeployDialog dialog(window(), source_name);
        if (dialog.exec() == QDialog::Accepted)
            refresh();
    });
}

void PageLibrary::retranslate_ui()
{
    _set_texts();
    // Cards, rows and the advertisement hold translated texts: built anew.
    grid->removeWidget(_ad);
    _ad->hide();
    _ad->deleteLater();
    _ad = new LibraryAd(container);
    _ad->hide();
    // Must come before refresh(): still_shows compares only the record and the deploy state, so
    // widgets with texts in the old language would pass as current and stay.
    _entries->forget();
    refresh();
}

// Run by the constructor and after a language change. It needs the widgets of setup_ui(), and it
// is where the category buttons get their labels, built from the key: "web" looks up
// "library.category_web".
void PageLibrary::_set_texts()
{
    _title->setText(i18n::tr(QStringLiteral("library.title")));
    _subtitle->setText(i18n::tr(QStringLiteral("library.subtitle")));
    scroll->setAccessibleName(i18n::tr(QStringLiteral("sidebar.library")));
    inp_search->setPlaceholderText(i18n::tr(QStringLiteral("library.search")));
    inp_search->setAccessibleName(i18n::tr(QStringLiteral("a11y.library.search")));
    btn_grid->setAccessibleName(i18n::tr(QStringLiteral("a11y.library.grid_view")));
    btn_list->setAccessibleName(i18n::tr(QStringLiteral("a11y.library.list_view")));
    const QStringList keys = library_rules::category_keys();
    for (int i = 0; i < keys.size() && i < cat_group.size(); ++i) {
        const QString text = i18n::tr(QStringLiteral("library.category_") + keys.at(i));
        cat_group.at(i)->setText(text);
        cat_group.at(i)->setAccessibleName(
            i18n::tr(QStringLiteral("a11y.library.category")).replace(QStringLiteral("{name}"), text));
    }
    container->setAccessibleName(i18n::tr(QStringLiteral("a11y.library.apps")));
}

void PageLibrary::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    // A visit reads again because the watcher sees only the systems root and folders without
    // metadata; an edited metadata file or a changed deployment would otherwise go unnoticed.
    request_refresh();
}

void PageLibrary::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // Dragging a window edge sends a stream of resize events, so the columns are worked out on
    // request and not in each event.
    _reflow_soon->request();
}
