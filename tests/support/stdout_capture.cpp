/*
 * Swaps file descriptor 1 for a temporary file, so direct writes are caught along with stdio's.
 */
#include "stdout_capture.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    if (!_file.open())
        return;
    // Earlier buffered text must go to the real output, not the capture.
    std::fflush(stdout);
    _saved_fd = ::dup(STDOUT_FILENO);
    ::dup2(_file.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    finish();
}

QString StdoutCapture::finish()
{
    // Negative once finished, so a repeated call returns the same text.
    if (_saved_fd < 0)
        return _text;
    std::fflush(stdout);
    ::dup2(_saved_fd, STDOUT_FILENO);
    ::close(_saved_fd);
    _saved_fd = -1;
    // A fresh open reads from offset 0; the shared descriptor stands after the last write.
    QFile reader(_file.fileName());
    if (reader.open(QIODevice::ReadOnly))
        _text = QString::fromUtf8(reader.readAll());
    return _text;
}

QStringList StdoutCapture::finish_lines()
{
    return finish().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
