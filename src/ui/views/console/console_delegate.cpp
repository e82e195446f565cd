/*
 * Paints and measures console rows straight from the line store instead of through item roles. A
 * row becomes a line number through the model, the number finds the line in the store, and the
 * Finder's hits for that number are filled behind the text. The model and the Finder are borrowed,
 * so both must outlive the painting. The size does not depend on the row asked for, and paint()
 * lays out with the same padding and optional time column that sizeHint() allows for.
 */
#include "ui/views/console/console_delegate.h"

#include "ui/theme.h"
#include "ui/views/console/console_model.h"
#include "ui/views/console/console_rules.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

namespace {

const QColor OUTPUT_COLOUR(QStringLiteral("#d4d4d8"));
const QColor MATCH_COLOUR(QStringLiteral("#713f12"));
const QColor CURRENT_MATCH_COLOUR(QStringLiteral("#ca8a04"));

QColor stream_colour(LogStream stream)
{
    switch (stream) {
    case LogStream::Error:
        return QColor(Theme::ERROR);
    case LogStream::Program:
        return QColor(Theme::TEXT_MUTED);
    case LogStream::Output:
        break;
    }
    return OUTPUT_COLOUR;
}

// What a time takes: "00:00:00.000 ".
constexpr int TIME_CHARS = 13;

} // namespace

ConsoleDelegate::ConsoleDelegate(const ConsoleModel *model, const console_rules::Finder *finder,
                                 QObject *parent)
    : QStyledItemDelegate(parent), _model(model), _finder(finder)
{
}

void ConsoleDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const qint64 number = _model->number_at(index.row());
    // line() indexes the store without a check, so this test has to come first.
    if (!_model->lines().holds(number))
        return;
    const console_rules::ConsoleLine &line = _model->lines().line(number);
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor(Theme::rgba(Theme::ACCENT, 0.35)));
    const QFontMetrics metrics(option.font);
    painter->setFont(option.font);
    // drawText() takes the baseline, not the top. In a row 20 high with a font 16 high and an
    // ascent of 12, the baseline lies 2 + 12 = 14 below the top.
    const int baseline = option.rect.top() + (option.rect.height() - metrics.height()) / 2 + metrics.ascent();
    int x = option.rect.left() + padding;
    if (_times) {
        const QString time = console_rules::format_time(line.time_ms);
        painter->setPen(QColor(Theme::TEXT_MUTED));
        painter->drawText(x, baseline, time);
        x += metrics.horizontalAdvance(time + u' ');
    }
    // The matches behind the text.
    const auto &hits = _finder->hits();
    // Hits are sorted by line, so the row's own hits are one run: a binary search finds its start
    // and the first hit of another line ends it.
    for (auto i = std::size_t(_finder->first_at_or_after(number)); i < hits.size() && hits[i].line == number;
         ++i) {
        const console_rules::Finder::Hit &hit = hits[i];
        const int left = x + metrics.horizontalAdvance(QStringView(line.text).first(hit.start).toString());
        const int width =
            metrics.horizontalAdvance(QStringView(line.text).sliced(hit.start, hit.length).toString());
        const bool current = number == _current_line && hit.start == _current_start;
        painter->fillRect(QRect(left, option.rect.top(), width, option.rect.height()),
                          current ? CURRENT_MATCH_COLOUR : MATCH_COLOUR);
    }
    painter->setPen(stream_colour(line.stream));
    painter->drawText(x, baseline, line.text);
    painter->restore();
}

QSize ConsoleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics metrics(option.font);
    // With a longest line of 80 characters and times shown this is 80 + 13 + 1 = 94 widths of an
    // M, plus the padding on both sides.
    const qsizetype chars = _model->lines().longest() + (_times ? TIME_CHARS : 0) + 1;
    return QSize(int(chars) * metrics.horizontalAdvance(u'M') + 2 * padding, metrics.height() + 4);
}
