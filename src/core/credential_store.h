#pragma once

#include <QString>

#include <optional>

// The per-user credential store (Windows Credential Manager, the Secret Service elsewhere), used
// synchronously. Entries are addressed by a service name and a key. The plain-text fallback of the
// underlying library is never used: without a store, writes fail and nothing is kept.
class CredentialStore {
public:
    struct Result {
        bool ok = false;
        QString error; // the store's own message when not ok
    };

    explicit CredentialStore(QString service);

    Result write(const QString &key, const QString &secret) const;
    std::optional<QString> read(const QString &key, QString *error = nullptr) const;
    Result remove(const QString &key) const; // removing a missing entry succeeds

private:
    QString _service;
};
