#pragma once

class QCoreApplication;

// With the environment variable HALVEX_FRAME_TRACE set, prints one line the first time each top-level
// window has painted: "[Startup] first frame <object name> <steady clock in ns>". The start-up
// benchmark reads it; without the variable nothing is installed.
void install_frame_trace(QCoreApplication &app);

// With the same variable, prints "[Startup] <event> <steady clock in ns>" now; "event" is two words
// and a window's name, as in "count start splash".
void trace_start_up(const char *event);
