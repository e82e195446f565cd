#pragma once

#include <QString>

// Writes one diagnostic line (UTF-8, newline added) to the standard output and flushes it.
void console_line(const QString &line);
