/*
 * Prepares the application object at start-up: picks a font family, builds the global style sheet
 * from it, loads Qt's own translations and sets the window icon. apply drives the steps in that
 * order, and load_fonts turns to load_asset_font when its folder is missing. The translator is the
 * one piece of state kept between calls, because a change of language runs install_qt_translation
 * again.
 */
#include "ui/application_setup.h"

#include "core/asset_manager.h"
#include "core/console.h"
#include "core/language_manager.h"
#include "core/settings_manager.h"
#include "ui/file_icon.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace application_setup {

bool install_qt_translation(const QString &code)
{
    // The application is the translator's parent and may delete it; the QPointer then becomes
    // null, so a later call does not delete it twice.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto *translator = new QTranslator(QCoreApplication::instance());
    // The code "de" looks for qtbase_de in Qt's translations folder. The previous translator is
    // already gone here, so a failed load leaves Qt's built-in English texts.
    if (!translator->load(QStringLiteral("qtbase_") + code,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

QString load_asset_font()
{
    if (const auto path =
            AssetManager::first_existing(AssetManager::font_candidates(AssetManager::roots()))) {
        const int id = QFontDatabase::addApplicationFont(*path);
        // A negative id means the file could not be registered. That case, and a file that reports
        // no family, falls through to the system's fonts.
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                return families.first();
        }
    }
    if (QFontDatabase::families().contains(QStringLiteral("Outfit")))
        return QStringLiteral("Outfit");
    return QStringLiteral("Segoe UI");
}

QString load_fonts()
{
    const QString folder = AssetManager::resource_path(QStringLiteral("assets/fonts"));
    if (!QFileInfo(folder).isDir()) {
        console_line(QStringLiteral("Font dir not found: ") + folder);
        return load_asset_font();
    }
    QString family = QStringLiteral("Segoe UI");
    // Unsorted keeps the order the folder is listed in, so with several Outfit families the last
    // one listed decides the result.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (!entry.fileName().endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive))
            continue;
        const int id = QFontDatabase::addApplicationFont(entry.absoluteFilePath());
        if (id < 0) {
            console_line(QStringLiteral("Failed to load font: ") + entry.fileName());
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // Every readable font is registered, but only the first family of a file is compared, and
        // with exact letter case. Inter.ttf followed by Outfit-Bold.ttf yields the Outfit family.
        if (!families.isEmpty() && families.first().contains(QLatin1String("Outfit")))
            family = families.first();
    }
    return family;
}

QString window_icon_path()
{
    return AssetManager::first_existing(AssetManager::window_icon_candidates(AssetManager::roots()))
        .value_or(QString());
}

QString apply(QApplication &app)
{
    const QString family = load_fonts();
    app.setFont(QFont(family, 10));
    app.setStyleSheet(Theme::get_style(family));
    install_qt_translation(SettingsManager::get().language());
    // The handler reads the language from the settings, so the settings must hold the new language
    // before the signal is emitted. With app as context the connection ends with the application.
    QObject::connect(&LanguageManager::get(), &LanguageManager::on_language_changed, &app,
                     [] { install_qt_translation(SettingsManager::get().language()); });
    const QString icon = window_icon_path();
    if (!icon.isEmpty())
        app.setWindowIcon(file_icon::load(icon, file_icon::window_largest));
    return family;
}

} // namespace application_setup
