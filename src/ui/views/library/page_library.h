#pragma once

#include "core/records.h"
#include "ui/page.h"

#include <QList>
#include <QPushButton>
#include <QSet>
#include <QString>

class FrameCoalescer;
class LazyGrid;
class LibraryAd;
class QLabel;
class ModernIcon;
class QFileSystemWatcher;
class QGridLayout;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// A view-mode button that remembers its icon, so that it can recolour it.
class ViewButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    ModernIcon *ico_widget = nullptr;
};

// The library: the apps installed under the systems root as cards in a grid or rows in a list, with
// a search field and category buttons. A folder watcher on the systems root keeps it current; from
// each entry the user deploys the app or uninstalls it.
class PageLibrary : public Page {
    Q_OBJECT

public:
    explicit PageLibrary(QWidget *parent = nullptr);

    void setup_ui();
    void refresh();
    // Asks for a refresh; however many requests arrive, at most one refresh runs a frame.
    void request_refresh();
    void set_view_mode(const QString &mode);
    void set_cat(QPushButton *btn, const QString &key);
    ViewButton *view_btn(const QString &icon, bool active);
    QPushButton *cat_btn(const QString &text, bool active);
    void retranslate_ui() override;

    // Refreshes run through request_refresh so far, and whether one is still to run.
    int coalesced_refreshes() const;
    bool refresh_pending() const;

    QString view_mode = QStringLiteral("grid");
    QString current_cat = QStringLiteral("all");
    QFileSystemWatcher *watcher = nullptr;
    QLineEdit *inp_search = nullptr;
    ViewButton *btn_grid = nullptr;
    ViewButton *btn_list = nullptr;
    QList<QPushButton *> cat_group;
    QScrollArea *scroll = nullptr;
    QWidget *container = nullptr;
    QGridLayout *grid = nullptr;

signals:
    // An entry's deploy button was pressed: the deploy dialog opens next with `app_id` preselected.
    void deploy_requested(const QString &app_id);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void open_deploy(const QString &source_name);
    QWidget *_build_header();
    QWidget *_build_categories();
    void _watch(const QString &root, const QList<InstalledApp> &apps);
    void _show_error(const QString &message);
    void _set_texts();
    void _show_entries(); // the apps read last, narrowed by the search and the category
    void _place_ad(int row);
    void _reflow(); // to the column count of the current width

    QVBoxLayout *_layout;
    FrameCoalescer *_refresh_soon;  // reads the systems root again
    FrameCoalescer *_refilter_soon; // narrows the apps already read
    FrameCoalescer *_reflow_soon;   // follows a width change
    int _reflows = 0;
    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    LazyGrid *_entries = nullptr; // builds cards and rows near sight, keeps them across fills
    LibraryAd *_ad = nullptr;
    QLabel *_no_data = nullptr;
    QList<InstalledApp> _apps; // as read last
    QList<InstalledApp> _kept; // listed now, in order
    QSet<QString> _deployed;   // folders with a deployment
    QString _last_error;       // the error toast is not repeated for every keystroke
};
