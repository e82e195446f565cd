#include "core/deployment_injector.h"
#include "core/records.h"

#include "support/files.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QTest>

// What a port change and a change of runtime write into a deployment: the PORT line of .env and the
// start command of the manifest, with a custom command's template kept.

namespace {

QString text(const Record &record, const char *key)
{
    return record_text(record, key, QStringLiteral("<none>"));
}

// "app" installed (one file) and deployed to top/site with `runtime` on `port`.
QString deploy(const TempWorkdir &work, const QString &runtime, const QString &port,
               const QString &env = QStringLiteral("A=1\n"))
{
    write_file(work.systems_root() + QStringLiteral("/app/index.html"));
    const QString site = work.path(QStringLiteral("site"));
    DeploymentInjector::deploy(QStringLiteral("app"), site, runtime, port, env);
    return site;
}

} // namespace

class TestDeploymentEnv : public QObject {
    Q_OBJECT

private slots:
    // The drawer passes the .env text as shown (still naming the old port); the PORT line follows the
    // port when it held the old one, and is left alone when the user wrote another port.
    void port_change_rewrites_the_port_line_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("written");

        QTest::newRow("as deployed") << "PORT=8741\nA=1\n"
                                     << "PORT=8742\nA=1\n";
        QTest::newRow("export, CR LF") << "export PORT=8741\r\nA=1\r\n"
                                       << "export PORT=8742\r\nA=1\r\n";
        QTest::newRow("user's own port") << "PORT=9999\nA=1\n"
                                         << "PORT=9999\nA=1\n";
        QTest::newRow("no PORT line") << "A=8741\n"
                                      << "A=8741\n";
    }

    void port_change_rewrites_the_port_line()
    {
        QFETCH(QString, env);
        QFETCH(QString, written);
        TempWorkdir work;
        const QString site = deploy(work, QStringLiteral("Python Script"), QStringLiteral("8741"));
        QCOMPARE(read_file(site + QStringLiteral("/.env")), QByteArray("PORT=8741\nA=1\n"));

        DeploymentInjector::update_deployment(site, QStringLiteral("8742"), env);
        QCOMPARE(QString::fromUtf8(read_file(site + QStringLiteral("/.env"))), written);
        QCOMPARE(text(read_json(site + QStringLiteral("/manifest.json")), "command"),
                 QStringLiteral("python server.py --port 8742"));
    }

    void same_port_keeps_the_text()
    {
        TempWorkdir work;
        const QString site = deploy(work, QStringLiteral("Python Script"), QStringLiteral("8741"));
        DeploymentInjector::update_deployment(site, QStringLiteral("8741"), QStringLiteral("PORT=8741\nB=2"));
        QCOMPARE(read_file(site + QStringLiteral("/.env")), QByteArray("PORT=8741\nB=2"));
    }

    void custom_command_keeps_its_template()
    {
        TempWorkdir work;
        const QString site = deploy(work, QStringLiteral("Custom Command"), QStringLiteral("8741"));
        QCOMPARE(text(read_json(site + QStringLiteral("/manifest.json")), "command"), QString());

        DeploymentInjector::set_start_command(site, QStringLiteral("Custom Command"),
                                              QStringLiteral("serve --port {port} --root {dir}/dist"));
        const QString folder = QDir(site).absolutePath();
        Record manifest = read_json(site + QStringLiteral("/manifest.json"));
        QCOMPARE(text(manifest, "runtime"), QStringLiteral("Custom Command"));
        QCOMPARE(text(manifest, "command_template"), QStringLiteral("serve --port {port} --root {dir}/dist"));
        QCOMPARE(text(manifest, "command"), QStringLiteral("serve --port 8741 --root %1/dist").arg(folder));
        QCOMPARE(DeploymentInjector::command_template(site),
                 QStringLiteral("serve --port {port} --root {dir}/dist"));

        // A port change fills the template again; a template whose text never named the old port still
        // follows (the old rewrite looked for ":8741" and "--port 8741" only).
        DeploymentInjector::update_deployment(site, QStringLiteral("8742"), QStringLiteral("PORT=8741\n"));
        manifest = read_json(site + QStringLiteral("/manifest.json"));
        QCOMPARE(text(manifest, "command"), QStringLiteral("serve --port 8742 --root %1/dist").arg(folder));
        QCOMPARE(text(manifest, "command_template"), QStringLiteral("serve --port {port} --root {dir}/dist"));
        QCOMPARE(read_file(site + QStringLiteral("/.env")), QByteArray("PORT=8742\n"));

        DeploymentInjector::set_start_command(site, QStringLiteral("Custom Command"),
                                              QStringLiteral("app -p{port}"));
        DeploymentInjector::update_deployment(site, QStringLiteral("8743"), QStringLiteral(""));
        QCOMPARE(text(read_json(site + QStringLiteral("/manifest.json")), "command"),
                 QStringLiteral("app -p8743"));

        // Back to a runtime of its own: its command, and no template left over.
        DeploymentInjector::set_start_command(site, QStringLiteral("Node.js"), QString());
        manifest = read_json(site + QStringLiteral("/manifest.json"));
        QCOMPARE(text(manifest, "command"), QStringLiteral("node server.js --port 8743"));
        QVERIFY(!manifest.contains("command_template"));
        const Record registry = read_registry();
        QCOMPARE(text(registry[0], "runtime"), QStringLiteral("Node.js"));
    }
};

QTEST_GUILESS_MAIN(TestDeploymentEnv)
#include "test_deployment_env.moc"
