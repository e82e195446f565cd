/*
 * Drives the setup wizard from its intro through the browser sign-in to the finish step and on to
 * the main window. A demo portal plays the server, and a URL catcher records the addresses the
 * wizard opens. Tests share the saved settings, the credential store and the fixed callback port
 * 55667, so init resets the state before each test and sign-ins wait for the port. Cases that end
 * the process run this same executable again with "--child"; child_main plays the scenario there
 * and answers through its exit status and standard output.
 */
#include "core/credential_store.h"
#include "core/language_manager.h"
#include "core/oauth_listener.h"
#include "core/settings_manager.h"
#include "core/sign_in_handoff.h"
#include "support/demo_portal_process.h"
#include "support/ui/url_catcher.h"
#include "ui/main_window.h"
#include "ui/page_router.h"
#include "ui/routes.h"
#include "ui/views/settings/page_settings.h"
#include "ui/views/wizard/sliding_stacked_widget.h"
#include "ui/views/wizard/wizard.h"
#include "ui/views/wizard/wizard_stepper.h"
#include "ui/window_flow.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Reads the credential store directly instead of asking SettingsManager, so a test sees what was
// really stored. A missing token and an empty one both come back as an empty string.
QString token_in_store()
{
    const auto token =
        CredentialStore(SettingsManager::organisation() + QLatin1Char('/') + SettingsManager::application())
            .read(QStringLiteral("auth_token"));
    return token.value_or(QString());
}

// One GET on the callback port; the page that came back.
QByteArray callback(const QString &path_and_query)
{
    QNetworkAccessManager network;
    QNetworkReply *reply =
        network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:55667") + path_and_query)));
    // qWaitFor keeps the event loop running, which the wizard's listener needs in order to answer,
    // since it lives in this same process. After 10 seconds without a reply the result is empty,
    // so the caller's check for page text fails; the unfinished reply is a child of the manager
    // and goes with it.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return {};
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// Recognises a lit segment by the blue in its style sheet and returns the indexes in ascending
// order. Changing that colour in the stepper breaks these tests. Finished steps stay lit, so the
// second step gives {0, 1}.
QList<int> lit_segments(const WizardStepper *stepper)
{
    QList<int> lit;
    for (int i = 0; i < stepper->segments.size(); ++i)
        if (stepper->segments[i]->styleSheet().contains(QStringLiteral("#3b82f6")))
            lit << i;
    return lit;
}

// Hidden windows are skipped, so a null result means that no window of this kind is visible, not
// that none exists. With several visible ones the choice is arbitrary.
template <typename W> W *top_level()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<W *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Presses the sign-in button until the callback port is free for the wizard (another test program
// may hold it for a moment).
bool press_sign_in(Wizard &wizard)
{
    // The condition itself clicks, so each failed attempt is followed by another press. This works
    // because a press on a busy port leaves the button usable and auth_server null, as port_busy
    // checks.
    return QTest::qWaitFor(
        [&] {
            QTest::mouseClick(wizard.btn_login, Qt::LeftButton);
            return wizard.auth_server != nullptr;
        },
        60000);
}

// Returns the child's exit code, -1 if it had to be killed after the time limit, or -2 if it
// crashed. The codes from 3 upwards are given out by child_main. The output is replaced, not
// appended to, and is left as it was on a timeout.
int run_child(const QStringList &arguments, QString *output = nullptr, const QByteArray &portal = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!portal.isEmpty())
        environment.insert(QStringLiteral("HALVEX_PORTAL_URL"), QString::fromUtf8(portal));
    child.setProcessEnvironment(environment);
    // The child's error output goes straight to this program's own, so its warnings stay visible
    // while standard output holds just the lines to compare.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    // Two minutes is longer than the 60-second limit the child sets for itself, so a child stuck
    // in its event loop normally ends with status 3 before it is killed here.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(child.readAllStandardOutput());
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
}

} // namespace

// Most tests build their own Wizard on the stack and inspect its public members; those that need
// the hand-over between windows go through WindowFlow, which shows the windows itself.
class TestWizard : public QObject {
    Q_OBJECT

private:
    // Started in initTestCase rather than with the object, so a portal that fails to start is
    // reported as a test failure.
    std::unique_ptr<DemoPortalProcess> _portal;
    UrlCatcher _browser;

private slots:
    // Runs once before the first test. The variable has to be set before a wizard asks for the
    // login address, and child processes inherit it. A failure here makes Qt Test skip the
    // remaining tests.
    void initTestCase()
    {
        _portal = std::make_unique<DemoPortalProcess>();
        QVERIFY2(_portal->started(), "build the halvex-demo-portal target first");
        qputenv("HALVEX_PORTAL_URL", _portal->base().toUtf8());
    }

    // Clearing the settings also forgets a completed setup and the chosen language. Turkish is
    // loaded again because an earlier test may have left English behind, and the recorded
    // addresses are emptied so that counts and first() refer to the current test.
    void init()
    {
        SettingsManager::get().clear();
        LanguageManager::get().load_language(QStringLiteral("tr"));
        _browser.opened.clear();
    }

    void builds_the_intro_step()
    {
        Wizard wizard;
        QCOMPARE(wizard.windowTitle(), QStringLiteral("Halvex Setup"));
        QCOMPARE(wizard.size(), QSize(900, 600));
        QVERIFY(wizard.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(wizard.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(wizard.main_frame->objectName(), QStringLiteral("WizardFrame"));
        QCOMPARE(wizard.stack->count(), 3);
        QCOMPARE(wizard.stack->currentIndex(), 0);
        QCOMPARE(wizard.stepper->segments.size(), 3);
        QCOMPARE(lit_segments(wizard.stepper), QList<int>{0});
        QCOMPARE(wizard.findChild<QLabel *>(QStringLiteral("WizardTitle"))->text(),
                 QStringLiteral("Halvex Yeni Dağıtım"));
        QCOMPARE(wizard.findChild<QLabel *>(QStringLiteral("IntroTitle"))->text(),
                 QString::fromUtf8("Halvex'e Hoş Geldiniz"));
        QVERIFY(wizard.findChild<QPushButton *>(QStringLiteral("WizardLogo")));
        // Nothing stored: Turkish is the active card.
        QVERIFY(wizard.findChild<QPushButton *>(QStringLiteral("LangCard_tr"))->property("active").toBool());
        QVERIFY(!wizard.findChild<QPushButton *>(QStringLiteral("LangCard_en"))->property("active").toBool());
        // This wizard is not shown, so isVisible() would be false for its children whatever their
        // state; isHidden() tells whether the bar itself was hidden.
        QVERIFY(wizard.busy_bar->isHidden());
        QCOMPARE(wizard.status_label->text(), QString());
    }

    // Every control carries a name in the interface language.
    void controls_have_accessible_names()
    {
        for (const QString &code : {QStringLiteral("tr"), QStringLiteral("en")}) {
            LanguageManager::get().load_language(code);
            Wizard wizard;
            const QList<QWidget *> controls{wizard.btn_next,      wizard.btn_login,      wizard.busy_bar,
                                            wizard.login_address, wizard.btn_open_again, wizard.btn_finish};
            // The members cover controls that are not buttons, and the search adds buttons without
            // a member, such as the language cards. A button found both ways is merely checked
            // twice.
            QList<QWidget *> all = controls;
            for (QPushButton *button : wizard.findChildren<QPushButton *>())
                all << button;
            for (QWidget *control : all) {
                QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
                // A name that still begins with "a11y." would be a lookup key shown in place of
                // its translation.
                QVERIFY2(!control->accessibleName().startsWith(QLatin1String("a11y.")),
                         qPrintable(control->accessibleName()));
            }
            QCOMPARE(wizard.findChild<QPushButton *>(QStringLiteral("LangCard_en"))->accessibleName(),
                     code == QLatin1String("en") ? QStringLiteral("Interface language: English")
                                                 : QStringLiteral("Arayüz dili: English"));
        }
    }

    void english_card_rebuilds_in_english()
    {
        Wizard wizard;
        wizard.show();
        QTest::mouseClick(wizard.btn_next, Qt::LeftButton);
        QTRY_COMPARE(wizard.stack->currentIndex(), 1);
        // Back at the intro: a card click rebuilds everything there.
        wizard.retranslate_ui();
        // The card is looked up after retranslate_ui because the rebuild replaces the content; a
        // pointer taken earlier could refer to a deleted button.
        QTest::mouseClick(wizard.findChild<QPushButton *>(QStringLiteral("LangCard_en")), Qt::LeftButton);
        QCOMPARE(SettingsManager::get().get_setting(QStringLiteral("language")).toString(),
                 QStringLiteral("en"));
        QCOMPARE(wizard.stack->currentIndex(), 0);
        QCOMPARE(lit_segments(wizard.stepper), QList<int>{0});
        QCOMPARE(wizard.findChild<QLabel *>(QStringLiteral("IntroTitle"))->text(),
                 QStringLiteral("Welcome to Halvex"));
        QCOMPARE(wizard.btn_login->text(), QStringLiteral("Sign In with Browser"));
        QVERIFY(wizard.findChild<QPushButton *>(QStringLiteral("LangCard_en"))->property("active").toBool());
        QVERIFY(!wizard.findChild<QPushButton *>(QStringLiteral("LangCard_tr"))->property("active").toBool());
    }

    // A language chosen with the keyboard: the card pressed keeps the focus in the rebuilt content,
    // and the cards tell assistive tools which language is chosen.
    void language_card_keeps_the_focus_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("other");
        QTest::newRow("English") << "en"
                                 << "tr";
        // Pressing the card of the language already in use must keep the focus and the checked
        // state just like a real change.
        QTest::newRow("Turkish again") << "tr"
                                       << "en";
    }

    void language_card_keeps_the_focus()
    {
        QFETCH(QString, code);
        QFETCH(QString, other);
        Wizard wizard;
        wizard.show();
        wizard.activateWindow();
        // A widget has keyboard focus only in the active window, so without this wait the focus
        // checks below could fail for reasons outside the wizard.
        QVERIFY(QTest::qWaitForWindowActive(&wizard));
        // Finds the card anew on each call, since a press rebuilds the content and the button that
        // was pressed may no longer exist.
        const auto card = [&](const QString &language) {
            return wizard.findChild<QPushButton *>(QStringLiteral("LangCard_") + language);
        };
        card(code)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(card(code)->hasFocus());
        QTest::keyClick(card(code), Qt::Key_Space);
        QCOMPARE(SettingsManager::get().get_setting(QStringLiteral("language")).toString(), code);
        QTRY_VERIFY(card(code)->isVisible());
        QVERIFY2(card(code)->hasFocus(), QApplication::focusWidget()
                                             ? qPrintable(QApplication::focusWidget()->objectName())
                                             : "no focus");
        QVERIFY(card(code)->isCheckable());
        // Checks what a screen reader is told, which is separate from the "active" property that
        // the other tests read.
        QAccessibleInterface *chosen = QAccessible::queryAccessibleInterface(card(code));
        QVERIFY(chosen->state().checkable);
        QVERIFY(chosen->state().checked);
        QVERIFY(chosen->state().focused);
        QVERIFY(!QAccessible::queryAccessibleInterface(card(other))->state().checked);
    }

    void quick_presses_slide_once()
    {
        Wizard wizard;
        wizard.show();
        // The second click comes while the first slide is under way and must be dropped, not
        // queued. One currentChanged and a final index of 1 show that; a queued press would have
        // gone on to step 2.
        QSignalSpy changed(wizard.stack, &QStackedWidget::currentChanged);
        QTest::mouseClick(wizard.btn_next, Qt::LeftButton);
        QTest::mouseClick(wizard.btn_next, Qt::LeftButton);
        QTRY_COMPARE(changed.size(), 1);
        QTRY_VERIFY(!wizard.stack->is_sliding());
        QCOMPARE(wizard.stack->currentIndex(), 1);
        QCOMPARE(lit_segments(wizard.stepper), (QList<int>{0, 1}));
        // The old page is hidden and the new one fills the stack from its corner.
        QVERIFY(!wizard.stack->widget(0)->isVisible());
        QCOMPARE(wizard.stack->widget(1)->pos(), QPoint(0, 0));
    }

    // The whole road: the button opens the portal's login page, a user signs in there, the portal
    // sends the browser back to the program, and the wizard keeps the sign-in and slides on.
    void signs_in_through_the_portal()
    {
        WindowFlow flow;
        flow.show_wizard();
        Wizard *wizard = top_level<Wizard>();
        QVERIFY(wizard);
        QTest::mouseClick(wizard->btn_next, Qt::LeftButton);
        QTRY_COMPARE(wizard->stack->currentIndex(), 1);

        QVERIFY(press_sign_in(*wizard));
        QCOMPARE(_browser.opened, QList<QUrl>{SignInHandoff::login_url()});
        QCOMPARE(_browser.opened.first().toString(),
                 _portal->base() + QStringLiteral("/login?redirect=http://localhost:55667/callback"));
        QVERIFY(wizard->btn_login->isHidden());
        QVERIFY(!wizard->busy_bar->isHidden());
        QCOMPARE(wizard->status_label->text(), QString::fromUtf8("Tarayıcıdan yanıt bekleniyor..."));
        // The address is there to copy, and can be opened again.
        QVERIFY(!wizard->browser_help->isHidden());
        QCOMPARE(wizard->login_address->text(), _browser.opened.first().toString());
        QCOMPARE(wizard->login_address->textFormat(), Qt::PlainText);
        QVERIFY(wizard->login_address->textInteractionFlags() & Qt::TextSelectableByMouse);
        QTest::mouseClick(wizard->btn_open_again, Qt::LeftButton);
        QCOMPARE(_browser.opened.size(), 2);
        QCOMPARE(_browser.opened.last(), _browser.opened.first());

        // Created after the slide to the sign-in step, so the one signal it later counts is the
        // slide to the finish step.
        QSignalSpy changed(wizard->stack, &QStackedWidget::currentChanged);
        PortalSignIn user;
        // Started before the sign-in, so the slide can only come later than this says.
        QElapsedTimer since;
        since.start();
        // The space and the non-ASCII letter in the name also test that it survives URL encoding
        // on its way back through the redirect.
        user.sign_in(_browser.opened.first(), QString::fromUtf8("Ayşe Kaya"), QStringLiteral("Developer"));
        QTRY_VERIFY_WITH_TIMEOUT(user.done, 20000);
        QVERIFY2(user.error.isEmpty(), qPrintable(user.error));
        QCOMPARE(user.form_status, 200);
        // The query is left out because it carries a token this test cannot know in advance; it is
        // compared with the stored one further down.
        QCOMPARE(user.final_url.toString(QUrl::RemoveQuery),
                 QStringLiteral("http://localhost:55667/callback"));
        QVERIFY(user.final_body.contains("Giriş Başarılı"));

        QCOMPARE(wizard->status_label->text(), QString::fromUtf8("Giriş başarılı!"));
        QVERIFY(wizard->status_label->styleSheet().contains(QStringLiteral("#10b981")));
        QCOMPARE(SettingsManager::get().get_user(), QString::fromUtf8("Ayşe Kaya"));
        QCOMPARE(SettingsManager::get().get_role(), QStringLiteral("Developer"));
        const QString token = token_in_store();
        // In the decoded query, the part before the first "&" is the token pair. Matching it with
        // the store shows that the token the portal sent is the one that was kept.
        QCOMPARE(user.final_url.query(QUrl::FullyDecoded).section(QLatin1Char('&'), 0, 0),
                 QStringLiteral("token=") + token);
        QVERIFY(!token.isEmpty());
        QVERIFY(SettingsManager::get().is_setup_completed());
        // Opens the settings file separately and requires that the key is missing there: the token
        // belongs in the credential store, not in the plain INI file.
        QVERIFY(!QSettings(SettingsManager::get().file_name(), QSettings::IniFormat)
                     .value(QStringLiteral("auth_token"))
                     .isValid());
        QVERIFY(wizard->auth_server.isNull());

        // The finish step comes a second later; the busy bar runs until then.
        QVERIFY(!wizard->busy_bar->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 5000);
        QVERIFY2(since.elapsed() >= Wizard::slide_delay_ms, qPrintable(QString::number(since.elapsed())));
        QCOMPARE(wizard->stack->currentIndex(), 2);
        QCOMPARE(lit_segments(wizard->stepper), (QList<int>{0, 1, 2}));

        QSignalSpy finished(wizard, &Wizard::finished);
        QTest::mouseClick(wizard->btn_finish, Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        // top_level skips hidden windows, so this waits until the wizard is gone from view,
        // whether it was hidden or deleted.
        QTRY_VERIFY(top_level<Wizard>() == nullptr);
        auto *main = top_level<MainWindow>();
        QVERIFY(main);
        // Closing it would end the application's event loops (it quits): this test goes on instead.
        delete main;
    }

    void callback_without_token_then_retry()
    {
        Wizard wizard;
        wizard.show();
        QVERIFY(press_sign_in(wizard));
        // The token parameter is present but empty, which must count as no token: the browser gets
        // the failure page and the status shows error:no_token.
        QVERIFY(callback(QStringLiteral("/callback?token=")).contains("Giriş Başarısız"));
        QCOMPARE(wizard.status_label->text(), QStringLiteral("Login Failed: error:no_token"));
        QCOMPARE(wizard.status_label->styleSheet(), QStringLiteral("color: #ef4444"));
        QVERIFY(wizard.busy_bar->isHidden());
        QVERIFY(wizard.browser_help->isHidden());
        QVERIFY(!wizard.btn_login->isHidden());
        // Both outcomes are accepted, the listener already deleted or merely closed; what matters
        // is that the port is no longer held.
        QVERIFY(!wizard.auth_server || !wizard.auth_server->isListening());
        QVERIFY(!SettingsManager::get().is_setup_completed());

        // A second press starts over with a new listener, and this time it works.
        QVERIFY(press_sign_in(wizard));
        // After a failed attempt auth_server may still point at the old, closed listener, so a
        // non-null pointer alone does not prove that a new one started.
        QVERIFY(wizard.auth_server->isListening());
        PortalSignIn user;
        user.sign_in(_browser.opened.last(), QStringLiteral("Deniz"), QStringLiteral("Admin"));
        QTRY_VERIFY_WITH_TIMEOUT(user.done, 20000);
        QVERIFY2(user.error.isEmpty(), qPrintable(user.error));
        QCOMPARE(wizard.status_label->text(), QString::fromUtf8("Giriş başarılı!"));
        QCOMPARE(wizard.status_label->styleSheet(), QStringLiteral("color: #10b981"));
        QCOMPARE(SettingsManager::get().get_user(), QStringLiteral("Deniz"));
        QTRY_COMPARE_WITH_TIMEOUT(wizard.stack->currentIndex(), 2, 5000);
    }

    // A sign-in whose name is blank keeps the default name instead of an empty one.
    void blank_user_name_keeps_the_default()
    {
        Wizard wizard;
        QVERIFY(press_sign_in(wizard));
        // In a query the "+" stands for a space, so the user name arrives as a single blank. The
        // role and the token of the same callback must still be taken.
        QVERIFY(callback(QStringLiteral("/callback?token=tok-blank&user=+&role=Tester"))
                    .contains("Giriş Başarılı"));
        QCOMPARE(SettingsManager::get().get_user(), QStringLiteral("Demo User"));
        QCOMPARE(SettingsManager::get().get_role(), QStringLiteral("Tester"));
        QCOMPARE(token_in_store(), QStringLiteral("tok-blank"));
    }

    void port_busy()
    {
        QTcpServer holder;
        // The port may be in use by another test program, so taking it is retried for up to a
        // minute.
        QVERIFY(QTest::qWaitFor([&] { return holder.listen(QHostAddress::LocalHost, 55667); }, 60000));
        Wizard wizard;
        wizard.show();
        // One direct click rather than press_sign_in, which would keep pressing until the port
        // came free and so hide the busy state.
        QTest::mouseClick(wizard.btn_login, Qt::LeftButton);
        QCOMPARE(wizard.status_label->text(), SignInHandoff::PORT_BUSY_TEXT);
        QVERIFY(wizard.status_label->styleSheet().contains(QStringLiteral("#3b82f6")));
        QVERIFY(!wizard.btn_login->isHidden());
        QVERIFY(wizard.busy_bar->isHidden());
        QVERIFY(wizard.auth_server.isNull());
        QVERIFY(_browser.opened.isEmpty());
        holder.close();
        QVERIFY(press_sign_in(wizard));
        // One address in total: the press on the busy port opened nothing, so a user is not sent
        // to a login whose answer could not be received.
        QCOMPARE(_browser.opened.size(), 1);
    }

    void drag_from_the_top_only()
    {
        Wizard wizard;
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        wizard.move(100, 100);
        // The window system may apply a move late, and the drag result below is worked out from
        // this starting point.
        QTRY_COMPARE(wizard.pos(), QPoint(100, 100));
        auto *title = wizard.findChild<QLabel *>(QStringLiteral("WizardTitle"));
        QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(wizard.old_pos.has_value());
        // The move event is built by hand so that its global position is exactly the press
        // position plus (30, 20). The window must follow by the same amount, from (100, 100) to
        // (130, 120).
        QMouseEvent move(QEvent::MouseMove, QPointF(title->mapTo(&wizard, QPoint(5, 5)) + QPoint(30, 20)),
                         QPointF(*wizard.old_pos + QPoint(30, 20)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&wizard, &move);
        QCOMPARE(wizard.pos(), QPoint(130, 120));
        QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!wizard.old_pos.has_value());

        // Buttons take their presses: the window buttons start no drag, nor does a press lower down.
        for (const char *name : {"WizardMinimize", "WizardClose"}) {
            QTest::mousePress(wizard.findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
            QVERIFY2(!wizard.old_pos.has_value(), name);
        }
        // A point 200 pixels down lies below the strip that starts a drag.
        QTest::mousePress(&wizard, Qt::LeftButton, {}, QPoint(300, 200));
        QVERIFY(!wizard.old_pos.has_value());
    }

    // Leaving the setup before its end ends the program with status 0, from any step.
    void escape_ends_the_program_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape, intro") << QStringLiteral("escape-0");
        QTest::newRow("escape, sign-in") << QStringLiteral("escape-1");
        QTest::newRow("escape, finish without its button") << QStringLiteral("escape-2");
        QTest::newRow("close button") << QStringLiteral("close-button");
    }

    void escape_ends_the_program()
    {
        QFETCH(QString, how);
        QString output;
        // This needs a process of its own, because leaving the wizard quits the application and
        // would take the test run with it. Status 0 together with the single expected line means
        // that the wizard appeared and then ended the program normally.
        QCOMPARE(run_child({how}, &output), 0);
        QCOMPARE(output, QStringLiteral("wizard shown\n"));
    }

    // Closing on the finish step after a sign-in: the sign-in is kept and the next start goes
    // straight to the main window.
    void next_start_after_closing_on_the_finish_step()
    {
        QString output;
        // The two children share nothing but the saved settings and credentials. The first signs
        // in and closes, and the second must find the completed setup there; init has cleared the
        // state, so an older sign-in cannot make this pass.
        QCOMPARE(run_child({QStringLiteral("sign-in-then-close")}, &output, _portal->base().toUtf8()), 0);
        QCOMPARE(output, QStringLiteral("wizard shown\nfinish step\n"));
        QCOMPARE(run_child({QStringLiteral("start")}, &output), 0);
        QCOMPARE(output, QStringLiteral("MainWindow\n"));
    }

    // Sign-out closes the main window and shows the wizard, whose intro is Turkish again; signing in
    // once more opens a new main window with one notification-area icon.
    void sign_out_and_in_again()
    {
        SettingsManager::get().save_auth(QStringLiteral("Old"), QStringLiteral("Admin"),
                                         QStringLiteral("tok-old"));
        SettingsManager::get().set_setup_completed(true);
        // English is chosen so that a Turkish intro after the sign-out proves that the language
        // was reset, not just left alone.
        LanguageManager::get().set_language(QStringLiteral("en"));
        WindowFlow flow;
        flow.show_main();
        // A QPointer becomes null when its window is deleted, so the wait below checks that the
        // old main window is destroyed and not only hidden.
        QPointer<MainWindow> first = top_level<MainWindow>();
        QVERIFY(first);
        auto *page = qobject_cast<PageSettings *>(first->router->page(routes::settings));
        QVERIFY(page);
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("BtnLogout")), Qt::LeftButton);
        QTRY_VERIFY(first.isNull());
        Wizard *wizard = top_level<Wizard>();
        QVERIFY(wizard);
        QVERIFY(wizard->findChild<QPushButton *>(QStringLiteral("LangCard_tr"))->property("active").toBool());
        QCOMPARE(token_in_store(), QString());

        QTest::mouseClick(wizard->btn_next, Qt::LeftButton);
        QTRY_COMPARE(wizard->stack->currentIndex(), 1);
        QVERIFY(press_sign_in(*wizard));
        PortalSignIn user;
        user.sign_in(_browser.opened.last(), QStringLiteral("New"), QStringLiteral("User"));
        QTRY_VERIFY_WITH_TIMEOUT(user.done, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(wizard->stack->currentIndex(), 2, 5000);
        QTest::mouseClick(wizard->btn_finish, Qt::LeftButton);
        QTRY_VERIFY(top_level<Wizard>() == nullptr);
        int windows = 0;
        // Counts hidden windows too, unlike top_level, so an old main window left behind unseen
        // would make this 2.
        for (QWidget *widget : QApplication::topLevelWidgets())
            windows += qobject_cast<MainWindow *>(widget) != nullptr;
        QCOMPARE(windows, 1);
        auto *second = top_level<MainWindow>();
        QVERIFY(second);
        QCOMPARE(qobject_cast<PageSettings *>(second->router->page(routes::settings))
                     ->findChild<QLabel *>(QStringLiteral("ValueUser"))
                     ->text(),
                 QStringLiteral("New"));
        delete second;
    }
};

// Child processes: the program's flow in a process of its own, for what ends the process.
static int child_main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without this, Qt itself would quit once the last window closed, and the child would end with
    // status 0 even if the wizard did not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The arguments are the program, "--child" and then the scenario. A missing scenario reads as
    // an empty string, which matches no branch and ends in status 6.
    const QString how = QCoreApplication::arguments().value(2);
    // Nothing here may hang: a child that is never ended says so by its status.
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    WindowFlow flow;
    const auto say = [](const char *line) {
        // Standard output is a pipe here and therefore buffered; flushing each line lets the
        // parent receive it even if the process then ends abruptly.
        std::printf("%s\n", line);
        std::fflush(stdout);
    };

    // Lets the flow choose a window from the saved settings and prints the class of each visible
    // top-level window. One exact line in the parent's comparison thus also rules out a second
    // window. No event loop is needed.
    if (how == QLatin1String("start")) {
        QWidget splash;
        flow.check_flow(&splash);
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                say(widget->metaObject()->className());
        return 0;
    }

    flow.show_wizard();
    Wizard *wizard = top_level<Wizard>();
    if (!wizard)
        return 4;
    say("wizard shown");
    if (how.startsWith(QLatin1String("escape-"))) {
        // Skips the 7 characters of "escape-", so "escape-1" gives step 1.
        const int step = how.mid(7).toInt();
        // The zero timer fires once app.exec() is running. Quitting before that would have no
        // effect, and the loop would then run until the time limit.
        QTimer::singleShot(0, wizard, [wizard, step] {
            wizard->stack->slideInIdx(step);
            if (!QTest::qWaitFor([&] { return wizard->stack->currentIndex() == step; }, 5000))
                QCoreApplication::exit(7);
            QTest::keyClick(wizard, Qt::Key_Escape);
        });
    } else if (how == QLatin1String("close-button")) {
        QTimer::singleShot(0, wizard, [wizard] {
            QTest::mouseClick(wizard->findChild<QPushButton *>(QStringLiteral("WizardClose")),
                              Qt::LeftButton);
        });
    } else if (how == QLatin1String("sign-in-then-close")) {
        auto *browser = new UrlCatcher;
        auto *user = new PortalSignIn(&app);
        // The sign-in button is clicked directly, without sliding to its step first. The URL
        // catcher already exists at this point, so it receives the login address.
        QTimer::singleShot(0, wizard, [=] {
            if (!press_sign_in(*wizard) || browser->opened.isEmpty())
                QCoreApplication::exit(5);
            user->sign_in(browser->opened.first(), QStringLiteral("Kalıcı"), QStringLiteral("Admin"));
        });
        QObject::connect(wizard->stack, &QStackedWidget::currentChanged, wizard, [=](int index) {
            // Index 2 is the finish step; a change to another step must not close the wizard.
            if (index != 2)
                return;
            say("finish step");
            wizard->close();
        });
    } else {
        return 6;
    }
    // Returns the status the application was asked to quit with, which the parent compares with 0.
    return app.exec();
}

// Written out instead of QTEST_MAIN because "--child" has to be caught before Qt Test reads the
// arguments and before a QApplication exists; child_main creates its own, and a process may hold
// just one.
int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child_main(argc, argv);
    QApplication app(argc, argv);
    TestWizard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_wizard.moc"
