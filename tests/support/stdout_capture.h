#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// Sends the process's standard output into a temporary file for the fixture's lifetime, so a test can
// read the console lines the code under test printed.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QString text();       // everything printed since the capture began
    QStringList lines();  // the same, one entry per line

private:
    QTemporaryFile _file;
    int _saved_fd = -1;
};
