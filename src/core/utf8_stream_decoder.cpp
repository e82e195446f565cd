#include "core/utf8_stream_decoder.h"

namespace {

struct Lead {
    int length = 0;        // 0: not a lead byte
    unsigned char low = 0; // the range allowed for the second byte
    unsigned char high = 0;
};

// The length of the sequence that `byte` starts and the range of its second byte (RFC 3629),
// which rules out overlong forms, surrogates and values past U+10FFFF.
Lead lead_of(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2, 0x80, 0xBF};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3, 0x80, 0xBF};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4, 0x80, 0xBF};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    return {};
}

} // namespace

QString Utf8StreamDecoder::decode(const QByteArray &bytes)
{
    const QByteArray data = _pending.isEmpty() ? bytes : _pending + bytes;
    _pending.clear();

    // data[kept, i) is clean and not yet copied; `clean` is only built once a byte is dropped.
    QByteArray clean;
    qsizetype kept = 0;
    qsizetype end = data.size();
    qsizetype i = 0;
    while (i < end) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        const Lead lead = lead_of(byte);
        int good = lead.length == 0 ? 0 : 1; // bytes of the sequence that fit
        while (good > 0 && good < lead.length && i + good < end) {
            const auto next = static_cast<unsigned char>(data[i + good]);
            const bool fits =
                good == 1 ? next >= lead.low && next <= lead.high : next >= 0x80 && next <= 0xBF;
            if (!fits)
                break;
            ++good;
        }
        if (good == lead.length && good > 0) {
            i += good;
        } else if (good > 0 && i + good == end) {
            _pending = data.mid(i); // a character cut by the end of this read
            end = i;
        } else {
            clean.append(data.constData() + kept, i - kept); // drop the lead; the rest is looked at anew
            ++i;
            kept = i;
        }
    }
    if (kept == 0 && clean.isEmpty())
        return QString::fromUtf8(data.constData(), end);
    clean.append(data.constData() + kept, end - kept);
    return QString::fromUtf8(clean);
}
