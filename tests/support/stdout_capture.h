#pragma once

#include <QString>
#include <QTemporaryFile>

// Redirects the process's standard output into a temporary file while it lives, so a test can read
// the diagnostic lines the code under test prints. Qt Test's own output is captured too meanwhile.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Everything printed since the capture began (UTF-8).
    QString text();

private:
    void restore();

    QTemporaryFile _file;
    int _saved = -1;
};
