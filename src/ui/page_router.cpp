#include "ui/page_router.h"

#include <QResizeEvent>

PageRouter::PageRouter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("router"));
}

void PageRouter::register_page(const QString &key, QWidget *widget)
{
    if (QWidget *previous = pages.value(key); previous && previous != widget) {
        previous->hide();
        previous->deleteLater();
        if (current_key == key)
            current_key.clear();
    }
    widget->setParent(this);
    widget->hide();
    pages.insert(key, widget);
}

void PageRouter::navigate(const QString &key)
{
    QWidget *page = pages.value(key);
    if (!page || key == current_key)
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
