#pragma once

#include "core/records.h"

#include <QObject>
#include <QString>

// Translations of the user-visible texts, looked up by dotted key paths ("sidebar.home") in the
// language file of the chosen language (assets/lang/<code>.json).
class LanguageManager : public QObject {
    Q_OBJECT

public:
    static LanguageManager &get();

    // The text for `key_path`, or the key path itself when it is missing, null or not a text.
    QString tr(const QString &key_path) const;

    void load_language(const QString &code);
    void set_language(const QString &code); // loads, stores the choice, then emits on_language_changed

    // The file that load_language reads for `code`.
    static QString language_file(const QString &code);

signals:
    void on_language_changed();

private:
    LanguageManager();

    Record _strings = Record::object();
};

namespace i18n {
// The project's translation function. Use it qualified: inside a QObject class an unqualified
// tr(...) is Qt's own, which returns its argument unchanged.
QString tr(const QString &key_path);
} // namespace i18n
