/*
 * Holds the texts of one language as a JSON tree and answers dotted-key lookups from it. The first
 * call of get() builds the instance, whose constructor loads the language named in the settings.
 * After that, set_language() swaps the tree and emits a signal, while load_language() alone swaps
 * it silently.
 */
#include "core/language_manager.h"

#include "core/asset_manager.h"
#include "core/console.h"
#include "core/json_input.h"
#include "core/setting_keys.h"
#include "core/settings_manager.h"

#include <QFile>
#include <QFileInfo>

LanguageManager &LanguageManager::get()
{
    static LanguageManager *instance = new LanguageManager(); // lives until the process ends
    return *instance;
}

LanguageManager::LanguageManager()
{
    load_language(SettingsManager::get().language());
}

QString LanguageManager::language_file(const QString &code)
{
    return AssetManager::language_file(AssetManager::roots(), code);
}

void LanguageManager::load_language(const QString &code)
{
    const QString path = language_file(code);
    // Emptied before the checks, so a failed load leaves no text of the previous language and tr()
    // returns key paths.
    _strings = Record::object();
    if (!QFileInfo::exists(path)) {
        console_line(QStringLiteral("[i18n] Language file not found: ") + path);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        console_line(QStringLiteral("[i18n] Error loading language ") + code + QStringLiteral(": ") +
                     file.errorString());
        return;
    }
    const QByteArray content = file.readAll();
    try {
        _strings = JsonInput::parse(content);
    } catch (const std::exception &error) {
        _strings = Record::object();
        console_line(QStringLiteral("[i18n] Error loading language ") + code + QStringLiteral(": ") +
                     QString::fromUtf8(error.what()));
    }
}

void LanguageManager::set_language(const QString &code)
{
    // Loading comes first, so that slots of the signal already get the new texts from tr(). The
    // code is stored even when its file could not be loaded.
    load_language(code);
    SettingsManager::get().set_setting(setting_keys::LANGUAGE, code);
    emit on_language_changed();
}

QString LanguageManager::tr(const QString &key_path) const
{
    // Walks the tree by pointer, without copying it. With {"sidebar": {"home": "Start"}},
    // "sidebar.home" steps to the inner object and then to "Start". "sidebar" ends on an object
    // and "sidebar.home.x" meets a string too early, so both come back as the key path.
    const Record *current = &_strings;
    for (const QString &part : key_path.split(QLatin1Char('.'))) {
        if (!current->is_object())
            return key_path;
        const auto it = current->find(part.toStdString());
        if (it == current->end() || it->is_null())
            return key_path;
        current = &*it;
    }
    if (!current->is_string())
        return key_path;
    return QString::fromStdString(current->get<std::string>());
}

namespace i18n {
QString tr(const QString &key_path)
{
    return LanguageManager::get().tr(key_path);
}
} // namespace i18n
