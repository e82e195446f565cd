#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// What the sign-in listener does with the bytes of one browser request. Kept apart from the socket
// so that it can be tested and fuzzed on its own.
struct OAuthRequestOutcome {
    enum class Answer {
        None,    // write nothing (the request line holds no "GET")
        Success, // the success page
        Failure, // the failure page
    };

    Answer answer = Answer::None;

    // The argument of `token_recieved`: a QVariantMap with the texts "token" (never empty), "user"
    // and "role", or a text beginning with "error:". Null when no signal is due.
    QVariant result;

    // The description of a failure met while handling the request (for the console); empty otherwise.
    // It never contains the request itself, so no token can reach a log through it.
    QString error;
};

// Reads the request line of `bytes` (everything that arrived on the connection) and decides the
// answer and the sign-in result.
OAuthRequestOutcome parse_oauth_request(const QByteArray &bytes);

// Decodes the "%XX" escapes of `text` as UTF-8 (invalid sequences become U+FFFD); a "%" that is not
// followed by two hexadecimal digits stays as it is. With `plus_as_space`, "+" stands for a space.
QString percent_decode(QStringView text, bool plus_as_space);
