#pragma once

#include <QtGlobal>

// The resident memory of this process in KiB (from /proc/self/status), or -1 where it is not known.
qint64 resident_kib();
