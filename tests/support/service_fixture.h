#pragma once

#include <QString>
#include <QTemporaryDir>

// A deployment folder whose manifest starts a long-running shell command, for tests that need a
// service that really runs. The runner is asked to stop it when the fixture goes away.
class ServiceFixture {
public:
    explicit ServiceFixture(const QString &command = QStringLiteral("sleep 60"));
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture &) = delete;
    ServiceFixture &operator=(const ServiceFixture &) = delete;

    bool is_valid() const { return _valid; }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    bool _valid = false;
};
