#pragma once

#include "core/records.h"

#include <QByteArray>

// JSON that comes from outside the program: answers of the portal, files that came with a package and
// files in the working directory or a deployment folder that anyone can change. Its nesting depth is
// limited before any value is built, so that a document nested tens of thousands of levels deep (which
// is valid JSON) is refused instead of overflowing the stack when the value is later copied.
class JsonInput {
public:
    JsonInput() = delete;

    // Far deeper than any record or language file the program reads, far shallower than what the
    // stack of the user-interface or a worker thread can take.
    static constexpr int MAX_DEPTH = 256;

    // The parsed value. Throws Record::parse_error on a syntax error (its message is the parser's) and
    // HalvexError for a document nested deeper than MAX_DEPTH.
    static Record parse(const QByteArray &text);

    // The parsed value, or a discarded value (is_discarded()) on any failure.
    static Record parse_or_discarded(const QByteArray &text);
};
