#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh temporary folder holding "work", made the current directory for the fixture's lifetime,
// so the systems root ("../sistemler") and deployments.json land inside the temporary folder.
class TempWorkdir {
public:
    TempWorkdir();
    ~TempWorkdir();
    TempWorkdir(const TempWorkdir &) = delete;
    TempWorkdir &operator=(const TempWorkdir &) = delete;

    bool is_valid() const { return _valid; }
    QString top() const { return _dir.path(); }  // the temporary folder
    QString work() const;                        // the current directory inside it
    QString systems_root() const;                // top/sistemler
    QString path(const QString &relative) const; // top/relative

private:
    QTemporaryDir _dir;
    QString _previous;
    bool _valid = false;
};
