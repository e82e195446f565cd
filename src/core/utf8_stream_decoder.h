#pragma once

#include <QByteArray>
#include <QString>

// Decodes one byte stream (a child's standard output, say) as UTF-8, read by read. A character split
// across two reads is held back until its last byte arrives; bytes that cannot be part of any
// character (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF, a sequence
// cut short by another byte) are dropped. Everything else, NUL included, comes through unchanged.
class Utf8StreamDecoder {
public:
    QString decode(const QByteArray &bytes);

private:
    QByteArray _pending; // the start of a character whose remaining bytes have not arrived yet
};
