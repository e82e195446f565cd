#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QGridLayout;
class QScrollArea;
class QWidget;

// Lays out many entries of one size in a grid inside a scroll area and builds the widget of an entry
// only when its row comes within half a screen of the visible part. The other cells hold empty places
// of the entry's size, so the grid has its full height (and the scroll bar its full range) from the
// start, and what is on screen costs what is visible, not what exists. Widgets once built are kept by
// key: a new fill (another filter, another column count, the same list again) moves the entries it
// still shows instead of building them anew.
//
// Keyboard focus walks the entries in grid order: an entry's neighbours are built when it gets the
// focus, so Tab and Shift+Tab reach every entry.
class LazyGrid : public QObject {
    Q_OBJECT

public:
    struct Entries {
        int count = 0;
        std::function<QString(int)> key;    // the identity of entry i, for keeping its widget
        std::function<QWidget *(int)> make; // builds the widget of entry i, a child of the grid's widget
        // Whether a kept widget still shows entry i as it is now; none: always.
        std::function<bool(QWidget *, int)> still_shows;
    };

    // `cell`: the entries' minimum width and fixed height.
    LazyGrid(QScrollArea *scroll, QGridLayout *grid, QSize cell, QObject *parent = nullptr);
    ~LazyGrid() override;

    // Takes the entries of the previous fill out of the grid and places `entries` row by row in
    // `columns` columns from row 0; the grid's other items are the caller's. Returns the number of
    // rows used.
    int fill(Entries entries, int columns);
    // The same entries in another number of columns.
    int reflow(int columns);

    // Builds the widgets of the entries within half a screen of the visible part; scrolling, resizing
    // and a layout pass call it too.
    void build_near_sight();
    // The widget of entry `index`, built now if it was not.
    QWidget *build(int index);
    // Deletes every widget kept, shown or not (their texts are outdated); the next fill builds anew.
    void forget();

    int count() const { return _entries.count; }
    int columns() const { return _columns; }
    int cell_height() const { return _cell.height(); }
    void set_cell(QSize cell) { _cell = cell; }
    // The widget of entry `index`, or null when it is not built.
    QWidget *widget_at(int index) const;
    // The entry whose widget is or holds `widget`; -1 if none.
    int index_of(const QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _place(int index, QWidget *widget);
    void _release_placed();
    void _chain_focus();
    void _on_focus(QWidget *now);

    QScrollArea *_scroll;
    QGridLayout *_grid;
    QSize _cell;
    Entries _entries;
    int _columns = 1;
    // One slot per entry: its widget when built and placed, else null (its cell holds a placeholder).
    std::vector<QWidget *> _placed;
    // Widgets built in an earlier fill and not placed now, by key; hidden.
    QHash<QString, QPointer<QWidget>> _kept;
    QTimer _after_layout; // runs build_near_sight once a layout pass has moved the grid
};
