/*
 * Queues the action for the event loop and tells a quit from the timeout by the exit code.
 */
#include "quit_probe.h"

#include <QCoreApplication>
#include <QTimer>

bool quits_during(const std::function<void()> &action)
{
    constexpr int gave_up = 99;
    // Queued, because the action must run after exec() has started the loop.
    QTimer::singleShot(0, QCoreApplication::instance(), action);
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(gave_up); });
    fallback.start(1500);
    return QCoreApplication::exec() != gave_up;
}
