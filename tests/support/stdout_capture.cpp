/*
 * Points the standard output's descriptor at a temporary file, reads that file back on request and
 * restores the descriptor in the destructor.
 */
#include "stdout_capture.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    if (!_file.open())
        return;
    // Text still buffered belongs to the old output and would otherwise land in the capture.
    std::fflush(stdout);
    _saved_fd = ::dup(STDOUT_FILENO);
    ::dup2(_file.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    if (_saved_fd < 0)
        return;
    std::fflush(stdout);
    ::dup2(_saved_fd, STDOUT_FILENO);
    ::close(_saved_fd);
}

QString StdoutCapture::text()
{
    std::fflush(stdout);
    // A second QFile leaves the write position alone, which the redirected descriptor shares with
    // _file.
    QFile reader(_file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(reader.readAll());
}

QStringList StdoutCapture::lines()
{
    return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
