/*
 * Turns the raw bytes of one request into the page to show, the value to report and a text for the
 * console. The bytes are decoded as UTF-8 and cut down to the request line, then to its path, and
 * the query's pairs go through percent decoding into a hash that yields the token, user and role.
 * A check that fails returns at once, so the order of the checks decides what the caller gets.
 * Nothing is kept between calls.
 */
#include "core/oauth_request.h"

#include <QHash>
#include <QStringDecoder>
#include <QUrl>
#include <QVariantMap>

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The pairs of a form-encoded query: pairs without "=" or with an empty value are dropped, and of a
// repeated key the first value is kept.
QHash<QString, QString> decode_form(QStringView query)
{
    QHash<QString, QString> values;
    for (const QStringView pair : QStringTokenizer(query, u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        // An empty value is dropped before the duplicate check, so "token=&token=abc" yields
        // "abc".
        if (equals < 0 || equals == pair.size() - 1)
            continue;
        // Keys are compared after decoding: "tok%65n" and "token" are the same key.
        const QString key = percent_decode(pair.left(equals), true);
        if (!values.contains(key))
            values.insert(key, percent_decode(pair.mid(equals + 1), true));
    }
    return values;
}

// The query of a request path: what follows the first "?", up to a "#".
QStringView query_of(QStringView path)
{
    // The "#" is cut off first, so that a "?" behind it does not start a query: "/a#b?token=x" has
    // none.
    const qsizetype hash = path.indexOf(u'#');
    if (hash >= 0)
        path = path.left(hash);
    const qsizetype question = path.indexOf(u'?');
    return question < 0 ? QStringView() : path.mid(question + 1);
}

// QUrl's error text names the offending address, which may hold the token: keep only the reason.
QString url_error(const QUrl &url)
{
    QString reason = url.errorString();
    const qsizetype source = reason.indexOf(QLatin1String("; source was"));
    if (source >= 0)
        reason.truncate(source);
    return QStringLiteral("invalid callback address: ") + reason;
}

OAuthRequestOutcome failure(const QString &description)
{
    OAuthRequestOutcome outcome;
    outcome.answer = OAuthRequestOutcome::Answer::Failure;
    outcome.error = description;
    outcome.result = QString(QStringLiteral("error:") + description);
    return outcome;
}

} // namespace

QString percent_decode(QStringView text, bool plus_as_space)
{
    // An escape stands for a byte, not a character, so bytes are gathered and decoded together at
    // the end: "%C5%9F" becomes C5 9F, the single letter "ş".
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '%' && i + 2 < utf8.size()) {
            const int high = hex_value(utf8[i + 1]);
            const int low = hex_value(utf8[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.append(char(high * 16 + low));
                // With the loop's own step this passes the whole escape, so its result is not
                // decoded again in this pass: "%2541" gives "%41".
                i += 2;
                continue;
            }
        }
        // A "+" written as "%2B" was appended above and stays a plus.
        bytes.append(plus_as_space && c == '+' ? ' ' : c);
    }
    return QString::fromUtf8(bytes);
}

OAuthRequestOutcome parse_oauth_request(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end an error instead of holding it for a later
    // call. The headers are decoded too, so a bad byte there also fails the request.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return failure(QStringLiteral("the request is not valid UTF-8"));

    // The views below point into `text`, which must outlive them.
    QStringView line = text;
    const qsizetype line_feed = line.indexOf(u'\n');
    if (line_feed >= 0)
        line = line.left(line_feed);
    if (line.endsWith(u'\r'))
        line.chop(1);

    OAuthRequestOutcome outcome;
    if (!line.contains(QLatin1String("GET")))
        return outcome;

    // Split at single spaces: "GET  /x" has an empty second piece.
    QStringView path;
    const qsizetype first_space = line.indexOf(u' ');
    if (first_space >= 0) {
        path = line.mid(first_space + 1);
        const qsizetype second_space = path.indexOf(u' ');
        if (second_space >= 0)
            path = path.left(second_space);
    }

    // A GET without a token, such as "/favicon.ico", gets the failure page but leaves the result
    // null, so no signal is due.
    outcome.answer = OAuthRequestOutcome::Answer::Failure;
    if (!path.contains(QLatin1String("token=")))
        return outcome;

    // Used for the validity check alone; the values are read from `path`.
    const QUrl url(path.toString(), QUrl::TolerantMode);
    if (!url.isValid())
        return failure(url_error(url));

    const QHash<QString, QString> values = decode_form(query_of(path));
    const QString token = values.value(QStringLiteral("token"));
    // Reached by "/?token=" or "/?mytoken=x", which pass the text search above.
    if (token.isEmpty()) {
        outcome.result = QStringLiteral("error:no_token");
        return outcome;
    }

    // User and role are encoded twice by the portal; the second pass leaves "+" alone.
    const auto twice_decoded = [&values](const QString &key, const QString &fallback) {
        // "a%2520b" is "a%20b" in the hash and "a b" here. An empty "user=" was dropped earlier
        // and gets the fallback too.
        const auto it = values.constFind(key);
        return it == values.constEnd() ? fallback : percent_decode(*it, false);
    };
    QVariantMap result;
    result.insert(QStringLiteral("token"), token);
    result.insert(QStringLiteral("user"), twice_decoded(QStringLiteral("user"), QStringLiteral("Unknown")));
    result.insert(QStringLiteral("role"), twice_decoded(QStringLiteral("role"), QStringLiteral("User")));
    outcome.answer = OAuthRequestOutcome::Answer::Success;
    outcome.result = result;
    return outcome;
}
