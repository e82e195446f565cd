#include "core/asset_manager.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAssetManager : public QObject {
    Q_OBJECT

    QTemporaryDir _root;

private slots:
    void init()
    {
        QVERIFY(_root.isValid());
        QDir(_root.path()).removeRecursively();
        QDir().mkpath(_root.path());
        AssetManager::set_root_for_testing(_root.path());
    }

    void cleanupTestCase() { AssetManager::set_root_for_testing(QString()); }

    void default_root_is_source_tree()
    {
        AssetManager::set_root_for_testing(QString());
        QCOMPARE(AssetManager::get_root(), QDir::cleanPath(QStringLiteral(HALVEX_SOURCE_DIR)));
        QVERIFY(AssetManager::get_path(QStringLiteral("logo.svg")).has_value());
    }

    void candidates_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected"); // relative to the root; empty for no path
        QTest::newRow("folder first") << QStringList{"assets/logo.svg", "logo.svg"} << "logo.svg"
                                      << "assets"
                                      << "assets/logo.svg";
        QTest::newRow("root file") << QStringList{"logo.svg"} << "logo.svg"
                                   << "assets"
                                   << "logo.svg";
        QTest::newRow("development nested assets") << QStringList{"assets/assets/logo.svg"} << "logo.svg"
                                                   << "assets"
                                                   << "assets/assets/logo.svg";
        QTest::newRow("folder without assets prefix") << QStringList{"lang/tr.json", "tr.json"} << "tr.json"
                                                      << "assets/lang"
                                                      << "lang/tr.json";
        QTest::newRow("lang then root") << QStringList{"tr.json"} << "tr.json"
                                        << "assets/lang"
                                        << "tr.json";
        QTest::newRow("lang last candidate") << QStringList{"assets/assets/lang/tr.json"} << "tr.json"
                                             << "assets/lang"
                                             << "assets/assets/lang/tr.json";
        QTest::newRow("default folder skips the second candidate")
            << QStringList{"logo.svg/.keep"} << "logo.svg"
            << "assets"
            << "logo.svg";
        QTest::newRow("plain folder") << QStringList{"fonts/Outfit-Regular.ttf"} << "Outfit-Regular.ttf"
                                      << "fonts"
                                      << "fonts/Outfit-Regular.ttf";
        QTest::newRow("missing") << QStringList{"other.svg"} << "logo.svg"
                                 << "assets"
                                 << "";
    }

    void candidates()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        for (const QString &file : files)
            QVERIFY(write_file(_root.filePath(file), QByteArray()));
        const auto found = AssetManager::get_path(name, folder);
        if (expected.isEmpty()) {
            QVERIFY(!found.has_value());
            return;
        }
        QVERIFY(found.has_value());
        QCOMPARE(*found, QDir::cleanPath(_root.path() + QLatin1Char('/') + expected));
    }

    void result_is_normalised()
    {
        QVERIFY(write_file(_root.filePath(QStringLiteral("lang/tr.json")), QByteArray()));
        QVERIFY(write_file(_root.filePath(QStringLiteral("sub/.keep")), QByteArray()));
        AssetManager::set_root_for_testing(_root.path() + QStringLiteral("/./sub/.."));
        const auto found = AssetManager::get_path(QStringLiteral("tr.json"), QStringLiteral("assets/lang"));
        QVERIFY(found.has_value());
        QCOMPARE(*found, QDir::cleanPath(_root.filePath(QStringLiteral("lang/tr.json"))));
    }
};

QTEST_GUILESS_MAIN(TestAssetManager)
#include "test_asset_manager.moc"
