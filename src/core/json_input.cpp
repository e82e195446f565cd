#include "core/json_input.h"

#include "core/halvex_error.h"

namespace {

struct TooDeep {};

} // namespace

Record JsonInput::parse(const QByteArray &text)
{
    // The parser itself keeps its nesting on the heap; only the value it builds would recurse. The
    // callback sees every container as it opens and stops the parse before it gets deep.
    const Record::parser_callback_t limit_depth = [](int depth, Record::parse_event_t event, Record &) {
        if ((event == Record::parse_event_t::object_start || event == Record::parse_event_t::array_start) &&
            depth >= MAX_DEPTH)
            throw TooDeep{};
        return true;
    };
    try {
        return Record::parse(text.constBegin(), text.constEnd(), limit_depth);
    } catch (const TooDeep &) {
        throw HalvexError(QStringLiteral("the JSON document is nested deeper than %1 levels").arg(MAX_DEPTH));
    }
}

Record JsonInput::parse_or_discarded(const QByteArray &text)
{
    try {
        return parse(text);
    } catch (const std::exception &) {
        return Record(Record::value_t::discarded);
    }
}
