#include "support/demo_portal_process.h"
#include "support/headless_chromium.h"
#include "support/live_processes.h"
#include "support/port_probe.h"

#include "core/address_router.h"
#include "core/settings_manager.h"
#include "core/tcp_port.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>

// The road a new user walks, on the real program (build/halvex) with a fresh profile: first start,
// the wizard in English, a sign-in through a real browser against the demo portal and the program's
// own sign-in listener, the dashboard; a second start, an installation from the store, a deployment
// through the dialog, the service started, asked for a page, watched in its console and on the
// dashboard, stopped, started and restarted, left running in the tray and stopped by quitting from
// there; a third start and a sign-out. Controls are found by their accessible names (AT-SPI,
// tests/x11/road_ui.py) and pressed with real X input events (xdotool). A screenshot of the whole
// screen is saved at each step under <build>/screenshots/road/.
namespace {

const QString python = QStringLiteral("/usr/bin/python3");
const QString road_ui = QStringLiteral(HALVEX_SOURCE_DIR "/tests/x11/road_ui.py");
const QString shots = QStringLiteral(HALVEX_BINARY_DIR "/screenshots/road");
constexpr int step_ms = 60000; // one step on a loaded 2-core machine

// Runs a helper program to its end; its standard output, or nothing when it failed.
std::optional<QString> run(const QString &program, const QStringList &arguments, int timeout_ms = 30000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(5000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Screen rectangle of the showing control called `name` ("~text": whose name contains text).
std::optional<QRect> find(const QString &name, const QString &role = {})
{
    QStringList arguments{road_ui, QStringLiteral("find"), name};
    if (!role.isEmpty())
        arguments << role;
    const std::optional<QString> out = run(python, arguments);
    if (!out)
        return std::nullopt;
    const QStringList parts = out->simplified().split(QLatin1Char(' '));
    if (parts.size() != 4)
        return std::nullopt;
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

bool showing(const QString &name, int timeout_ms = step_ms)
{
    return QTest::qWaitFor([&] { return find(name).has_value(); }, timeout_ms);
}

bool checked(const QString &name)
{
    return run(python, {road_ui, QStringLiteral("checked"), name}).has_value();
}

QString accessible_tree()
{
    return run(python, {road_ui, QStringLiteral("names")}).value_or(QStringLiteral("(no tree)"));
}

// Sends real X input through xdotool (a command and its arguments).
bool keys(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

// Moves the real pointer to `point` (screen pixels) and presses `button` there.
bool pointer_click(const QPoint &point, int button)
{
    return keys({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
                 QString::number(point.y()), QStringLiteral("click"), QString::number(button)});
}

// A left click with the real pointer in the middle of the control called `name`.
bool click(const QString &name, const QString &role = {})
{
    std::optional<QRect> box;
    if (!QTest::qWaitFor([&] { return (box = find(name, role)).has_value(); }, step_ms))
        return false;
    return pointer_click(box->center(), 1);
}

// Turns the mouse wheel over the control called `over` until the one called `name` is on screen.
bool scroll_to(const QString &name, const QString &over)
{
    return QTest::qWaitFor(
        [&] {
            if (find(name))
                return true;
            if (const std::optional<QRect> box = find(over))
                pointer_click(box->center(), 5);
            return false;
        },
        step_ms);
}

// Waits until the control called `name` stays in one place (a page that slides in has settled).
bool settled(const QString &name)
{
    std::optional<QRect> before;
    return QTest::qWaitFor(
        [&] {
            const std::optional<QRect> now = find(name);
            const bool still = now && before && *now == *before;
            before = now;
            return still;
        },
        step_ms);
}

void screenshot(const QString &name)
{
    QDir().mkpath(shots);
    run(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), shots + QLatin1Char('/') + name});
}

// A failure's message: what went wrong, the accessible tree of the moment, and a screenshot of it
// saved as failed.png.
QString failure(const QString &what, const QString &name)
{
    screenshot(QStringLiteral("failed.png"));
    return what + name + QLatin1Char('\n') + accessible_tree();
}

// Fails the test when the control called `name` does not show up.
#define EXPECT_SHOWING(name)                                                                                 \
    do {                                                                                                     \
        if (!showing(name))                                                                                  \
            QFAIL(qPrintable(failure(QStringLiteral("not showing: "), name)));                               \
    } while (false)

#define CLICK(name)                                                                                          \
    do {                                                                                                     \
        if (!click(name))                                                                                    \
            QFAIL(qPrintable(failure(QStringLiteral("cannot click: "), name)));                              \
    } while (false)

// The real program as a child process, in its own working folder, with the accessibility bridge on
// and a stand-in for xdg-open that writes down the address the program wants opened.
class Program {
public:
    Program(const QString &work, const QString &portal, const QString &opener_dir)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HALVEX_PORTAL_URL"), portal);
        environment.insert(QStringLiteral("PATH"),
                           opener_dir + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        _process.setProcessEnvironment(environment);
        _process.setWorkingDirectory(work);
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
        _process.start(QStringLiteral(HALVEX_BINARY_DIR "/halvex"), {});
    }

    ~Program()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(10000);
        }
    }

    bool running() const { return _process.state() != QProcess::NotRunning; }
    // It ended by itself, with status 0 (not by a crash).
    bool ended_cleanly()
    {
        return ended() && _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
    }
    bool ended(int timeout_ms = step_ms)
    {
        return QTest::qWaitFor([this] { return _process.state() == QProcess::NotRunning; }, timeout_ms);
    }

private:
    QProcess _process;
};

// Screen rectangle of the program's icon in the notification area: its small window inside the
// tray host, found in the X window tree.
std::optional<QRect> tray_icon()
{
    const std::optional<QString> tree =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!tree)
        return std::nullopt;
    static const QRegularExpression line(
        QStringLiteral(R"(\("halvex" "Halvex"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    for (QRegularExpressionMatchIterator it = line.globalMatch(*tree); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int width = match.captured(1).toInt();
        const int height = match.captured(2).toInt();
        if (width > 1 && width <= 64 && height > 1 && height <= 64)
            return QRect(match.captured(3).toInt(), match.captured(4).toInt(), width, height);
    }
    return std::nullopt;
}

// The program's visible top-level X windows as screen rectangles.
QList<QRect> program_windows()
{
    QList<QRect> windows;
    const std::optional<QString> ids =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--classname"), QStringLiteral("halvex")});
    for (const QString &id : ids.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const std::optional<QString> shell = run(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        QMap<QString, int> values;
        for (const QString &assignment :
             shell.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(assignment.section(QLatin1Char('='), 0, 0),
                          assignment.section(QLatin1Char('='), 1).toInt());
        windows << QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                         values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }
    return windows;
}

// Fetches `url` (loopback); the body, or nothing.
std::optional<QByteArray> http_get(const QUrl &url, int timeout_ms = step_ms)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, timeout_ms) ||
        reply->error() != QNetworkReply::NoError) {
        delete reply;
        return std::nullopt;
    }
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// The folder the road deploys "Not Defteri" into: the dialog's suggestion under the home folder.
QString service_folder()
{
    return QDir::home().filePath(QStringLiteral("HalvexApps/not-defteri"));
}

// Waits until the console's output view holds `text` at least `times` times.
bool console_shows(const QString &text, int times = 1)
{
    return QTest::qWaitFor(
        [&] {
            return run(python, {road_ui, QStringLiteral("text"), QStringLiteral("Output of Not Defteri")})
                       .value_or(QString())
                       .count(text) >= times;
        },
        step_ms);
}

// Opens the tray icon's menu with the right button and presses its entry `entry` (1 = top) of
// `count`. The menu is a popup beside the icon whose accessible tree is not published, so its
// window is found in the window list. A screenshot of the open menu is saved as `shot`.
bool tray_menu_entry(int entry, int count, const QString &shot)
{
    std::optional<QRect> icon;
    if (!QTest::qWaitFor([&] { return (icon = tray_icon()).has_value(); }, step_ms) ||
        !pointer_click(icon->center(), 3))
        return false;
    std::optional<QRect> menu;
    if (!QTest::qWaitFor(
            [&] {
                for (const QRect &window : program_windows())
                    if (window.width() > 64 && window.height() > 24 && window.height() < 200)
                        menu = window;
                return menu.has_value();
            },
            step_ms))
        return false;
    screenshot(shot);
    const int row = menu->height() / count;
    return pointer_click(QPoint(menu->center().x(), menu->top() + row * (entry - 1) + row / 2), 1);
}

} // namespace

class TestRoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(python) &&
                     !run(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")})
                          .value_or(QStringLiteral("x"))
                          .size(),
                 "python3-pyatspi is needed");
        QVERIFY2(QFile::exists(chromium_path), "chromium is needed");
        QVERIFY(_portal.started());
        QVERIFY(_dir.isValid());
        _work = _dir.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(_work));
        // Fonts and the other assets of a development build are read from the working folder.
        QVERIFY(QFile::link(QStringLiteral(HALVEX_SOURCE_DIR "/assets"), _work + QStringLiteral("/assets")));
        // xdg-open of the road: it notes the address for the test's browser to visit.
        _opener = _dir.filePath(QStringLiteral("bin"));
        _opened = _dir.filePath(QStringLiteral("opened.txt"));
        QVERIFY(QDir().mkpath(_opener));
        QFile opener(_opener + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(_opened).toUtf8());
        opener.close();
        opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
        QDir().mkpath(shots);
        for (const QString &old : QDir(shots).entryList({QStringLiteral("*.png")}))
            QFile::remove(shots + QLatin1Char('/') + old);
    }

    // A step that failed leaves the program killed and the service it ran behind it (services
    // outlive a killed program): whatever still runs in the deployment's folder is ended here.
    void cleanup()
    {
        for (const qint64 pid : live_processes_in(service_folder()))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // First start: the splash, then the wizard (in Turkish until English is chosen), a sign-in
    // through a real browser, and the main window on the dashboard greeting the user.
    void first_start_signs_in()
    {
        Program program(_work, _portal.base(), _opener);
        // The splash is the program's first window (700 x 450), shown for at least its 1.6 s of
        // progress.
        QVERIFY(QTest::qWaitFor(
            [] {
                for (const QRect &window : program_windows())
                    if (window.size() == QSize(700, 450))
                        return true;
                return false;
            },
            step_ms));
        screenshot(QStringLiteral("00-splash.png"));
        EXPECT_SHOWING(QStringLiteral("Arayüz dili: English"));
        screenshot(QStringLiteral("01-wizard-language.png"));
        CLICK(QStringLiteral("Arayüz dili: English"));
        EXPECT_SHOWING(QStringLiteral("Interface language: English"));
        CLICK(QStringLiteral("Next step"));
        EXPECT_SHOWING(QStringLiteral("Sign in with the browser"));
        QVERIFY(settled(QStringLiteral("Sign in with the browser")));
        screenshot(QStringLiteral("02-wizard-sign-in.png"));
        CLICK(QStringLiteral("Sign in with the browser"));

        // The program asks the desktop to open its sign-in page; a real browser signs in there.
        QString login;
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile file(_opened);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                login = QString::fromUtf8(file.readAll()).trimmed();
                return !login.isEmpty();
            },
            step_ms));
        QVERIFY2(login.startsWith(_portal.base() + QStringLiteral("/login?")), qPrintable(login));
        EXPECT_SHOWING(QStringLiteral("Address of the sign-in page"));
        QVERIFY(settled(QStringLiteral("Address of the sign-in page")));
        screenshot(QStringLiteral("03-wizard-waiting.png"));
        const QString dom = browser_sign_in(QUrl(login), QStringLiteral("Road Tester"));
        QVERIFY2(!dom.isEmpty(), "the browser did not finish");

        EXPECT_SHOWING(QStringLiteral("Finish the setup and start"));
        QVERIFY(settled(QStringLiteral("Finish the setup and start")));
        screenshot(QStringLiteral("04-wizard-finish.png"));
        CLICK(QStringLiteral("Finish the setup and start"));
        EXPECT_SHOWING(QStringLiteral("~, Road Tester"));
        EXPECT_SHOWING(QStringLiteral("System status"));
        QVERIFY(!find(QStringLiteral("Finish the setup and start")));
        screenshot(QStringLiteral("05-dashboard.png"));

        // Closing the window with nothing running ends the program.
        CLICK(QStringLiteral("Close"));
        QVERIFY(program.ended_cleanly());
    }

    // A second start goes straight to the main window. An application is installed from the store,
    // deployed through the dialog, run, stopped and restarted; closing the window leaves it running
    // in the tray, and quitting from there stops it.
    void second_start_runs_a_service()
    {
        // The named addresses' router on a port of this run's own.
        const int router_port = unused_port();
        SettingsManager::get().set_setting(AddressRouter::PORT_SETTING, router_port);
        Program program(_work, _portal.base(), _opener);
        EXPECT_SHOWING(QStringLiteral("~, Road Tester"));
        QVERIFY(!find(QStringLiteral("Next step")));
        screenshot(QStringLiteral("06-second-start.png"));

        // Store: "Not Defteri" is installed from the portal; the library shows it.
        CLICK(QStringLiteral("Store"));
        CLICK(QStringLiteral("~Buy: Not Defteri"));
        EXPECT_SHOWING(QStringLiteral("Installed: Not Defteri"));
        QVERIFY(QFile::exists(_dir.filePath(QStringLiteral("sistemler/not-defteri/server.py"))));
        screenshot(QStringLiteral("07-store.png"));
        CLICK(QStringLiteral("Library"));
        EXPECT_SHOWING(QStringLiteral("Application: Not Defteri"));
        screenshot(QStringLiteral("08-library.png"));

        // The library's deploy button opens the dialog on that application; the port is typed in and
        // the runtime set to Python.
        CLICK(QStringLiteral("Deploy: Not Defteri"));
        EXPECT_SHOWING(QStringLiteral("Deploy the application"));
        const QString target = service_folder();
        const std::optional<QString> suggested =
            run(python,
                {road_ui, QStringLiteral("text"), QStringLiteral("Target folder"), QStringLiteral("text")});
        QCOMPARE(suggested.value_or(QString()), target);
        CLICK(QStringLiteral("Server tab"));
        QVERIFY(settled(QStringLiteral("Port")));
        const int port = unused_port();
        QVERIFY(click(QStringLiteral("Port"), QStringLiteral("text")));
        QVERIFY(keys({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
        QVERIFY(keys({QStringLiteral("type"), QString::number(port)}));
        EXPECT_SHOWING(QStringLiteral("Port %1 is available").arg(port));
        QVERIFY(click(QStringLiteral("Runtime"), QStringLiteral("combo box")));
        CLICK(QStringLiteral("Python Script"));
        QVERIFY(QTest::qWaitFor([] { return !find(QStringLiteral("PHP Native")); }, step_ms));
        screenshot(QStringLiteral("09-deploy-dialog.png"));
        CLICK(QStringLiteral("Deploy the application"));
        EXPECT_SHOWING(QStringLiteral("The application was deployed successfully."));
        EXPECT_SHOWING(QStringLiteral("Deployed: Not Defteri"));
        QVERIFY(QFile::exists(target + QStringLiteral("/server.py")));
        QVERIFY(QFile::exists(target + QStringLiteral("/.env")));

        // Services: the new deployment starts and answers on its port.
        CLICK(QStringLiteral("Services"));
        EXPECT_SHOWING(QStringLiteral("Not Defteri, stopped, port %1").arg(port));
        CLICK(QStringLiteral("Start Not Defteri"));
        EXPECT_SHOWING(QStringLiteral("Not Defteri, running on port %1").arg(port));
        const QUrl page(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        std::optional<QByteArray> body;
        QVERIFY(QTest::qWaitFor([&] { return (body = http_get(page, 2000)).has_value(); }, step_ms));
        QVERIFY2(body->contains("<h1>Not Defteri</h1>"), body->constData());
        screenshot(QStringLiteral("10-services-running.png"));

        // Opened by its name: the card shows the named address, its open button asks the desktop
        // for it, and a real browser reaches the service there through the router.
        const QString named = QStringLiteral("http://not-defteri.localhost:%1").arg(router_port);
        EXPECT_SHOWING(QStringLiteral("~not-defteri.localhost:%1").arg(router_port));
        CLICK(QStringLiteral("Open Not Defteri in the browser"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile file(_opened);
                return file.open(QIODevice::ReadOnly) &&
                       QString::fromUtf8(file.readAll()).split(u'\n').contains(named);
            },
            step_ms));
        {
            QTemporaryDir profile;
            QStringList arguments = headless_chromium_arguments(profile.path());
            arguments << QStringLiteral("--dump-dom") << named;
            const QString dom = run(chromium_path, arguments, 120000).value_or(QString());
            QVERIFY2(dom.contains(QStringLiteral("<h1>Not Defteri</h1>")), qPrintable(dom));
        }

        // Its console shows the request; so does the dashboard's live feed.
        CLICK(QStringLiteral("Console of Not Defteri"));
        QVERIFY(console_shows(QStringLiteral("[not-defteri] GET / 200")));
        screenshot(QStringLiteral("11-console.png"));
        CLICK(QStringLiteral("Home"));
        EXPECT_SHOWING(QStringLiteral("~not-defteri: [not-defteri] GET / 200"));
        screenshot(QStringLiteral("12-dashboard-feed.png"));

        // Stopped from the console, the service leaves its port free; started and restarted there,
        // it runs as a new process and answers again.
        CLICK(QStringLiteral("Services"));
        CLICK(QStringLiteral("Console of Not Defteri"));
        const QList<qint64> first = live_processes_in(target);
        QVERIFY(!first.isEmpty());
        CLICK(QStringLiteral("Stop the service"));
        QVERIFY(QTest::qWaitFor([&] { return !tcp_port::is_taken(port); }, step_ms));
        QVERIFY(QTest::qWaitFor([&] { return live_processes_in(target).isEmpty(); }, step_ms));
        CLICK(QStringLiteral("Start the service"));
        QVERIFY(QTest::qWaitFor([&] { return accepts(port); }, step_ms));
        const QList<qint64> second = live_processes_in(target);
        CLICK(QStringLiteral("Restart the service"));
        EXPECT_SHOWING(QStringLiteral("The service was restarted."));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<qint64> now = live_processes_in(target);
                return !now.isEmpty() && now != second && now != first && accepts(port);
            },
            step_ms));
        QVERIFY(http_get(page).value_or(QByteArray()).contains("<h1>Not Defteri</h1>"));
        // Three starts in all: the first, the start after the stop and the restart.
        QVERIFY(console_shows(QStringLiteral("Not Defteri listening on"), 3));
        screenshot(QStringLiteral("13-console-restarted.png"));

        // Closing the window while a service runs leaves the program in the tray, still serving.
        CLICK(QStringLiteral("Close"));
        QVERIFY(QTest::qWaitFor([] { return !find(QStringLiteral("Restart the service")); }, step_ms));
        screenshot(QStringLiteral("14-in-tray.png"));
        QVERIFY(program.running());
        QVERIFY(http_get(page).value_or(QByteArray()).contains("<h1>Not Defteri</h1>"));

        // Quitting from the tray menu stops every service: no process of it is left, its port is free.
        QVERIFY(tray_menu_entry(2, 2, QStringLiteral("15-tray-menu.png")));
        QVERIFY(program.ended_cleanly());
        QVERIFY(live_processes_in(target).isEmpty());
        QVERIFY(!tcp_port::is_taken(port));
    }

    // The third start still goes to the main window. With "minimise to the notification area" on,
    // closing the window hides it with nothing running and a click on the tray icon brings it back;
    // signing out brings the wizard back.
    void third_start_signs_out()
    {
        Program program(_work, _portal.base(), _opener);
        EXPECT_SHOWING(QStringLiteral("~, Road Tester"));
        CLICK(QStringLiteral("Settings"));
        // A control near the top: the page is taller than the window, its end needs a scroll.
        EXPECT_SHOWING(QStringLiteral("Start with the system"));
        screenshot(QStringLiteral("16-settings.png"));
        QVERIFY(click(QStringLiteral("Minimise to notification area"), QStringLiteral("check box")));
        QVERIFY(QTest::qWaitFor([] { return checked(QStringLiteral("Minimise to notification area")); },
                                step_ms));
        CLICK(QStringLiteral("Close"));
        QVERIFY(QTest::qWaitFor([] { return !find(QStringLiteral("Start with the system")); }, step_ms));
        QVERIFY(program.running());
        std::optional<QRect> icon;
        QVERIFY(QTest::qWaitFor([&] { return (icon = tray_icon()).has_value(); }, step_ms));
        QVERIFY(pointer_click(icon->center(), 1));
        EXPECT_SHOWING(QStringLiteral("Start with the system"));

        QVERIFY(scroll_to(QStringLiteral("Sign out of Halvex"), QStringLiteral("Start with the system")));
        CLICK(QStringLiteral("Sign out of Halvex"));
        EXPECT_SHOWING(QStringLiteral("Next step"));
        QVERIFY(!find(QStringLiteral("~, Road Tester")));
        screenshot(QStringLiteral("17-signed-out.png"));
        QVERIFY(program.running());
    }

private:
    // Headless chromium at the portal's login page: the page's own form, filled in with `user` and
    // submitted by the browser, which follows the portal's redirect to the program's callback. The
    // browser is handed a copy of the page (with its address as the base) that fills the form in,
    // since a headless browser has nobody to type. The final DOM, or nothing.
    QString browser_sign_in(const QUrl &login, const QString &user)
    {
        const std::optional<QByteArray> page = http_get(login);
        if (!page || !page->contains("<form"))
            return {};
        QByteArray filled = *page;
        const QByteArray head = "<base href=\"" + login.toEncoded() + "\">";
        const QByteArray head_with_base = "<head>" + head;
        const QByteArray script = "<script>document.getElementById('user').value='" + user.toUtf8() +
                                  "';document.forms[0].requestSubmit();</script></body>";
        filled.replace("<head>", head_with_base);
        filled.replace("</body>", script);
        const QString file = _dir.filePath(QStringLiteral("login.html"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(filled);
        out.close();

        QTemporaryDir profile;
        QStringList arguments = headless_chromium_arguments(profile.path(), 20000);
        arguments << QStringLiteral("--dump-dom") << QUrl::fromLocalFile(file).toString();
        return run(chromium_path, arguments, 120000).value_or(QString());
    }

    DemoPortalProcess _portal;
    QTemporaryDir _dir;
    QString _work;
    QString _opener;
    QString _opened;
};

QTEST_MAIN(TestRoad)
#include "test_road.moc"
