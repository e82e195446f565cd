/*
 * Runs a function in a forked child and turns the wait status into a ChildOutcome: time-out, exit
 * code or signal. The parent polls with waitpid until the deadline, then kills and reaps a child
 * that is still running.
 */
#include "child_process.h"

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

QString ChildOutcome::describe() const
{
    if (timed_out)
        return QStringLiteral("timed out");
    if (exited)
        return QStringLiteral("exit %1").arg(code);
    return QStringLiteral("signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(strsignal(signal)));
}

ChildOutcome run_in_child(const std::function<int()> &body, int timeout_ms)
{
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // A failed fork gives the default outcome, for which succeeded() is false.
    if (pid < 0)
        return {};
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
            // An exception must not unwind into the child's copy of the test's frames; it ends as
            // exit 98.
            code = 98;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }

    ChildOutcome outcome;
    int status = 0;
    const QDeadlineTimer deadline(timeout_ms);
    pid_t done = 0;
    // The child's end has no event to wait on here: look again every few milliseconds until it ends or
    // the time is up.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        QThread::msleep(5);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        outcome.timed_out = true;
        return outcome;
    }
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

void limit_file_size(long bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    limit.rlim_max = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
