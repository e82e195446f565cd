#pragma once

#include <QString>

#include <functional>

// How a forked child ended.
struct ChildOutcome {
    bool exited = false; // ended by _exit(); `code` holds its status
    int code = -1;
    int signal = 0; // the signal that ended it (a stack overflow is SIGSEGV), 0 when none
    bool timed_out = false;

    bool succeeded() const { return exited && code == 0; }
    QString describe() const; // "exit 1", "signal 11 (Segmentation fault)", "timed out"
};

// Runs `body` in a forked copy of the test program and waits up to `timeout_ms` for it; its return
// value is the child's exit status. A crash in `body` ends the child only, so the test can report it
// as a failure. The child leaves through _exit(): no destructors or atexit handlers of the parent's
// state run there. A child that outlives the time-out is killed and waited for.
ChildOutcome run_in_child(const std::function<int()> &body, int timeout_ms = 60000);

// For use inside a child: limits the size of every file this process writes to `bytes` and makes a
// write beyond it fail with EFBIG instead of ending the process (SIGXFSZ ignored), as a full disk would.
void limit_file_size(long bytes);
