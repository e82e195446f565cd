#pragma once

#include <QString>

// Makes a file or folder impossible to remove for the test's lifetime, so removals fail with an
// access-denied error however often they are tried. As root the entry is marked immutable (chattr +i);
// otherwise the folder that holds it is made read-only. Restored on destruction.
class UndeletableEntry {
public:
    explicit UndeletableEntry(const QString &path);
    ~UndeletableEntry();
    UndeletableEntry(const UndeletableEntry &) = delete;
    UndeletableEntry &operator=(const UndeletableEntry &) = delete;

    // False when the file system offers no way to do it here (a test then skips).
    bool is_locked() const { return _locked; }

private:
    QString _path;
    bool _immutable = false;
    bool _locked = false;
};
