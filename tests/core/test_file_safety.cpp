#include "core/atomic_file.h"
#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/json_input.h"
#include "core/manifest_manager.h"
#include "core/runner_manager.h"
#include "core/store_client.h"

#include "support/child_process.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/stdout_capture.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QTest>

#include <functional>
#include <memory>

// What a full disk and hostile JSON do to the files the program reads and rewrites. Everything that
// could crash or is run under a file-size limit runs in a forked child, so a crash fails the test
// instead of ending the test program.

namespace {

// Valid JSON nested `depth` arrays deep.
QByteArray nested_arrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Deeper than any reader of the program accepts.
constexpr int DEEP = 50000;

// A child's status: 0 when `call` threw HalvexError, 1 when it returned normally.
int throws_halvex_error(const std::function<void()> &call)
{
    try {
        call();
    } catch (const HalvexError &) {
        return 0;
    }
    return 1;
}

// The file-size limit of the children: enough for the small files the fixtures copy, too little for
// any registry, manifest or environment file written whole.
constexpr long FILE_SIZE_LIMIT = 24;

} // namespace

class TestFileSafety : public QObject {
    Q_OBJECT

    std::unique_ptr<TempWorkdir> _dir;

    QString registry() const { return _dir->work() + QStringLiteral("/deployments.json"); }
    QString target(const QString &name) const { return _dir->path(name); }

    // A registry whose one record holds JSON nested DEEP arrays deep.
    void write_deep_registry()
    {
        QVERIFY(write_file(registry(), "[{\"name\": \"blog\", \"path\": \"p\", \"port\": \"8000\", \"x\": " +
                                           nested_arrays(DEEP) + "}]"));
    }

    // top/site with a manifest that holds JSON nested DEEP arrays deep.
    QString write_deep_manifest()
    {
        const QString site = target(QStringLiteral("site"));
        write_file(
            site + QStringLiteral("/manifest.json"),
            "{\"port\": \"8000\", \"command\": \"php -S 0.0.0.0:8000\", \"x\": " + nested_arrays(DEEP) + "}");
        return site;
    }

    // An installed app "blog" and one deployment of it in top/site.
    void deploy_one()
    {
        QVERIFY(write_file(_dir->systems_root() + QStringLiteral("/blog/index.php"), "<?php echo 1;"));
        DeploymentInjector::deploy(QStringLiteral("blog"), target(QStringLiteral("site")),
                                   QStringLiteral("PHP Native"), QStringLiteral("8000"),
                                   QStringLiteral("A=1\n"));
    }

private slots:
    void init()
    {
        _dir = std::make_unique<TempWorkdir>();
        QVERIFY(_dir->is_valid());
    }

    void cleanup() { _dir.reset(); }

    void atomic_write_keeps_the_old_file_when_the_disk_is_full_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small file, one buffered write") << 200;
        QTest::newRow("larger than any buffer") << 200000;
    }

    void atomic_write_keeps_the_old_file_when_the_disk_is_full()
    {
        QFETCH(int, size);
        const QString path = _dir->work() + QStringLiteral("/state.json");
        AtomicFile::write(path, "old text");

        QString message;
        const ChildOutcome outcome = run_in_child([&] {
            limit_file_size(FILE_SIZE_LIMIT);
            try {
                AtomicFile::write(path, QByteArray(size, 'x'));
            } catch (const HalvexError &error) {
                // The system's reason and the path.
                return error.message().contains(QStringLiteral("state.json")) &&
                               error.message().size() > path.size() + 2
                           ? 0
                           : 2;
            }
            return 1;
        });
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
        QCOMPARE(read_file(path), QByteArray("old text"));
        // The new text's temporary file is gone too.
        QCOMPARE(QDir(_dir->work()).entryList(QDir::Files | QDir::Hidden), QStringList{"state.json"});

        // Without the limit the same write goes through.
        AtomicFile::write(path, QByteArray(size, 'x'));
        QCOMPARE(read_file(path), QByteArray(size, 'x'));
    }

    void deployer_writes_fail_loudly_on_a_full_disk_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("register_deployment") << QStringLiteral("register");
        QTest::newRow("deploy") << QStringLiteral("deploy");
        QTest::newRow("update_deployment") << QStringLiteral("update");
    }

    void deployer_writes_fail_loudly_on_a_full_disk()
    {
        QFETCH(QString, operation);
        deploy_one();
        const QString site = target(QStringLiteral("site"));
        const QByteArray registry_before = read_file(registry());
        const QByteArray manifest_before = read_file(site + QStringLiteral("/manifest.json"));
        const QByteArray env_before = read_file(site + QStringLiteral("/.env"));

        const ChildOutcome outcome = run_in_child([&] {
            limit_file_size(FILE_SIZE_LIMIT);
            return throws_halvex_error([&] {
                if (operation == QLatin1String("register")) {
                    DeploymentRecord record = DeploymentRecord::object();
                    record["name"] = "blog";
                    record["path"] = "elsewhere";
                    DeploymentInjector::register_deployment(record);
                } else if (operation == QLatin1String("deploy")) {
                    DeploymentInjector::deploy(QStringLiteral("blog"), target(QStringLiteral("second")),
                                               QStringLiteral("PHP Native"), QStringLiteral("8001"), {});
                } else {
                    DeploymentInjector::update_deployment(site, QStringLiteral("9000"),
                                                          QStringLiteral("B=2\n"));
                }
            });
        });
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));

        // Nothing vanished: the registry still lists the deployment, its files are as they were.
        QCOMPARE(read_file(registry()), registry_before);
        QCOMPARE(DeploymentInjector::get_deployments().size(), 1);
        QCOMPARE(read_file(site + QStringLiteral("/manifest.json")), manifest_before);
        QCOMPARE(read_file(site + QStringLiteral("/.env")), env_before);
        QVERIFY(QDir(_dir->work()).entryList({QStringLiteral("deployments.json*")}, QDir::Files).size() == 1);
    }

    void json_depth_limit()
    {
        QVERIFY(JsonInput::parse(nested_arrays(JsonInput::MAX_DEPTH)).is_array());
        QVERIFY_THROWS_EXCEPTION(HalvexError, JsonInput::parse(nested_arrays(JsonInput::MAX_DEPTH + 1)));
        QVERIFY_THROWS_EXCEPTION(Record::parse_error, JsonInput::parse("[1,"));
        QVERIFY(JsonInput::parse_or_discarded(nested_arrays(50000)).is_discarded());
        QVERIFY(JsonInput::parse_or_discarded("{\"a\": [1, {\"b\": null}]}").is_object());
    }

    // JSON nested far deeper than any reader accepts gets each reader's own failure, never a crash.

    void deep_catalogue_is_a_parse_error()
    {
        const ChildOutcome outcome = run_in_child([&] {
            HttpTestServer server;
            server.set_response(QStringLiteral("/api/store/products"),
                                HttpTestResponse::ok("{\"data\": [{\"id\": \"a\", \"name\": \"A\", \"x\": " +
                                                         nested_arrays(DEEP) + "}]}",
                                                     "application/json"));
            qputenv("HALVEX_PORTAL_URL", server.base_url().toEncoded());
            StdoutCapture capture;
            StoreClient client;
            bool called = false;
            bool ok = true;
            client.get_products([&](bool answer_ok, const ProductList &) {
                called = true;
                ok = answer_ok;
            });
            const bool answered = QTest::qWaitFor([&] { return called; }, 20000);
            const QString console = capture.finish();
            return answered && !ok && console.contains(QStringLiteral("[StoreAPI] Parse Error: ")) ? 0 : 1;
        });
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
    }

    // Defaults, as for any metadata file that cannot be read.
    void deep_app_metadata_gives_the_defaults()
    {
        QVERIFY(write_file(_dir->systems_root() + QStringLiteral("/tool/halvex.json"),
                           "{\"category\": \"Web\", \"x\": " + nested_arrays(DEEP) + "}"));
        const ChildOutcome outcome = run_in_child([&] {
            const QList<InstalledApp> apps = ManifestManager::get_installed_apps();
            return apps.size() == 1 && record_text(apps[0], "category") == QLatin1String("Tool") ? 0 : 1;
        });
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
    }

    void deep_registry_reads_as_no_deployment()
    {
        write_deep_registry();
        const ChildOutcome outcome = run_in_child([&] {
            return DeploymentInjector::get_deployments().isEmpty() &&
                           !DeploymentInjector::is_installed(QStringLiteral("blog")) &&
                           DeploymentInjector::check_port(QStringLiteral("8000"))
                       ? 0
                       : 1;
        });
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
    }

    // The unreadable registry is kept aside and a new list begins.
    void deep_registry_is_kept_aside_by_a_rewrite()
    {
        write_deep_registry();
        const ChildOutcome outcome = run_in_child([&] {
            DeploymentRecord record = DeploymentRecord::object();
            record["name"] = "blog";
            record["path"] = "p";
            DeploymentInjector::register_deployment(record);
            return DeploymentInjector::get_deployments().size() == 1 ? 0 : 1;
        });
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
        QCOMPARE(QDir(_dir->work()).entryList({QStringLiteral("deployments.json.corrupt-*")}).size(), 1);
    }

    void deep_manifest_fails_a_settings_change()
    {
        const QString site = write_deep_manifest();
        const ChildOutcome outcome = run_in_child([&] {
            return throws_halvex_error(
                [&] { DeploymentInjector::update_deployment(site, QStringLiteral("9000"), {}); });
        });
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
    }

    void deep_manifest_fails_a_service_start()
    {
        const QString site = write_deep_manifest();
        const ChildOutcome outcome = run_in_child([&] {
            RunnerManager::get().start_service(site);
            const QStringList logs = RunnerManager::get().get_logs(site);
            return !RunnerManager::get().is_running(site) && !logs.isEmpty() &&
                           logs.last().startsWith(QStringLiteral("System Error: "))
                       ? 0
                       : 1;
        });
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.describe()));
    }
};

QTEST_GUILESS_MAIN(TestFileSafety)
#include "test_file_safety.moc"
