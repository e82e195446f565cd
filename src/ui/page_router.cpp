/*
 * Pages live in one hash and unused factories in another; page() moves a route from the second to
 * the first when it is first asked for. navigate() goes through page(), so showing a route may
 * build it.
 */
#include "ui/page_router.h"

#include <QResizeEvent>

#include <utility>

PageRouter::PageRouter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("router"));
}

void PageRouter::register_page(const QString &key, QWidget *widget)
{
    // Clearing current_key lets navigate() show the replacement instead of returning early.
    // deleteLater() keeps the old widget alive until control is back in the event loop.
    if (QWidget *previous = pages.value(key); previous && previous != widget) {
        previous->hide();
        previous->deleteLater();
        if (current_key == key)
            current_key.clear();
    }
    _factories.remove(key);
    widget->setParent(this);
    widget->hide();
    pages.insert(key, widget);
}

void PageRouter::register_factory(const QString &key, std::function<QWidget *()> make)
{
    _factories.insert(key, std::move(make));
}

QWidget *PageRouter::page(const QString &key)
{
    if (QWidget *built = pages.value(key))
        return built;
    // take() removes the factory before it runs, so a nested request for the same key gets nullptr
    // instead of a second page.
    const std::function<QWidget *()> make = _factories.take(key);
    if (!make)
        return nullptr;
    QWidget *built = make();
    // The factory may have registered the page itself (through its owner); register it if not.
    if (pages.value(key) != built)
        register_page(key, built);
    return built;
}

void PageRouter::navigate(const QString &key)
{
    if (key == current_key)
        return;
    QWidget *page = this->page(key);
    if (!page)
        return;
    page->resize(size());
    page->move(0, 0);
    page->show();
    page->raise();
    if (QWidget *previous = pages.value(current_key))
        previous->hide();
    current_key = key;
}

void PageRouter::resizeEvent(QResizeEvent *event)
{
    for (QWidget *page : std::as_const(pages))
        page->resize(event->size());
    QWidget::resizeEvent(event);
}
