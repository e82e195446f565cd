// Feeds arbitrary bytes to the callback request parser and checks what must hold for every outcome.
#include "core/oauth_request.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Aborts instead of returning, because libFuzzer reports an input when the process dies on it;
// unlike assert(), this also holds under NDEBUG.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData() does not copy: `bytes` borrows the fuzzer's buffer, which has no terminating
    // zero and must not be used after this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const OAuthRequestOutcome outcome = parse_oauth_request(bytes);
    using Answer = OAuthRequestOutcome::Answer;

    // The type held in `result` tells the outcomes apart: a map is a sign-in, another valid value
    // an error text, an invalid one means nothing is signalled.
    if (outcome.result.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = outcome.result.toMap();
        check(outcome.answer == Answer::Success, "a sign-in gets the success page");
        // Size 3 together with the three keys rules out any extra entry.
        check(map.size() == 3 && map.contains("token") && map.contains("user") && map.contains("role"),
              "a sign-in holds token, user and role");
        check(!map.value("token").toString().isEmpty(), "the token is never empty");
        check(!map.value("user").toString().isEmpty() && !map.value("role").toString().isEmpty(),
              "user and role are never empty");
    } else if (outcome.result.isValid()) {
        check(outcome.result.typeId() == QMetaType::QString, "the result is a map or a text");
        check(outcome.result.toString().startsWith("error:"), "a text result begins with error:");
        check(outcome.answer == Answer::Failure, "an error gets the failure page");
    } else {
        check(outcome.error.isEmpty(), "a failure while handling is signalled");
    }
    if (outcome.answer == Answer::None)
        check(!outcome.result.isValid(), "no answer, no signal");
    // A map turns into an empty string here, so an error set beside a sign-in fails too.
    if (!outcome.error.isEmpty()) {
        check(outcome.result.toString() == QStringLiteral("error:") + outcome.error,
              "the signal carries the error");
        // The description is one of a few fixed reasons and never repeats the request (or its token).
        static const QRegularExpression reasons(
            QStringLiteral("^(the request is not valid UTF-8|invalid callback address: [^\\n]{1,80})$"));
        // The pattern lets any 1 to 80 characters without a newline follow "invalid callback
        // address: ", hence the separate search for "source was".
        check(reasons.match(outcome.error).hasMatch() && !outcome.error.contains(QLatin1String("source was")),
              "the error is a fixed reason");
    }
    // A necessary condition only: both texts are looked for anywhere in the raw bytes, in any
    // order.
    if (outcome.answer == Answer::Success)
        check(bytes.contains("GET") && bytes.contains("token="), "success needs GET and token=");
    return 0;
}
