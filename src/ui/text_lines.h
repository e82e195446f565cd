#pragma once

#include <QString>
#include <QStringList>

class QFont;

// Text laid out by hand for widgets that draw their own texts.
namespace text_lines {

// `text` word-wrapped into lines at most `width` pixels wide in `font`, at most `max_lines` of them;
// when the text needs more, the last line ends in "…".
QStringList wrapped(const QString &text, const QFont &font, int width, int max_lines);

} // namespace text_lines
