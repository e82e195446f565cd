#include "core/atomic_file.h"

#include "core/halvex_error.h"

#include <QDir>
#include <QSaveFile>

void AtomicFile::write(const QString &path, const QByteArray &content)
{
    // QSaveFile buffers a small write and, in Qt 6.4, commit() does not report a buffered write that
    // failed: it would put a cut-off file in place and say all went well. Unbuffered, every write
    // reaches the system at once and reports its own failure; the flush() is a second guard for any
    // bytes still held back.
    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        file.cancelWriting();
        throw HalvexError(reason + QStringLiteral(": ") + QDir::toNativeSeparators(path));
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered))
        fail(file.errorString());
    if (file.write(content) != content.size() || !file.flush())
        fail(file.errorString());
    if (!file.commit())
        throw HalvexError(file.errorString() + QStringLiteral(": ") + QDir::toNativeSeparators(path));
}
