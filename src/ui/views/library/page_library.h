#pragma once

#include "core/records.h"
#include "ui/page.h"

#include <QList>
#include <QPushButton>
#include <QString>

class FrameCoalescer;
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

    // Refreshes run through request_refresh so far.
    int coalesced_refreshes() const;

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

    QVBoxLayout *_layout;
    FrameCoalescer *_refresh_soon;
    QString _last_error; // the error toast is not repeated for every keystroke
};
