#pragma once

#include <QSize>
#include <QString>

class QScrollArea;
class QWidget;

// Whether a page fits the window: its place at the window's smallest and what of it lies outside
// the part of a scroll area in sight.

// A page's share of the main window at its minimum size, 1100 x 750: less the window's margins of
// 10 px, the sidebar (280 px wide) and the title bar (40 px high).
inline constexpr QSize page_at_minimum(1100 - 2 * 10 - 280, 750 - 2 * 10 - 40);

// Whether the scroll area has sized its widget to the layout in force: as wide as its view, or as its
// widget's minimum when that is wider.
bool sized_to_content(const QScrollArea *scroll);

// Where `widget` falls outside the scroll area's visible width; empty when it is inside.
QString outside(const QScrollArea *scroll, const QWidget *widget);
