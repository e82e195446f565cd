#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// Where a piece of a service's log came from.
enum class LogStream : quint8 {
    Output,  // the service's standard output
    Error,   // the service's standard error
    Program, // a message of this program about the service ("System: ...")
};

// One piece of a service's log as it arrived: a read of one stream, or one message of the program.
struct LogEntry {
    qint64 time_ms = 0; // when it arrived, milliseconds since the epoch
    LogStream stream = LogStream::Output;
    QString text;
};

Q_DECLARE_METATYPE(LogEntry)
