#pragma once

#include "ui/theme.h"

#include <QString>
#include <QWidget>

#include <memory>

class QPainter;
class QRectF;
class QSvgRenderer;

// One pictogram of Icons, drawn from a small SVG document built around its path data. Recolouring
// rebuilds the document, so the icon is drawn from vectors at any size and in any colour.
class ModernIcon : public QWidget {
    Q_OBJECT

public:
    explicit ModernIcon(const QString &path_d, const QString &color = Theme::TEXT, int size = 24,
                        bool filled = false, QWidget *parent = nullptr);
    ~ModernIcon() override;

    // Rebuilds the document from the current fields, replaces the renderer and repaints.
    void update_renderer();
    void set_color(const QString &color);

    // Draws an outline icon (or the 512-grid gear) into `target` of `painter`, for widgets that paint
    // their icons themselves.
    static void paint(QPainter *painter, const QRectF &target, const QString &path_d, const QString &color);

    QString path_d;         // the path data being drawn; callers may replace it, then call update_renderer
    QString color;          // "#rrggbb", a colour name or rgba(r, g, b, a) with a from 0 to 1
    int size = 24;          // edge length in pixels (QWidget::size() gives the same as a QSize)
    bool filled = false;    // what the caller asked for
    bool is_filled = false; // what is drawn: always filled for the 512-grid gear
    QString view_box;
    QString svg_xml;
    std::unique_ptr<QSvgRenderer> renderer;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _drawable = false; // false when the colour is not one the renderer can draw
};
