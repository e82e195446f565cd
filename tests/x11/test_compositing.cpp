/*
 * Checks the compositing answer in two ways: as a pure decision from a platform name and an
 * ownership flag, and live against the X server Qt is connected to. The live test borrows Qt's own
 * xcb connection, claims the compositing manager's selection through a helper window, then gives
 * it up and expects the answer to follow each time. It needs the xcb platform and a server where
 * no compositor runs.
 */
#include "ui/dialogs/compositing.h"

#include <QApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

// Whether a compositor runs, asked of a real X server (Xvfb, where none runs until this test takes
// the compositing manager's selection itself).

namespace {

struct Selection {
    xcb_connection_t *connection = nullptr;
    xcb_window_t owner = XCB_NONE;
    xcb_atom_t atom = XCB_ATOM_NONE;

    // Takes _NET_WM_CM_S<screen> with a window of its own, as a compositing manager does.
    explicit Selection(xcb_connection_t *c) : connection(c)
    {
        int screen_number = 0;
        char *host = nullptr;
        int display = 0;
        // The host string is allocated only when parsing succeeds; on failure the screen number
        // stays 0. A display of ":0.1" gives 1, hence _NET_WM_CM_S1.
        if (xcb_parse_display(nullptr, &host, &display, &screen_number))
            std::free(host);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Stopping while one screen remains keeps screens.data valid even if the number is too
        // high.
        for (int i = 0; i < screen_number && screens.rem > 1; ++i)
            xcb_screen_next(&screens);
        const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S") + QByteArray::number(screen_number);
        // The 0 asks the server to create the atom if it does not exist yet. Without a reply, atom
        // stays XCB_ATOM_NONE, which the test checks for.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
        if (reply)
            atom = reply->atom;
        std::free(reply);
        owner = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, owner, atom, XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    // A destroyed owner gives the selection up.
    void release()
    {
        // Makes a second call harmless, so the destructor can follow an explicit release, and
        // still cleans up when a failed QVERIFY returns early.
        if (owner == XCB_NONE)
            return;
        xcb_destroy_window(connection, owner);
        xcb_flush(connection);
        owner = XCB_NONE;
    }

    ~Selection() { release(); }
};

// Null when the platform is not X11. Qt owns the connection, so callers must not disconnect it.
xcb_connection_t *x11_connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

class TestCompositing : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and data row, so a forced answer cannot leak into the next,
    // even after a failure.
    void cleanup() { compositing::force(std::nullopt); }

    void decision_by_platform_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<bool>("composited");
        QTest::newRow("x11 with a compositing manager") << QStringLiteral("xcb") << true << true;
        QTest::newRow("x11 without one") << QStringLiteral("xcb") << false << false;
        // Off X11 the flag is false yet the expected answer is true: selection ownership matters
        // only for xcb.
        QTest::newRow("windows") << QStringLiteral("windows") << false << true;
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << false << true;
        QTest::newRow("wayland") << QStringLiteral("wayland") << false << true;
    }

    void decision_by_platform()
    {
        QFETCH(QString, platform);
        QFETCH(bool, owned);
        QFETCH(bool, composited);
        QCOMPARE(compositing::decide(platform, owned), composited);
    }

    void follows_the_compositing_manager_selection()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        xcb_connection_t *connection = x11_connection();
        QVERIFY(connection);
        QVERIFY2(!compositing::active(), "Xvfb runs no compositor");

        Selection selection(connection);
        QVERIFY(selection.atom != XCB_ATOM_NONE);
        QVERIFY(compositing::active());

        selection.release();
        QVERIFY(!compositing::active());
    }

    void a_forced_answer_wins()
    {
        compositing::force(true);
        QVERIFY(compositing::active());
        compositing::force(false);
        QVERIFY(!compositing::active());
        // Clearing the override brings back the server's answer, false here because no selection
        // is held.
        compositing::force(std::nullopt);
        QVERIFY(!compositing::active());
    }
};

QTEST_MAIN(TestCompositing)
#include "test_compositing.moc"
