#pragma once

#include "core/records.h"

#include <QFrame>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// One deployment on the services page: a status dot, the display name and port, and the actions the
// running state allows. The state is read once, when the card is built; the page replaces the card
// when the runner reports a change.
class ServiceCard : public QFrame {
    Q_OBJECT

public:
    using Rebuild = std::function<void()>;
    using ConsoleRequest = std::function<void(const QString &path, const QString &name)>;

    // `record` carries the display name in `name`.
    ServiceCard(const DeploymentRecord &record, Rebuild rebuild, ConsoleRequest console_request,
                QWidget *parent = nullptr);

    void start_app();
    void stop_app();
    void open_settings();
    void delete_app();
    void open_browser();
    // Shows the runner's last sample of what the running service uses (empty before the first one).
    // The page calls it at each of its refreshes and each new sample, once the card is in the page:
    // filled earlier, the card would be styled before the page's style reaches it.
    void update_usage();

    QString path() const { return _path; }
    QString port() const { return _port; }
    QString display_name() const { return _name; }
    bool running() const { return _running; }

    // The looks of every card, set once on the widget that holds them: one style sheet for all cards
    // costs a fraction of one per card and button.
    static QString style_sheet();

    // What a card shows, as text: equal keys give cards that look and act the same.
    static QString snapshot_key(const DeploymentRecord &record, bool running);
    // As it was when the card was built: what the card shows may have changed since (the named address).
    QString snapshot_key() const { return _snapshot; }

    static constexpr int start_refresh_ms = 1000;
    static constexpr int stop_refresh_ms = 1500;

private:
    // The steps of the constructor: the name, the address and the usage; the buttons the state allows.
    QVBoxLayout *_build_info();
    QHBoxLayout *_build_actions();
    QPushButton *_icon_button(const QString &object_name, const QString &icon, const QString &colour,
                              const QString &tooltip, const QString &a11y_key);
    QPushButton *_text_button(const QString &object_name, const QString &text, const QString &a11y_key);
    QString _a11y(const QString &key) const; // the key's text with {name} and {port} filled in

    DeploymentRecord _record;
    QString _path;
    QString _port;
    QString _name;
    bool _running = false;
    QString _snapshot;
    QLabel *_usage = nullptr; // running cards only
    Rebuild _rebuild;
    ConsoleRequest _console_request;
};
