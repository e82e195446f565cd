#pragma once

#include "core/system_sampler.h"
#include "ui/page.h"

#include <QString>

#include <deque>
#include <memory>

class FrameCoalescer;
class InfoCard;
class ModernIcon;
class QFrame;
class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

// The page the main window opens on: a greeting and today's date, the machine's memory and processor
// load, how many deployed services run, an overall status pill and a live feed of the latest output
// of the services. The figures are read every 2 seconds, visible or not.
class PageHome : public Page {
    Q_OBJECT

public:
    // Reads the figures from `stats`, or from the operating system when none is given.
    explicit PageHome(std::unique_ptr<SystemStatsSource> stats = nullptr, QWidget *parent = nullptr);
    ~PageHome() override;

    static constexpr int refresh_interval_ms = 2000;
    // Output is gathered and the feed redrawn at most once a frame, with only the newest rows.
    static constexpr int feed_max_rows = 8;

    void setup_ui();
    void refresh_stats();
    void update_greeting();
    void retranslate_ui() override;

    QWidget *container = nullptr;
    QVBoxLayout *main_layout = nullptr;
    QLabel *lbl_title = nullptr;
    QLabel *lbl_date = nullptr;
    QFrame *pill_frame = nullptr;
    ModernIcon *sys_icon = nullptr;
    QLabel *sys_lbl = nullptr;
    InfoCard *card_ram = nullptr;
    InfoCard *card_cpu = nullptr;
    InfoCard *card_apps = nullptr;
    QFrame *feed_frame = nullptr;
    QVBoxLayout *feed_layout = nullptr;
    QTimer *timer = nullptr;

public slots:
    // One piece of a service's output (or a runner message) for the feed.
    void on_log_received(const QString &path, const QString &line);

private:
    struct FeedEntry {
        qint64 at_ms = 0; // arrival, milliseconds since the epoch
        QString source;
        QString text;
    };

    void _build_header();
    void _build_cards();
    void _build_feed();
    void _flush_feed();
    QFrame *_build_row(const FeedEntry &entry);
    void _new_container();

    std::unique_ptr<SystemStatsSource> _stats;
    QScrollArea *_scroll = nullptr;
    std::deque<FeedEntry> _pending; // arrived since the last redraw, oldest first, at most feed_max_rows
    FrameCoalescer *_feed_frame = nullptr;
    QString _last_path; // the source name of the last path, kept: output comes in long runs
    QString _last_source;
};
