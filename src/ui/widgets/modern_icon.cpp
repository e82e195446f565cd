#include "ui/widgets/modern_icon.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <optional>

namespace {

struct SvgPaint {
    QString colour;  // what goes into the document
    QString opacity; // empty when the colour is opaque
    bool understood = false;
};

// The comma-separated arguments of `text` when it is the CSS function `name` ("rgba(1, 2, 3, 0.5)"),
// each trimmed; spaces may stand around the whole and around each argument, not between the name and
// its parenthesis. Nothing when `text` is not that function.
std::optional<QList<QStringView>> css_arguments(QStringView text, QLatin1StringView name)
{
    text = text.trimmed();
    if (!text.startsWith(name) || !text.endsWith(QLatin1Char(')')))
        return std::nullopt;
    text = text.sliced(name.size());
    if (!text.startsWith(QLatin1Char('(')))
        return std::nullopt;
    QList<QStringView> arguments = text.sliced(1, text.size() - 2).split(QLatin1Char(','));
    for (QStringView &argument : arguments)
        argument = argument.trimmed();
    return arguments;
}

bool ascii_digits(QStringView text, qsizetype least, qsizetype most)
{
    if (text.size() < least || text.size() > most)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// A decimal number without sign or exponent: "1", "0.15", ".5".
bool plain_decimal(QStringView text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return ascii_digits(text, 1, text.size());
    return ascii_digits(text.first(dot), 0, dot) && ascii_digits(text.sliced(dot + 1), 1, text.size());
}

// The SVG renderer reads hex colours, colour names and rgb(...), but not the rgba(r, g, b, a) form the
// callers use for faint icons: that one becomes an rgb colour plus an opacity attribute. (Read by
// hand: a regular expression here brought in the pattern compiler, half a MiB, for four numbers.)
SvgPaint svg_paint(const QString &colour)
{
    if (const auto rgba = css_arguments(colour, QLatin1StringView("rgba")); rgba && rgba->size() == 4) {
        const QList<QStringView> &parts = *rgba;
        if (ascii_digits(parts[0], 1, 3) && ascii_digits(parts[1], 1, 3) && ascii_digits(parts[2], 1, 3) &&
            plain_decimal(parts[3])) {
            const int r = parts[0].toInt();
            const int g = parts[1].toInt();
            const int b = parts[2].toInt();
            const double a = parts[3].toDouble();
            if (r > 255 || g > 255 || b > 255 || a > 1.0)
                return {colour, {}, false};
            return {QColor(r, g, b).name(), QString::number(a), true};
        }
    }
    const auto channel = [](QStringView part) {
        return ascii_digits(part.endsWith(QLatin1Char('%')) ? part.chopped(1) : part, 1, 3);
    };
    const auto rgb = css_arguments(colour, QLatin1StringView("rgb"));
    const bool rgb_form = rgb && rgb->size() == 3 && std::all_of(rgb->begin(), rgb->end(), channel);
    return {colour, {}, QColor::isValidColor(colour.trimmed()) || rgb_form};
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
