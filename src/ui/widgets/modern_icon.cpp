#include "ui/widgets/modern_icon.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

struct SvgPaint {
    QString colour;  // what goes into the document
    QString opacity; // empty when the colour is opaque
    bool understood = false;
};

// The SVG renderer reads hex colours, colour names and rgb(...), but not the rgba(r, g, b, a) form the
// callers use for faint icons: that one becomes an rgb colour plus an opacity attribute.
SvgPaint svg_paint(const QString &colour)
{
    static const QRegularExpression rgba(QStringLiteral(
        R"(^\s*rgba\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d*\.?\d+)\s*\)\s*$)"));
    static const QRegularExpression rgb(
        QStringLiteral(R"(^\s*rgb\(\s*\d{1,3}%?\s*,\s*\d{1,3}%?\s*,\s*\d{1,3}%?\s*\)\s*$)"));
    if (const auto match = rgba.match(colour); match.hasMatch()) {
        const int r = match.captured(1).toInt();
        const int g = match.captured(2).toInt();
        const int b = match.captured(3).toInt();
        const double a = match.captured(4).toDouble();
        if (r > 255 || g > 255 || b > 255 || a > 1.0)
            return {colour, {}, false};
        return {QColor(r, g, b).name(), QString::number(a), true};
    }
    return {colour, {}, QColor::isValidColor(colour.trimmed()) || rgb.match(colour).hasMatch()};
}

} // namespace

ModernIcon::ModernIcon(const QString &path_d_, const QString &color_, int size_, bool filled_,
                       QWidget *parent)
    : QWidget(parent), path_d(path_d_), color(color_), size(size_), filled(filled_)
{
    setFixedSize(size, size);
    is_filled = filled;
    view_box = QStringLiteral("0 0 24 24");
    if (path_d.startsWith(QLatin1String("M464"))) {
        is_filled = true;
        view_box = QStringLiteral("0 0 512 512");
    }
    update_renderer();
}

ModernIcon::~ModernIcon() = default;

namespace {

// The icon's SVG document; `drawable` tells whether the renderer can draw the colour.
QString icon_document(const QString &path_d, const QString &color, bool is_filled, const QString &view_box,
                      bool *drawable)
{
    const SvgPaint paint = svg_paint(color);
    const QString colour = paint.colour.toHtmlEscaped();
    QString attributes;
    if (is_filled) {
        attributes = QStringLiteral("viewBox=\"%1\" fill=\"%2\" stroke=\"none\" fill-rule=\"evenodd\"")
                         .arg(view_box.toHtmlEscaped(), colour);
        if (!paint.opacity.isEmpty())
            attributes += QStringLiteral(" fill-opacity=\"%1\"").arg(paint.opacity);
    } else {
        attributes = QStringLiteral("viewBox=\"%1\" fill=\"none\" stroke=\"%2\" stroke-width=\"1.5\" "
                                    "stroke-linecap=\"round\" stroke-linejoin=\"round\"")
                         .arg(view_box.toHtmlEscaped(), colour);
        if (!paint.opacity.isEmpty())
            attributes += QStringLiteral(" stroke-opacity=\"%1\"").arg(paint.opacity);
    }
    *drawable = paint.understood;
    return QStringLiteral("<svg %1><path d=\"%2\"/></svg>").arg(attributes, path_d.toHtmlEscaped());
}

} // namespace

void ModernIcon::update_renderer()
{
    bool understood = false;
    svg_xml = icon_document(path_d, color, is_filled, view_box, &understood);

    // The new renderer exists before the old one goes, so a rebuild never reuses the old object.
    auto fresh = std::make_unique<QSvgRenderer>(svg_xml.toUtf8());
    renderer = std::move(fresh);
    _drawable = understood && renderer->isValid();
    update();
}

void ModernIcon::paint(QPainter *painter, const QRectF &target, const QString &path_d, const QString &color)
{
    // One renderer per icon and colour, kept for the program's life: cards that paint their icon
    // themselves share it instead of each parsing a document of its own.
    static QHash<QString, QSvgRenderer *> renderers;
    QSvgRenderer *&renderer = renderers[color + QLatin1Char('|') + path_d];
    if (!renderer) {
        const bool grid_512 = path_d.startsWith(QLatin1String("M464"));
        bool understood = false;
        const QString document = icon_document(
            path_d, color, grid_512, grid_512 ? QStringLiteral("0 0 512 512") : QStringLiteral("0 0 24 24"),
            &understood);
        renderer = new QSvgRenderer(understood ? document.toUtf8() : QByteArray());
    }
    if (!renderer->isValid())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    renderer->render(painter, target);
    painter->restore();
}

void ModernIcon::set_color(const QString &color_)
{
    color = color_;
    update_renderer();
}

void ModernIcon::paintEvent(QPaintEvent *)
{
    if (!_drawable)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, QRectF(0, 0, width(), height()));
}
