#include "ui/lazy_grid.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

namespace {

// The place of an entry whose widget is not built: as wide and high as the entry, and not empty, so
// that the grid spaces it as it spaces a widget (an empty item gets no spacing).
class Placeholder : public QSpacerItem {
public:
    explicit Placeholder(QSize cell)
        : QSpacerItem(cell.width(), cell.height(), QSizePolicy::MinimumExpanding, QSizePolicy::Fixed)
    {
    }
    bool isEmpty() const override { return false; }
};

// The widgets inside `entry` that Tab stops at, in the order of the focus chain.
QList<QWidget *> tab_stops(QWidget *entry)
{
    QList<QWidget *> stops;
    if (entry->focusPolicy() & Qt::TabFocus)
        stops << entry;
    for (QWidget *next = entry->nextInFocusChain(); next != entry && entry->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if (next->focusPolicy() & Qt::TabFocus)
            stops << next;
    }
    return stops;
}

} // namespace

LazyGrid::LazyGrid(QScrollArea *scroll, QGridLayout *grid, QSize cell, QObject *parent)
    : QObject(parent), _scroll(scroll), _grid(grid), _cell(cell)
{
    _after_layout.setSingleShot(true);
    _after_layout.setInterval(0);
    connect(&_after_layout, &QTimer::timeout, this, &LazyGrid::build_near_sight);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyGrid::build_near_sight);
    _scroll->viewport()->installEventFilter(this);
    if (QWidget *owner = _grid->parentWidget())
        owner->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _on_focus(now); });
}

LazyGrid::~LazyGrid()
{
    // The widgets belong to the grid's widget and go with it.
    for (const QPointer<QWidget> &kept : std::as_const(_kept)) {
        if (kept)
            kept->deleteLater();
    }
}

int LazyGrid::fill(Entries entries, int columns)
{
    _release_placed();
    _entries = std::move(entries);
    return reflow(columns);
}

int LazyGrid::reflow(int columns)
{
    _release_placed();
    _columns = std::max(1, columns);
    _placed.assign(static_cast<size_t>(std::max(0, _entries.count)), nullptr);
    for (int i = 0; i < _entries.count; ++i)
        _grid->addItem(new Placeholder(_cell), i / _columns, i % _columns);

    // The entry that holds the focus is placed whatever its row; the others near sight.
    QWidget *focused = QApplication::focusWidget();
    QString focused_key;
    for (auto it = _kept.cbegin(); it != _kept.cend(); ++it) {
        if (focused && it.value() && (it.value() == focused || it.value()->isAncestorOf(focused)))
            focused_key = it.key();
    }
    if (!focused_key.isEmpty()) {
        for (int i = 0; i < _entries.count; ++i) {
            if (_entries.key(i) == focused_key) {
                build(i);
                break;
            }
        }
    }
    build_near_sight();

    // What is not placed now waits hidden; what is no longer listed goes.
    QSet<QString> listed;
    if (!_kept.isEmpty()) {
        for (int i = 0; i < _entries.count; ++i)
            listed.insert(_entries.key(i));
    }
    for (auto it = _kept.begin(); it != _kept.end();) {
        QWidget *widget = it.value();
        if (!widget) {
            it = _kept.erase(it);
            continue;
        }
        if (focused && (widget == focused || widget->isAncestorOf(focused)))
            focused->clearFocus(); // hiding it would pass the focus on and scroll to it
        widget->hide();
        if (!listed.contains(it.key())) {
            widget->deleteLater();
            it = _kept.erase(it);
        } else {
            ++it;
        }
    }
    _after_layout.start(); // once laid out, the rows in sight are known exactly
    return (_entries.count + _columns - 1) / _columns;
}

void LazyGrid::_release_placed()
{
    // Every placed widget leaves the grid and is kept by key (one of two entries with the same key
    // goes); the placeholders go; the caller's items stay.
    for (QWidget *widget : _placed) {
        if (!widget)
            continue;
        _grid->removeWidget(widget);
        const QString key = widget->property("lazy_grid_key").toString();
        if (_kept.contains(key) && _kept.value(key) != widget) {
            widget->hide();
            widget->deleteLater();
        } else {
            _kept.insert(key, widget);
        }
    }
    _placed.clear();
    for (int i = _grid->count() - 1; i >= 0; --i) {
        if (dynamic_cast<Placeholder *>(_grid->itemAt(i)))
            delete _grid->takeAt(i);
    }
}

QWidget *LazyGrid::widget_at(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= _placed.size())
        return nullptr;
    return _placed[static_cast<size_t>(index)];
}

int LazyGrid::index_of(const QWidget *widget) const
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (at == _grid->parentWidget())
            break;
        const QVariant index = at->property("lazy_grid_index");
        if (index.isValid() && widget_at(index.toInt()) == at)
            return index.toInt();
    }
    return -1;
}

QWidget *LazyGrid::build(int index)
{
    if (index < 0 || index >= _entries.count)
        return nullptr;
    if (QWidget *placed = _placed[static_cast<size_t>(index)])
        return placed;
    const QString key = _entries.key(index);
    QWidget *widget = _kept.take(key);
    if (widget && _entries.still_shows && !_entries.still_shows(widget, index)) {
        widget->hide();
        widget->deleteLater();
        widget = nullptr;
    }
    if (!widget) {
        widget = _entries.make(index);
        widget->setProperty("lazy_grid_key", key);
    }
    _place(index, widget);
    return widget;
}

void LazyGrid::_place(int index, QWidget *widget)
{
    const int row = index / _columns;
    const int column = index % _columns;
    if (QLayoutItem *item = _grid->itemAtPosition(row, column); dynamic_cast<Placeholder *>(item))
        delete _grid->takeAt(_grid->indexOf(item));
    _grid->addWidget(widget, row, column);
    widget->setProperty("lazy_grid_index", index);
    _placed[static_cast<size_t>(index)] = widget;
    if (widget->isHidden())
        widget->show();

    // Tab order follows the grid: after the nearest placed entry before it, before the nearest after.
    QWidget *before = nullptr;
    for (int i = index - 1; i >= 0 && !before; --i)
        before = _placed[static_cast<size_t>(i)];
    QWidget *after = nullptr;
    for (size_t i = static_cast<size_t>(index) + 1; i < _placed.size() && !after; ++i)
        after = _placed[i];
    const QList<QWidget *> stops = tab_stops(widget);
    if (stops.isEmpty())
        return;
    QWidget *previous = nullptr;
    if (before) {
        const QList<QWidget *> before_stops = tab_stops(before);
        if (!before_stops.isEmpty())
            previous = before_stops.last();
    }
    for (QWidget *stop : stops) {
        if (previous)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    if (after) {
        const QList<QWidget *> after_stops = tab_stops(after);
        for (QWidget *stop : after_stops) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

void LazyGrid::build_near_sight()
{
    if (_entries.count <= 0 || _placed.empty())
        return;
    QWidget *owner = _grid->parentWidget();
    QWidget *content = _scroll->widget();
    if (!owner || !content)
        return;
    // Before the page is first shown its view has no size yet: the window's height bounds it.
    const QWidget *view = _scroll->viewport();
    const int view_height =
        view->isVisible() ? view->height() : std::max(view->height(), _scroll->window()->height());
    const int top =
        (owner == content ? 0 : owner->mapTo(content, QPoint(0, 0)).y()) + _grid->contentsMargins().top();
    const int scrolled = _scroll->verticalScrollBar()->value();
    const int spacing = std::max(0, _grid->verticalSpacing());
    const int pitch = std::max(1, _cell.height() + spacing);
    const int rows = (_entries.count + _columns - 1) / _columns;
    // Half a screen above and below: scrolling builds what comes into sight before it is drawn, so
    // the margin only spreads the work; a wider one makes every fill cost more.
    const int margin = view_height / 2;
    const int first_row = std::clamp((scrolled - margin - top) / pitch, 0, rows - 1);
    const int last_row = std::clamp((scrolled + view_height + margin - top) / pitch, 0, rows - 1);
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = 0; column < _columns; ++column)
            build(row * _columns + column);
    }
}

void LazyGrid::forget()
{
    QWidget *focused = QApplication::focusWidget();
    const auto drop = [focused](QWidget *widget) {
        if (focused && (widget == focused || widget->isAncestorOf(focused)))
            focused->clearFocus();
        widget->hide();
        widget->deleteLater();
    };
    for (size_t i = 0; i < _placed.size(); ++i) {
        if (QWidget *widget = _placed[i]) {
            const int index = static_cast<int>(i);
            _grid->removeWidget(widget);
            _grid->addItem(new Placeholder(_cell), index / _columns, index % _columns);
            drop(widget);
            _placed[i] = nullptr;
        }
    }
    for (const QPointer<QWidget> &kept : std::as_const(_kept)) {
        if (kept)
            drop(kept);
    }
    _kept.clear();
}

bool LazyGrid::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        _after_layout.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LazyGrid::_on_focus(QWidget *now)
{
    if (!now || _placed.empty())
        return;
    const int index = index_of(now);
    if (index < 0)
        return;
    // The neighbours are there for the next Tab or Shift+Tab.
    build(index - 1);
    build(index + 1);
}
