/*
 * Lays out small trees of assets in temporary folders and checks which font family and which
 * window icon the set-up chooses from them. Both tests are driven by tables: a row names the files
 * under the working folder, those under the asset root, and the expected answer. They change the
 * working folder and the asset root of the whole process, which cleanup() puts back. The last test
 * follows Qt's own texts through changes of language on the running application.
 */
#include "ui/application_setup.h"
#include "core/asset_manager.h"
#include "core/language_manager.h"
#include "core/settings_manager.h"
#include "support/files.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The macro must expand to a quoted string, since the compiler joins it with the path that
// follows.
const QString outfit_source = QStringLiteral(HALVEX_SOURCE_DIR "/assets/fonts/Outfit-Regular.ttf");
const QString dejavu_source = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
} // namespace

class TestApplicationSetup : public QObject {
    Q_OBJECT

    QString _previous_dir;

    // Places one file, making its folders as needed. An empty `from` writes text that is no font,
    // for the refused-font row and for the icon test, where only the path chosen matters.
    static void put(const QString &from, const QString &to)
    {
        if (from.isEmpty()) {
            QVERIFY(write_file(to, "not a font"));
            return;
        }
        // QFile::copy neither makes folders nor overwrites a file, so the folder comes first and a
        // target name can be used once per row.
        QDir().mkpath(QFileInfo(to).path());
        QVERIFY(QFile::copy(from, to));
    }

private slots:
    void initTestCase() { _previous_dir = QDir::currentPath(); }
    // Runs after each row, a failed one too. By then the row's temporary folders are gone, so the
    // process must not stay in one of them.
    void cleanup()
    {
        QDir::setCurrent(_previous_dir);
        AssetManager::set_root_for_testing(QString());
    }

    void font_family_choice_data()
    {
        QTest::addColumn<QStringList>(
            "fonts_dir"); // "source=>name" under <cwd>/assets/fonts; "-" for no folder
        QTest::addColumn<QStringList>("root_files"); // "source=>relative" under the asset root
        QTest::addColumn<QString>("expected");
        QTest::newRow("capital extension registers")
            << QStringList{"outfit=>Outfit-Regular.TTF"} << QStringList{} << "Outfit";
        // Outfit stands between two other fonts, so taking simply the first or the last file by
        // name would give the wrong family.
        QTest::newRow("outfit wins over others")
            << QStringList{"dejavu=>A.ttf", "outfit=>B.ttf", "dejavu=>C.ttf"} << QStringList{} << "Outfit";
        QTest::newRow("other formats only")
            << QStringList{"dejavu=>Font.otf", "dejavu=>Font.woff"} << QStringList{} << "Segoe UI";
        // The font is a valid one, but a family other than Outfit is not taken up: the fallback
        // name is expected.
        QTest::newRow("no outfit in folder")
            << QStringList{"dejavu=>DejaVuSans.ttf"} << QStringList{} << "Segoe UI";
        // Nothing stands before the arrow, so the source is empty and put() writes a file that is
        // no font.
        QTest::newRow("refused file takes no part")
            << QStringList{"=>broken.ttf"} << QStringList{} << "Segoe UI";
        QTest::newRow("no folder, outfit under root fonts")
            << QStringList{"-"} << QStringList{"outfit=>fonts/Outfit-Regular.ttf"} << "Outfit";
    }

    void font_family_choice()
    {
        QFETCH(QStringList, fonts_dir);
        QFETCH(QStringList, root_files);
        QFETCH(QString, expected);
        if (!QFile::exists(outfit_source) || !QFile::exists(dejavu_source))
            QSKIP("the Outfit font (fetched by the set-up) or DejaVu Sans is not on this machine");

        QTemporaryDir work, root;
        // Turns the short name in a row into a path; an unknown or empty name gives an empty one,
        // which put() understands as "write a dummy".
        auto source = [](const QString &key) {
            return key == QLatin1String("outfit")   ? outfit_source
                   : key == QLatin1String("dejavu") ? dejavu_source
                                                    : QString();
        };
        for (const QString &entry : fonts_dir) {
            if (entry == QLatin1String("-"))
                continue;
            // "outfit=>B.ttf" splits into "outfit" and "B.ttf" and ends up as assets/fonts/B.ttf
            // in the working folder.
            const QStringList parts = entry.split(QStringLiteral("=>"));
            put(source(parts[0]), work.filePath(QStringLiteral("assets/fonts/") + parts[1]));
        }
        for (const QString &entry : root_files) {
            const QStringList parts = entry.split(QStringLiteral("=>"));
            put(source(parts[0]), root.filePath(parts[1]));
        }
        // Both places are switched only once the files are there, right before the call that looks
        // for them.
        QDir::setCurrent(work.path());
        AssetManager::set_root_for_testing(root.path());
        QCOMPARE(application_setup::load_fonts(), expected);
    }

    void window_icon_order_data()
    {
        QTest::addColumn<QStringList>("work_files");
        QTest::addColumn<QStringList>("root_files");
        QTest::addColumn<QString>("expected");
        // The rows go down the ranking, each without the winners of the rows above it: logo.png
        // then icon.png in the working folder, the same two through the asset root, icon.ico, and
        // at last nothing.
        QTest::newRow("logo under resource base") << QStringList{"assets/logo.png", "assets/icon.png"}
                                                  << QStringList{"assets/logo.png"} << "work:assets/logo.png";
        QTest::newRow("icon under resource base") << QStringList{"assets/icon.png", "assets/icon.ico"}
                                                  << QStringList{"assets/logo.png"} << "work:assets/icon.png";
        QTest::newRow("logo through assets")
            << QStringList{"assets/icon.ico"} << QStringList{"assets/logo.png", "assets/icon.png"}
            << "root:assets/logo.png";
        // This file lies directly in the asset root, not in an assets folder below it as in the
        // row before.
        QTest::newRow("icon through assets") << QStringList{} << QStringList{"icon.png"} << "root:icon.png";
        QTest::newRow("ico last") << QStringList{"assets/icon.ico"} << QStringList{}
                                  << "work:assets/icon.ico";
        QTest::newRow("none") << QStringList{} << QStringList{} << "";
    }

    void window_icon_order()
    {
        QFETCH(QStringList, work_files);
        QFETCH(QStringList, root_files);
        QFETCH(QString, expected);
        QTemporaryDir work, root;
        for (const QString &file : work_files)
            put(QString(), work.filePath(file));
        for (const QString &file : root_files)
            put(QString(), root.filePath(file));
        QDir::setCurrent(work.path());
        AssetManager::set_root_for_testing(root.path());
        // The temporary paths are known only now, so rows carry a prefix of five characters that
        // mid(5) cuts off. An empty expectation leaves `want` empty, meaning that no icon is
        // found.
        QString want;
        if (expected.startsWith(QLatin1String("work:")))
            want = QDir(work.path()).filePath(expected.mid(5));
        else if (expected.startsWith(QLatin1String("root:")))
            want = QDir::cleanPath(QDir(root.path()).filePath(expected.mid(5)));
        QCOMPARE(application_setup::window_icon_path(), want);
    }

    // Qt's own texts (its dialogs: the folder chooser) follow the interface language: Qt's Turkish
    // translation is put in at the start and replaced by the English one, or put back, with every
    // change of language.
    void qt_texts_follow_the_interface_language()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        QVERIFY2(QFile::exists(folder + QStringLiteral("/qtbase_tr.qm")), qPrintable(folder));
        // Translated anew at each call, so the result shows the translators installed at that
        // moment.
        const auto look_in = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
        const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
        // The starting point: with no translation installed, the source text comes back.
        QCOMPARE(look_in(), QStringLiteral("Look in:"));

        SettingsManager::get().set_setting(QStringLiteral("language"), QStringLiteral("tr"));
        application_setup::apply(*qApp);
        QCOMPARE(look_in(), QStringLiteral("Arama konumu:"));
        QCOMPARE(cancel(), QStringLiteral("İptal"));

        // The folder chooser as the program opens it.
        QFileDialog chooser(nullptr, QStringLiteral("x"), QDir::homePath());
        chooser.setFileMode(QFileDialog::Directory);
        chooser.setOption(QFileDialog::ShowDirsOnly);
        // Reads the label inside Qt's own dialog, which shows that the translation reaches the
        // widget and not just a direct lookup.
        QCOMPARE(chooser.findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(),
                 QStringLiteral("Arama konumu:"));

        // apply() is not called again: changing the language must be enough to replace Qt's
        // translation.
        LanguageManager::get().set_language(QStringLiteral("en"));
        QCOMPARE(look_in(), QStringLiteral("Look in:"));
        QCOMPARE(cancel(), QStringLiteral("Cancel"));
        LanguageManager::get().set_language(QStringLiteral("tr"));
        QCOMPARE(look_in(), QStringLiteral("Arama konumu:"));

        // A language Qt has no translation for leaves Qt's texts in English.
        QVERIFY(!application_setup::install_qt_translation(QStringLiteral("xx")));
        // The refused language has also taken out the Turkish translation that was in force, so
        // the source text shows again.
        QCOMPARE(look_in(), QStringLiteral("Look in:"));
        QVERIFY(application_setup::install_qt_translation(QStringLiteral("tr")));
        QCOMPARE(look_in(), QStringLiteral("Arama konumu:"));
    }
};

// Creates the QApplication that `qApp` refers to above.
QTEST_MAIN(TestApplicationSetup)
#include "test_application_setup.moc"
