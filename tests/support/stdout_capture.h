#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Sends the process's standard output into a temporary file until finish() (or the end of the
// fixture), so a test can read the console lines the code under test printed. Qt Test writes its own
// results to the standard output too: call finish() before checking anything, or a failure's message
// ends up in the capture instead of the test log (wait with QTest::qWaitFor, not QTRY_*).
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Restores the standard output and returns everything printed since the capture began.
    QString finish();
    // finish(), one entry per line.
    QStringList finish_lines();

private:
    QTemporaryFile _file;
    int _saved_fd = -1;
    QString _text;
};
