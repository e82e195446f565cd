/*
 * Breaks text with QTextLayout and hands whatever is left at the last permitted line to
 * QFontMetrics for eliding.
 */
#include "ui/text_lines.h"

#include <QFont>
#include <QFontMetrics>
#include <QTextLayout>

namespace text_lines {

QStringList wrapped(const QString &text, const QFont &font, int width, int max_lines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0 || max_lines <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With max_lines 3, this is reached once two lines are stored: the third takes all the
        // remaining text, which elidedText() shortens only when it is wider than width.
        if (lines.size() == max_lines - 1) {
            QString rest = text.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines << QFontMetrics(font).elidedText(rest.trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace text_lines
