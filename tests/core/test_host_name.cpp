/*
 * Qt Test cases for the host_name functions, which derive a name from a folder, validate it, keep
 * it unique and let a chosen name replace the derived one. The tests for from_folder(), is_valid()
 * and unique() are table-driven: a slot ending in _data fills the rows, and the slot of the same
 * base name runs once for each row. The test of assign() works on records in memory. The test of
 * set() registers deployments and reads the registry file back, so its steps build on each other
 * and must keep their order.
 */
#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/host_name.h"
#include "support/temp_workdir.h"

#include <QFile>
#include <QTest>

// Host names of the deployments: derived from folder names, validated, kept unique.
class TestHostName : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the rows of from_folder() by the name from_folder_data(), so the two must be
    // renamed together.
    void from_folder_data();
    void from_folder();
    void is_valid_data();
    void is_valid();
    void unique_data();
    void unique();
    void assign_prefers_chosen_names_and_keeps_them_unique();
    void set_stores_checks_and_removes_the_chosen_name();
};

void TestHostName::from_folder_data()
{
    // The column names must match the QFETCH names in from_folder(), and each row streams its
    // values in this column order.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");

    QTest::newRow("two words") << "Not Defteri"
                               << "not-defteri";
    QTest::newRow("turkish lower") << "çığöşü"
                                   << "cigosu";
    QTest::newRow("turkish upper") << "ÇIĞİÖŞÜ"
                                   << "cigiosu";
    QTest::newRow("dotted capital I") << "İzmir Şube"
                                      << "izmir-sube";
    QTest::newRow("other accents") << "Café Crème"
                                   << "cafe-creme";
    // A run of other characters becomes one hyphen, and runs at the ends vanish.
    QTest::newRow("runs of others") << "__my  app!!v2__"
                                    << "my-app-v2";
    QTest::newRow("digits kept") << "2048"
                                 << "2048";
    QTest::newRow("hyphens at the ends") << "-x-"
                                         << "x";
    // With no usable letter or digit left the name falls back to "app", so the result is never
    // empty.
    QTest::newRow("nothing left") << "!!!"
                                  << "app";
    QTest::newRow("empty") << ""
                           << "app";
    QTest::newRow("non-latin only") << "日本"
                                    << "app";
    QTest::newRow("long") << QString(70, u'a') << QString(63, u'a');
    // "aaa… bcd" has 66 characters; the cut to 63 would leave a hyphen at the end, which is
    // dropped too, so 62 remain.
    QTest::newRow("long, cut at a hyphen") << QString(62, u'a') + QStringLiteral(" bcd") << QString(62, u'a');
}

void TestHostName::from_folder()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(host_name::from_folder(folder), name);
    // Ties the two functions together: a derived name must pass the check used for chosen ones.
    QVERIFY(host_name::is_valid(host_name::from_folder(folder)));
}

void TestHostName::is_valid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << "not-defteri" << true;
    QTest::newRow("one character") << "a" << true;
    QTest::newRow("digits") << "2048" << true;
    QTest::newRow("63") << QString(63, u'a') << true;
    QTest::newRow("64") << QString(64, u'a') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading hyphen") << "-a" << false;
    QTest::newRow("trailing hyphen") << "a-" << false;
    QTest::newRow("upper case") << "Abc" << false;
    QTest::newRow("dot") << "a.b" << false;
    QTest::newRow("space") << "a b" << false;
    QTest::newRow("underscore") << "a_b" << false;
    // Validation does not fold letters: "şube" is refused here, although from_folder() would turn
    // such a letter into "s".
    QTest::newRow("turkish letter") << "şube" << false;
    QTest::newRow("markup") << "<b>" << false;
}

void TestHostName::is_valid()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(host_name::is_valid(name), valid);
}

void TestHostName::unique_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("name");

    QTest::newRow("free") << "app" << QStringList{"other"} << "app";
    // The first suffix is 2; the name without a suffix counts as number one.
    QTest::newRow("taken") << "app" << QStringList{"app"} << "app-2";
    QTest::newRow("next free") << "app" << QStringList{"app", "app-2", "app-3"} << "app-4";
    // The lowest free number wins, not the one after the highest.
    QTest::newRow("gap used") << "app" << QStringList{"app", "app-3"} << "app-2";
    // 63 characters plus "-2" would be 65, so the base is cut to 61 to stay within the limit.
    QTest::newRow("long base shortened")
        << QString(63, u'a') << QStringList{QString(63, u'a')} << QString(61, u'a') + QStringLiteral("-2");
    // Cutting this base to 61 leaves a hyphen at its end; it is dropped, or the name would hold
    // "--2".
    QTest::newRow("shortened to a hyphen")
        << QString(60, u'a') + QStringLiteral("-bc") << QStringList{QString(60, u'a') + QStringLiteral("-bc")}
        << QString(60, u'a') + QStringLiteral("-2");
}

void TestHostName::unique()
{
    QFETCH(QString, base);
    QFETCH(QStringList, taken);
    QFETCH(QString, name);
    const QString made = host_name::unique(base, QSet<QString>(taken.cbegin(), taken.cend()));
    QCOMPARE(made, name);
    QVERIFY(host_name::is_valid(made));
}

void TestHostName::assign_prefers_chosen_names_and_keeps_them_unique()
{
    // Valid chosen names are handed out first, in record order: Shop gets "not-defteri" and Wiki
    // "-2". Derived names follow, so the two Not Defteri folders get "-3" and "-4". Blog's invalid
    // choice is ignored, the record without a path gets no entry, and the repeated path gets one.
    const QList<DeploymentRecord> records = {
        {{"path", "/a/Not Defteri"}},
        {{"path", "/b/not-defteri"}},
        {{"path", "/c/Shop"}, {"host_name", "not-defteri"}},
        {{"path", "/d/Blog"}, {"host_name", "Not Valid!"}},
        {{"name", "no path"}},
        {{"path", "/e/Wiki"}, {"host_name", "not-defteri"}},
        {{"path", "/a/Not Defteri"}},
    };
    const QMap<QString, QString> names = host_name::assign(records);
    const QMap<QString, QString> expected = {
        {QStringLiteral("/c/Shop"), QStringLiteral("not-defteri")},
        {QStringLiteral("/e/Wiki"), QStringLiteral("not-defteri-2")},
        {QStringLiteral("/a/Not Defteri"), QStringLiteral("not-defteri-3")},
        {QStringLiteral("/b/not-defteri"), QStringLiteral("not-defteri-4")},
        {QStringLiteral("/d/Blog"), QStringLiteral("blog")},
    };
    QCOMPARE(names, expected);
}

void TestHostName::set_stores_checks_and_removes_the_chosen_name()
{
    TempWorkdir work;
    QVERIFY(work.is_valid());
    DeploymentInjector::register_deployment({{"path", "/x/Not Defteri"}, {"port", "8001"}});
    DeploymentInjector::register_deployment({{"path", "/x/Blog"}, {"port", "8002"}});
    QCOMPARE(host_name::of(QStringLiteral("/x/Not Defteri")), QStringLiteral("not-defteri"));
    // A path that was not registered still gets the name derived from its folder.
    QCOMPARE(host_name::of(QStringLiteral("/x/Nowhere")), QStringLiteral("nowhere"));

    host_name::set(QStringLiteral("/x/Not Defteri"), QStringLiteral("notes"));
    QCOMPARE(host_name::of(QStringLiteral("/x/Not Defteri")), QStringLiteral("notes"));
    // Setting the name it has already is no clash with itself.
    host_name::set(QStringLiteral("/x/Not Defteri"), QStringLiteral("notes"));

    // The refusals have separate causes: a name held by another deployment, an invalid name, and a
    // path without a record. "free" is valid and unused, so the missing record alone explains the
    // last one.
    QVERIFY_THROWS_EXCEPTION(HalvexError, host_name::set(QStringLiteral("/x/Blog"), QStringLiteral("notes")));
    QVERIFY_THROWS_EXCEPTION(HalvexError,
                             host_name::set(QStringLiteral("/x/Blog"), QStringLiteral("Bad Name")));
    QVERIFY_THROWS_EXCEPTION(HalvexError,
                             host_name::set(QStringLiteral("/x/Nowhere"), QStringLiteral("free")));
    // The refused calls must leave Blog's record as it was.
    QCOMPARE(host_name::of(QStringLiteral("/x/Blog")), QStringLiteral("blog"));

    // Records written before the member existed keep working, and removing it derives the name again.
    QFile registry(QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE));
    QVERIFY(registry.open(QIODevice::ReadOnly));
    QVERIFY(registry.readAll().contains("\"host_name\": \"notes\""));
    // Closed before set() changes the registry; the later open() then starts at the beginning of
    // the new content.
    registry.close();
    // An empty name removes the member instead of storing an empty string.
    host_name::set(QStringLiteral("/x/Not Defteri"), QString());
    QCOMPARE(host_name::of(QStringLiteral("/x/Not Defteri")), QStringLiteral("not-defteri"));
    QVERIFY(registry.open(QIODevice::ReadOnly));
    QVERIFY(!registry.readAll().contains("host_name"));
}

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHostName)
#include "test_host_name.moc"
