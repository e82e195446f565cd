#pragma once

#include "core/store_client.h"
#include "ui/page.h"

#include <QSet>
#include <QString>

class CategoryFilter;
class EmptyState;
class FrameCoalescer;
class Installer;
class LazyGrid;
class QFrame;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class StoreHero;

// The store: the portal's catalogue as a grid of cards under a banner, narrowed by category. A click
// on a card's button installs the product, with a full-page overlay and a progress bar meanwhile.
class PageStore : public Page {
    Q_OBJECT

public:
    explicit PageStore(QWidget *parent = nullptr);

    void load_products();
    void on_products_loaded(bool success, const ProductList &products);
    void apply_filter(const QString &key);
    void render_grid();
    void start_install(const ProductRecord &product);
    void update_progress(int val);
    void finish_install(bool success, const QString &msg);
    void retranslate_ui() override;

    static constexpr int overlay_linger_ms = 600;

    StoreClient *client;
    Installer *installer;
    ProductList all_products;
    bool _loading = false; // a catalogue request is on its way: another one would only repeat it
    QString current_filter = QStringLiteral("all");

    QLabel *lbl_title = nullptr;
    QLabel *lbl_subtitle = nullptr;
    CategoryFilter *filter = nullptr;
    QPushButton *btn_refresh = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *container = nullptr;
    StoreHero *hero = nullptr;
    QLabel *lbl_featured = nullptr;
    EmptyState *empty_state = nullptr;
    QWidget *grid_widget = nullptr;
    QGridLayout *grid = nullptr;
    QFrame *overlay = nullptr;
    QLabel *lbl_installing = nullptr;
    QProgressBar *progress = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFrame *_build_header();
    void _build_overlay();
    // The folders under the systems root, read once for every card of a render.
    static QSet<QString> installed_folders();
    bool _is_installed(const ProductRecord &product) const;
    void _reflow(); // to the column count of the current width

    FrameCoalescer *_reflow_soon; // resizes re-flow at most once a frame
    LazyGrid *_cards = nullptr;   // builds the cards near sight, keeps them across renders
    ProductList _shown;           // the products of the grid, in grid order
    QSet<QString> _installed;
    bool _installing = false;
};
