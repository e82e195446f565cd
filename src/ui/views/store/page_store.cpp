/*
 * Shows the store's catalogue as a filtered grid of cards and runs installations from it. Showing
 * the page or pressing refresh leads to load_products, whose answer passes through
 * on_products_loaded and apply_filter to render_grid. That fills _shown with the matching products
 * and gives the grid callbacks that make cards by their index in it. A card's action calls
 * start_install, and the installer reports back through update_progress and finish_install.
 * _loading and _installing turn away a second request while one is running.
 */
#include "ui/views/store/page_store.h"

#include "core/halvex_error.h"
#include "core/installer.h"
#include "core/language_manager.h"
#include "core/manifest_manager.h"
#include "core/systems_root.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/frame_coalescer.h"
#include "ui/lazy_grid.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "ui/views/store/category_filter.h"
#include "ui/views/store/empty_state.h"
#include "ui/views/store/store_card.h"
#include "ui/views/store/store_hero.h"
#include "ui/views/store/store_rules.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"
#include "ui/widgets/page_header.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

PageStore::PageStore(QWidget *parent)
    : Page(parent), client(new StoreClient(this)), installer(new Installer(this)),
      _reflow_soon(new FrameCoalescer([this] { _reflow(); }, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_build_header());

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("store_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea#store_scroll { background: transparent; border: none; }"
                                         "QWidget#store_container, QWidget#store_grid"
                                         " { background: transparent; }"));
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    container = new QWidget();
    container->setObjectName(QStringLiteral("store_container"));
    auto *content = new QVBoxLayout(container);
    content->setContentsMargins(30, 30, 30, 30);
    content->setSpacing(25);

    hero = new StoreHero(container);
    content->addWidget(hero);
    lbl_featured = new QLabel(container);
    lbl_featured->setObjectName(QStringLiteral("store_featured"));
    lbl_featured->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"
                                               " margin-top: 10px; background: transparent;"));
    content->addWidget(lbl_featured);
    empty_state = new EmptyState(container);
    empty_state->hide();
    content->addWidget(empty_state);

    grid_widget = new QWidget(container);
    grid_widget->setObjectName(QStringLiteral("store_grid"));
    // One sheet for every card: far cheaper than a sheet of its own on each.
    grid_widget->setStyleSheet(StoreCard::style_sheet());
    grid = new QGridLayout(grid_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(24);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    content->addWidget(grid_widget);
    content->addStretch();
    _cards = new LazyGrid(scroll, grid, StoreCard::cell_size(), this);

    // Done after the container has its layout, as QScrollArea requires for the content to show.
    scroll->setWidget(container);
    layout->addWidget(scroll);

    _build_overlay();
    // Must follow all the building above: it writes to widgets of the header, the content and the
    // overlay, and ends by rendering the grid.
    retranslate_ui();
    // The catalogue is asked for when the page first shows (showEvent): asked for here, every start
    // would load the network's encryption stack before the user ever opens the store.
}

// Besides returning the header, this sets the title, subtitle, filter and refresh button members
// that retranslate_ui writes to later.
QFrame *PageStore::_build_header()
{
    auto *header = new PageHeader(
        QStringLiteral("store"),
        QStringLiteral("QPushButton#store_refresh { background: rgba(255, 255, 255, 0.05);"
                       " border: 1px solid transparent; border-radius: 20px; }"
                       "QPushButton#store_refresh:hover { background: rgba(255, 255, 255, 0.1); }"
                       "QPushButton#store_refresh:pressed { background: %1; }")
            .arg(Theme::ACCENT),
        this);
    lbl_title = header->title();
    lbl_subtitle = header->subtitle();
    QHBoxLayout *row = header->row();

    filter = new CategoryFilter(header);
    connect(filter, &CategoryFilter::filter_changed, this, &PageStore::apply_filter);
    row->addWidget(filter);

    btn_refresh = new QPushButton(header);
    btn_refresh->setObjectName(QStringLiteral("store_refresh"));
    btn_refresh->setFixedSize(40, 40);
    btn_refresh->setCursor(Qt::PointingHandCursor);
    auto *refresh_layout = new QVBoxLayout(btn_refresh);
    refresh_layout->setContentsMargins(0, 0, 0, 0);
    auto *refresh_icon = new ModernIcon(Icons::REFRESH, Theme::TEXT_MUTED, 20, false, btn_refresh);
    // Lets clicks on the icon land on the button under it.
    refresh_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh_layout->addWidget(refresh_icon, 0, Qt::AlignCenter);
    // A press during a running request does nothing, since load_products returns early.
    connect(btn_refresh, &QPushButton::clicked, this, &PageStore::load_products);
    row->addWidget(btn_refresh);
    return header;
}

// The overlay is a child of the page but in no layout, so that it can lie over header and content
// alike. Its geometry is therefore set by hand here, in start_install and in resizeEvent.
void PageStore::_build_overlay()
{
    overlay = new QFrame(this);
    overlay->setObjectName(QStringLiteral("store_overlay"));
    overlay->setStyleSheet(
        QStringLiteral("QFrame#store_overlay { background: rgba(0, 0, 0, 0.85); border: none; }"
                       "QLabel#store_installing { color: white; font-size: 20px; font-weight: 800;"
                       " background: transparent; }"
                       "QProgressBar#store_progress { background: %1; border: none; border-radius: 4px; }"
                       "QProgressBar#store_progress::chunk { background: %2; border-radius: 4px; }")
            .arg(Theme::BORDER, Theme::ACCENT));
    auto *layout = new QVBoxLayout(overlay);
    layout->setAlignment(Qt::AlignCenter);
    lbl_installing = new QLabel(overlay);
    lbl_installing->setObjectName(QStringLiteral("store_installing"));
    lbl_installing->setTextFormat(Qt::PlainText); // holds the product's name
    lbl_installing->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbl_installing, 0, Qt::AlignCenter);
    progress = new QProgressBar(overlay);
    progress->setObjectName(QStringLiteral("store_progress"));
    progress->setFixedSize(400, 8);
    progress->setTextVisible(false);
    progress->setRange(0, 100);
    layout->addWidget(progress, 0, Qt::AlignCenter);
    overlay->setGeometry(rect());
    overlay->hide();
}

void PageStore::load_products()
{
    // Shown right after it was made, the page would ask twice, and the later answer would replace
    // whatever came in between.
    if (_loading)
        return;
    // Set before render_grid, which reads it to choose between the loading message and the empty
    // one.
    _loading = true;
    // A refresh with products already listed skips this, so the old cards stay in view until the
    // answer arrives.
    if (all_products.empty())
        render_grid(); // says the catalogue is on its way
    client->get_products([this](bool success, const ProductList &products) {
        // Cleared before the answer is rendered; otherwise an empty catalogue would go on showing
        // the loading message.
        _loading = false;
        on_products_loaded(success, products);
    });
}

void PageStore::on_products_loaded(bool success, const ProductList &products)
{
    Q_UNUSED(success); // a failure delivers an empty list, which shows the empty state
    all_products = products;
    // Uses the filter of this moment, so a category picked while the request was running still
    // holds.
    apply_filter(current_filter);
}

void PageStore::apply_filter(const QString &key)
{
    current_filter = key;
    // Needed when the key doesn't come from a click. It emits no filter_changed, so a call that
    // started from that signal doesn't come round again.
    filter->set_current(key);
    render_grid();
}

// Collects the matching products, hands them to the grid and puts the keyboard focus back. The
// grid's callbacks read _shown by index, so whoever changes _shown must fill the grid again, as
// both branches here do.
void PageStore::render_grid()
{
    // A keyboard user whose focus was on a card gets it back on the card of the same product.
    QString focused_id;
    // The focus sits on a widget inside a card, such as its button, so the walk goes up through
    // the parents until it meets a card. With the focus outside the grid no id is found and the
    // focus is left alone.
    for (QWidget *widget = QApplication::focusWidget(); widget && widget != grid_widget;
         widget = widget->parentWidget()) {
        if (auto *card = qobject_cast<StoreCard *>(widget)) {
            focused_id = record_text(card->data, "id");
            break;
        }
    }

    _shown.clear();
    for (const ProductRecord &product : all_products) {
        if (store_rules::matches_category(product, current_filter))
            _shown.push_back(product);
    }
    if (_shown.empty()) {
        // Replaces the former entries, whose callbacks would index into a list that is now empty.
        _cards->fill({}, 1);
        grid_widget->hide();
        // Loading is shown just while a request runs with no catalogue at hand. A category without
        // matches in a loaded catalogue gets the empty message, even during a refresh.
        empty_state->set_loading(_loading && all_products.empty());
        empty_state->show();
        return;
    }
    empty_state->hide();
    // Read once per rendering and before the fill, so the cards are compared with one listing of
    // the disk instead of each reading it again.
    _installed = installed_folders();

    const int columns = store_rules::column_count(container->width());
    layouts::share_columns(grid, columns);
    LazyGrid::Entries entries;
    entries.count = static_cast<int>(_shown.size());
    entries.key = [this](int i) { return record_text(_shown[static_cast<size_t>(i)], "id"); };
    entries.make = [this](int i) {
        const ProductRecord &product = _shown[static_cast<size_t>(i)];
        auto *card = new StoreCard(
            product, [this](const ProductRecord &chosen) { start_install(chosen); }, _is_installed(product),
            grid_widget);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return card;
    };
    // Decides whether an existing card still fits its entry. The product must be equal and the
    // card's installed state must agree with the folders: if the folder now exists but the action
    // is not Installed, the comparison is false == true and the card no longer fits.
    entries.still_shows = [this](QWidget *widget, int i) {
        const ProductRecord &product = _shown[static_cast<size_t>(i)];
        auto *card = static_cast<StoreCard *>(widget);
        return card->data == product &&
               (card->action == StoreCard::Action::Installed) == _is_installed(product);
    };
    _cards->fill(std::move(entries), columns);
    grid_widget->show();

    if (focused_id.isEmpty())
        return;
    if (QWidget *focused = QApplication::focusWidget(); focused && grid_widget->isAncestorOf(focused))
        return; // the same card, kept
    // The position in _shown is also the entry's index in the grid, so it can go straight to
    // build. If the focused product was filtered out, nothing matches and the focus isn't moved.
    for (size_t i = 0; i < _shown.size(); ++i) {
        if (record_text(_shown[i], "id") == focused_id) {
            static_cast<StoreCard *>(_cards->build(static_cast<int>(i)))
                ->btn_action->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// Takes the names of the folders directly under the systems root, hidden ones included and plain
// files left out. An error in finding the root ends as an empty set, not as an exception to the
// caller.
QSet<QString> PageStore::installed_folders()
{
    QSet<QString> folders;
    try {
        const QStringList names = QDir(ManifestManager::get_systems_root())
                                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        folders = QSet<QString>(names.cbegin(), names.cend());
    } catch (const HalvexError &) {
        // no systems root: nothing is installed
    }
    return folders;
}

// Answers from the set read at the last rendering, not from the disk, so a folder added since then
// counts after the next render_grid. The id must be a plain folder name and match an entry
// exactly, including upper and lower case.
bool PageStore::_is_installed(const ProductRecord &product) const
{
    const QString id = record_text(product, "id");
    return SystemsRoot::is_plain_folder_name(id) && _installed.contains(id);
}

void PageStore::_reflow()
{
    // With nothing listed the grid is hidden, and the next render_grid works out the columns
    // anyway.
    if (_shown.empty())
        return;
    // Only a new column count moves the cards; any other width change is the layout's business.
    const int columns = store_rules::column_count(container->width());
    if (columns == _cards->columns())
        return;
    // The layout's columns and the grid's placing must get the same count, as in render_grid.
    layouts::share_columns(grid, columns);
    _cards->reflow(columns);
}

void PageStore::start_install(const ProductRecord &product)
{
    if (_installing)
        return; // the overlay covers the cards while an installation runs
    // Set before the installer is called, so a second card's action is turned away from here until
    // finish_install clears it.
    _installing = true;
    // Fitted and raised before the work starts, so that the overlay covers the page at its present
    // size and lies above its siblings.
    overlay->setGeometry(rect());
    overlay->show();
    overlay->raise();
    lbl_installing->setText(i18n::tr(QStringLiteral("store.installing")) + QLatin1Char(' ') +
                            record_text(product, "name", QStringLiteral("Unknown")) + QStringLiteral("..."));
    installer->install(
        product, [this](int value) { update_progress(value); },
        [this](bool success, const QString &message) { finish_install(success, message); });
}

void PageStore::update_progress(int val)
{
    // QProgressBar ignores a value outside its range of 0 to 100 and keeps the one before.
    progress->setValue(val);
}

void PageStore::finish_install(bool success, const QString &msg)
{
    _installing = false;
    // Rendered at once, under the overlay, so the card shows the installed state when it goes.
    if (success)
        render_grid();
    // The page is the timer's context, so nothing runs if it is destroyed in the meantime. The
    // message is captured by copy because the reference needn't outlive this call.
    QTimer::singleShot(overlay_linger_ms, this, [this, success, msg] {
        // Hidden before the alert opens, so the error appears over the normal page.
        overlay->hide();
        if (!success)
            ModernDialog::alert(window(), i18n::tr(QStringLiteral("dialogs.error")), msg,
                                QStringLiteral("error"));
    });
}

// Writes the texts anew in the current language and then renders the grid, keeping the chosen
// category. It also serves the constructor, where no products have arrived yet and the grid gives
// way to the empty state.
void PageStore::retranslate_ui()
{
    lbl_title->setText(i18n::tr(QStringLiteral("store.title")));
    scroll->setAccessibleName(i18n::tr(QStringLiteral("sidebar.store")));
    lbl_subtitle->setText(i18n::tr(QStringLiteral("store.subtitle")));
    lbl_featured->setText(i18n::tr(QStringLiteral("store.featured")));
    lbl_installing->setText(i18n::tr(QStringLiteral("store.installing")));
    btn_refresh->setAccessibleName(i18n::tr(QStringLiteral("a11y.store.refresh")));
    grid_widget->setAccessibleName(i18n::tr(QStringLiteral("a11y.store.products")));
    progress->setAccessibleName(i18n::tr(QStringLiteral("a11y.store.progress")));
    filter->retranslate();
    hero->retranslate();
    empty_state->retranslate();
    // Must come before the rendering: the still_shows check compares product and installed state
    // but not language, so cards with the old texts would pass it and stay.
    _cards->forget(); // the cards hold translated texts
    apply_filter(current_filter);
}

void PageStore::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    // Runs at each showing and not just the first, so coming back to the page asks for the
    // catalogue again.
    load_products();
}

void PageStore::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // No layout moves the overlay, so it has to follow the page's size here, also during an
    // installation. The cards are handled apart from it, through _reflow_soon, whose callback is
    // _reflow.
    overlay->setGeometry(rect());
    _reflow_soon->request();
}
