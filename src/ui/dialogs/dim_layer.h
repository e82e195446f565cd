#pragma once

#include <QFrame>
#include <QImage>

// The darkening of a drawer over its window. It darkens only what that window paints, so the window's
// transparent margin and rounded corners stay clear. Where the window system shows no translucency it
// paints the window's picture itself, darkened and opaque.
class DimLayer : public QFrame {
public:
    explicit DimLayer(QWidget *parent = nullptr);

    // `below`: what the window below shows under this layer, at this layer's size (none: the whole
    // layer is darkened). `opaque`: draw that picture darkened in place of a translucent shade.
    void set_backdrop(const QImage &below, bool opaque);

    static constexpr int dim_alpha = 160; // of 255

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _picture;
    bool _opaque = false;
};
