/*
 * Checks translation look-up by dotted key path, the replacing of one language table by another,
 * and the storing of the chosen language. A temporary folder serves as the asset root, and small
 * JSON files written there are loaded through the one shared LanguageManager, whose answers are
 * read both directly and through i18n::tr. Since that manager outlives the single test, each test
 * loads the language it needs before looking anything up. The last test leaves the temporary root
 * and measures the real language files against a list of keys.
 */
#include "core/asset_manager.h"
#include "core/language_manager.h"
#include "core/settings_manager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

class TestLanguageManager : public QObject {
    Q_OBJECT

    QTemporaryDir _root;

    // Replaces the whole file on each call, so the code "bad" can be reused for every broken
    // content. The file closes when the function returns, which puts the bytes on disk before a
    // following load_language(). A failed QVERIFY leaves only this helper; the calling test is
    // marked failed but runs on.
    void write_language(const QString &code, const QByteArray &content)
    {
        QDir(_root.path()).mkpath(QStringLiteral("assets/lang"));
        QFile file(_root.filePath(QStringLiteral("assets/lang/") + code + QStringLiteral(".json")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_root.isValid());
        AssetManager::set_root_for_testing(_root.path());
        // Holds one value of each JSON kind, so the look-up rows can show that only a string
        // counts as a translation.
        write_language(QStringLiteral("xx"), R"({
            "sidebar": {"home": "Ana Sayfa", "count": 3, "flag": true, "gone": null, "list": ["a"]},
            "store": {"card": {"install": "Kur"}},
            "plain": "top"
        })");
    }

    void cleanupTestCase() { AssetManager::set_root_for_testing(QString()); }

    void lookup_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("present") << "sidebar.home"
                                 << "Ana Sayfa";
        QTest::newRow("nested") << "store.card.install"
                                << "Kur";
        QTest::newRow("top-level text") << "plain"
                                        << "top";
        QTest::newRow("object is not a text") << "sidebar"
                                              << "sidebar";
        // "store" exists at the top level but not inside "sidebar", so a path step must not fall
        // back to the root.
        QTest::newRow("missing member") << "sidebar.store"
                                        << "sidebar.store";
        QTest::newRow("missing section") << "nothing.here"
                                         << "nothing.here";
        // The walk reaches the text "Ana Sayfa" after two steps and has a third left; the result
        // is the full key, not the text met on the way.
        QTest::newRow("too deep below a text") << "sidebar.home.extra"
                                               << "sidebar.home.extra";
        QTest::newRow("null") << "sidebar.gone"
                              << "sidebar.gone";
        QTest::newRow("number") << "sidebar.count"
                                << "sidebar.count";
        QTest::newRow("boolean") << "sidebar.flag"
                                 << "sidebar.flag";
        QTest::newRow("list") << "sidebar.list"
                              << "sidebar.list";
        QTest::newRow("empty key") << ""
                                   << "";
    }

    void lookup()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        LanguageManager::get().load_language(QStringLiteral("xx"));
        QCOMPARE(LanguageManager::get().tr(key), expected);
        QCOMPARE(i18n::tr(key), expected);
    }

    void missing_file_gives_key_paths()
    {
        // No "zz" file is ever written. When the look-up rows ran before, "xx" is still loaded
        // here, so getting the key back also shows that its table was dropped.
        LanguageManager::get().load_language(QStringLiteral("zz"));
        QCOMPARE(i18n::tr(QStringLiteral("sidebar.home")), QStringLiteral("sidebar.home"));
    }

    void broken_files_give_key_paths_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{ \"sidebar\": ");
        // Valid JSON that does contain sidebar.home, but inside a list element, where a key path
        // must not find it.
        QTest::newRow("top level is a list") << QByteArray(R"([{"sidebar": {"home": "x"}}])");
        QTest::newRow("empty file") << QByteArray();
    }

    void broken_files_give_key_paths()
    {
        QFETCH(QByteArray, content);
        write_language(QStringLiteral("bad"), content);
        // Fills the table first. Without this step the key path could come from a table that was
        // empty anyway, rather than from the failed load discarding the old one.
        LanguageManager::get().load_language(QStringLiteral("xx"));
        LanguageManager::get().load_language(QStringLiteral("bad"));
        QCOMPARE(i18n::tr(QStringLiteral("sidebar.home")), QStringLiteral("sidebar.home"));
    }

    void set_language_stores_and_signals_even_when_unchanged()
    {
        LanguageManager &manager = LanguageManager::get();
        // The spy is attached before the first call and counts through the whole test: two calls
        // with "xx" give 2, and "qq" makes it 3.
        QSignalSpy changed(&manager, &LanguageManager::on_language_changed);
        manager.set_language(QStringLiteral("xx"));
        manager.set_language(QStringLiteral("xx"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(SettingsManager::get().get_setting(QStringLiteral("language")).toString(),
                 QStringLiteral("xx"));
        QCOMPARE(i18n::tr(QStringLiteral("sidebar.home")), QStringLiteral("Ana Sayfa"));

        // A code without a file is stored all the same; look-ups then give key paths.
        manager.set_language(QStringLiteral("qq"));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(SettingsManager::get().get_setting(QStringLiteral("language")).toString(),
                 QStringLiteral("qq"));
        QCOMPARE(i18n::tr(QStringLiteral("sidebar.home")), QStringLiteral("sidebar.home"));

        // Clearing the settings keeps the loaded table.
        manager.set_language(QStringLiteral("xx"));
        SettingsManager::get().clear();
        QCOMPARE(i18n::tr(QStringLiteral("sidebar.home")), QStringLiteral("Ana Sayfa"));
    }

    // The shipped language files hold every key of the catalogue as a text.
    void shipped_files_are_complete_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("tr") << "tr";
        QTest::newRow("en") << "en";
    }

    void shipped_files_are_complete()
    {
        QFETCH(QString, code);
        AssetManager::set_root_for_testing(QString());
        // The path is joined from adjacent literals, so the build must define HALVEX_SOURCE_DIR as
        // a quoted string.
        QFile keys_file(QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/translation_keys.txt"));
        QVERIFY(keys_file.open(QIODevice::ReadOnly));
        const QStringList keys =
            QString::fromUtf8(keys_file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Pins the size of the key list, so a cut or empty fixture cannot let the loop below pass
        // unnoticed. Adding or removing a key means changing this number too.
        QCOMPARE(keys.size(), 134);

        LanguageManager &manager = LanguageManager::get();
        QVERIFY(manager.language_file(code).endsWith(QStringLiteral("/assets/lang/") + code +
                                                     QStringLiteral(".json")));
        manager.load_language(code);
        QStringList missing;
        for (const QString &key : keys) {
            const QString text = manager.tr(key);
            // An unknown key comes back unchanged, so equality means "not translated"; blank texts
            // count as missing as well. All such keys are gathered first, so one failure names
            // every one.
            if (text == key || text.trimmed().isEmpty())
                missing << key;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        // These fragments must stand literally in both languages, whatever the words around them.
        QVERIFY(manager.tr(QStringLiteral("deploy.port_available")).contains(QStringLiteral("{port}")));
        QVERIFY(manager.tr(QStringLiteral("deploy.port_busy")).contains(QStringLiteral("{port}")));
        QVERIFY(manager.tr(QStringLiteral("deploy.env_defaults")).contains(QStringLiteral("APP_ENV=")));
        AssetManager::set_root_for_testing(_root.path());
    }
};

QTEST_GUILESS_MAIN(TestLanguageManager)
#include "test_language_manager.moc"
