#pragma once

#include "ui/page.h"

#include <QString>

class QFrame;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class ServiceCard;

// Every deployment of the registry as a card, with whether its service runs. The page rebuilds its
// cards whenever the runner reports a service started or stopped, every 5 seconds, and shortly after
// its own start and stop actions.
class PageServices : public Page {
    Q_OBJECT

public:
    explicit PageServices(QWidget *parent = nullptr);

    // Rebuilds the card list below the header from the registry and the installed applications.
    void refresh();
    // Rebuilds the whole page, header included, in the current language, then refreshes.
    void retranslate_ui() override;
    // Runs the deploy dialog; a deployment made there shows at once.
    void open_deploy();

    QList<ServiceCard *> cards() const;

    static constexpr int refresh_ms = 5000;

    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *content_layout = nullptr;
    QFrame *header = nullptr;
    QPushButton *btn_refresh = nullptr;
    QPushButton *btn_new = nullptr;
    QTimer *timer = nullptr;

signals:
    void console_requested(const QString &path, const QString &name);

private:
    void _build_content();
};
