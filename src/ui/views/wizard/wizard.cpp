/*
 * Builds a frameless three-page setup window and carries the user from the language choice through
 * a browser sign-in to the closing page. The constructor and each language change go through
 * retranslate_ui(), which replaces the content, so the control pointers hold only until the next
 * rebuild. start_oauth() gets a listener from SignInHandoff, and the result arrives in on_token(),
 * which either brings the sign-in button back or slides on to the last page. is_finished decides
 * in closeEvent() between an ordinary close and the end of the program.
 */
#include "ui/views/wizard/wizard.h"

#include "core/asset_manager.h"
#include "core/language_manager.h"
#include "core/oauth_listener.h"
#include "core/settings_manager.h"
#include "core/sign_in_handoff.h"
#include "core/sign_in_result.h"
#include "ui/layouts.h"
#include "ui/theme.h"
#include "ui/views/wizard/sliding_stacked_widget.h"
#include "ui/views/wizard/wizard_stepper.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// `colour` (with its alpha) laid over the opaque `base`, as an opaque "#rrggbb".
QString over(const QString &base, const QColor &colour)
{
    const QColor below(base);
    const double a = colour.alphaF();
    // Each channel is weighted by the alpha: a channel of 100 at alpha 64 over a base of 10 gives
    // 100 * 0.251 + 10 * 0.749 = 32.59, rounded to 33.
    const auto mix = [a](int top, int bottom) { return qRound(top * a + bottom * (1.0 - a)); };
    return QColor(mix(colour.red(), below.red()), mix(colour.green(), below.green()),
                  mix(colour.blue(), below.blue()))
        .name();
}

// The window's background: the base colour under a glow from the top middle. Style sheets draw one
// brush per widget, so the glow's stops are given already laid over the base.
QString frame_style()
{
    // The selectors match object names set where the widgets are built, so renaming a widget drops
    // its rule. The inner containers are transparent because the frame alone paints the gradient,
    // and an opaque one would cover it.
    return QStringLiteral(
               "QFrame#WizardFrame { background-color: qradialgradient(cx: 0.5, cy: 0, radius: 1, fx: 0.5, "
               "fy: 0, stop: 0 %1, stop: 0.3 %2, stop: 1 %3); border: 1px solid #000000; border-radius: "
               "20px; }"
               "QFrame#WizardFrame, QFrame#WizardFrame QLabel, QFrame#WizardFrame QPushButton {"
               " font-family: \"Outfit\", \"Segoe UI\", sans-serif; }"
               "QFrame#WizardFrame QWidget#WizardPage, QFrame#WizardFrame QStackedWidget,"
               " QFrame#WizardFrame QWidget#WizardStackBox, QFrame#WizardFrame QWidget#WizardStepper,"
               " QFrame#WizardFrame QWidget#WizardBrowserHelp { background: transparent; border: none; }")
        .arg(over(Theme::BG_BASE, QColor(100, 180, 255, 64)), over(Theme::BG_BASE, QColor(59, 130, 246, 26)),
             Theme::BG_BASE);
}

// Plain text is forced because QLabel otherwise guesses the format: an error text holding "<b>"
// would be taken as markup instead of shown as written.
QLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    return l;
}

// The page has no parent yet; the stack takes ownership when retranslate_ui() adds it. The object
// name ties it to the transparent rule in frame_style().
QWidget *page_widget()
{
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("WizardPage"));
    return page;
}

} // namespace

Wizard::Wizard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Wizard"));
    setWindowTitle(QStringLiteral("Halvex Setup"));
    resize(900, 600);
    // The frame draws its own rounded corners, so the system's border is dropped. The translucent
    // background keeps the area outside those corners from being painted solid.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&LanguageManager::get(), &LanguageManager::on_language_changed, this, &Wizard::retranslate_ui);
    retranslate_ui();
}

// Replaces the content as a whole, so no label stays in the old language. The top layout is made
// on the first call and reused later, since a widget that has a layout does not accept a second
// one. The current step, the status text and any warning go with the old widgets.
void Wizard::retranslate_ui()
{
    auto *layout = qobject_cast<QVBoxLayout *>(this->layout());
    if (!layout) {
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The rebuilt content starts at the intro step: a sign-in under way is abandoned. The control
    // that had the keyboard focus (a language card, after a change of language) keeps it in the new
    // content.
    drop_listener();
    QString focused_name;
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused_name = focused->objectName();
    layouts::clear(layout);

    main_frame = new QFrame(this);
    main_frame->setObjectName(QStringLiteral("WizardFrame"));
    main_frame->setStyleSheet(frame_style());
    auto *frame_layout = new QVBoxLayout(main_frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    frame_layout->setSpacing(0);

    frame_layout->addWidget(build_title_bar());

    auto *stack_box = new QWidget(main_frame);
    stack_box->setObjectName(QStringLiteral("WizardStackBox"));
    auto *stack_layout = new QVBoxLayout(stack_box);
    stack_layout->setContentsMargins(0, 0, 0, 0);
    // The stack has to exist before the pages: init_intro() uses it as the context of the next
    // button's connection.
    stack = new wizard::SlidingStackedWidget(stack_box);
    stack->setObjectName(QStringLiteral("WizardStack"));
    stack->setFrameShape(QFrame::NoFrame);
    stack_layout->addWidget(stack);
    frame_layout->addWidget(stack_box, 1);

    auto *stepper_bar = new QFrame(main_frame);
    stepper_bar->setObjectName(QStringLiteral("WizardStepperBar"));
    stepper_bar->setFixedHeight(30);
    stepper_bar->setStyleSheet(
        QStringLiteral("QFrame#WizardStepperBar { background: transparent; border: none;"
                       " border-top: 1px solid rgba(255, 255, 255, 0.05);"
                       " border-bottom-left-radius: 20px; border-bottom-right-radius: 20px; }"));
    auto *stepper_layout = new QHBoxLayout(stepper_bar);
    stepper_layout->setContentsMargins(40, 0, 40, 0);
    stepper = new WizardStepper(stepper_bar);
    stepper_layout->addWidget(stepper);
    frame_layout->addWidget(stepper_bar);

    // Connected before the pages go in: the first page added becomes current and reports index 0.
    // With no segments yet, that only stores the step; set_steps() below then makes three segments
    // and lights the first.
    connect(stack, &QStackedWidget::currentChanged, stepper, &WizardStepper::set_current_step);
    // The order of these calls sets the page indexes: intro 0, sign-in 1, finish 2. The next
    // button slides to 1 and on_token() to 2, so inserting or moving a page means changing those
    // numbers too.
    stack->addWidget(init_intro());
    stack->addWidget(init_oauth());
    stack->addWidget(init_finish());
    stepper->set_steps(stack->count());

    layout->addWidget(main_frame);
    // A widget without a name cannot be found again and gets no focus. findChild() returns one
    // match, so a control that should keep the focus needs a name unique in the frame, such as
    // "LangCard_en".
    if (!focused_name.isEmpty()) {
        if (QWidget *again = main_frame->findChild<QWidget *>(focused_name))
            again->setFocus(Qt::OtherFocusReason);
    }
}

QFrame *Wizard::build_title_bar()
{
    auto *bar = new QFrame(main_frame);
    bar->setObjectName(QStringLiteral("WizardTitleBar"));
    bar->setFixedHeight(46);
    bar->setStyleSheet(QStringLiteral("QFrame#WizardTitleBar { background: transparent; border: none;"
                                      " border-bottom: 1px solid rgba(255, 255, 255, 0.05);"
                                      " border-top-left-radius: 20px; border-top-right-radius: 20px; }"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 0, 0, 0);
    layout->setSpacing(0);

    if (const auto logo = AssetManager::get_path(QStringLiteral("logo.svg"))) {
        auto *logo_button = new QPushButton(bar);
        logo_button->setObjectName(QStringLiteral("WizardLogo"));
        logo_button->setFlat(true);
        logo_button->setIcon(QIcon(*logo));
        logo_button->setIconSize(QSize(18, 18));
        logo_button->setFocusPolicy(Qt::NoFocus);
        logo_button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        logo_button->setAccessibleName(t("a11y.wizard.logo"));
        layout->addWidget(logo_button);
        layout->addSpacing(10);
    }

    auto *title =
        label(t("app.name") + QLatin1Char(' ') + t("deploy.title"),
              QStringLiteral("font-weight: 600; font-size: 13px; color: %1;").arg(Theme::TEXT_MUTED), bar);
    title->setObjectName(QStringLiteral("WizardTitle"));
    layout->addWidget(title);
    layout->addStretch();

    // The `radius` text comes after "border-radius: 0px" in the rule, so a corner given there
    // wins. The close button uses this to follow the frame's 20-pixel top right corner when its
    // hover colour fills it.
    const auto window_button = [bar](const QString &text, const QString &name, const QString &hover,
                                     const QString &radius) {
        auto *button = new QPushButton(text, bar);
        button->setObjectName(name);
        button->setFixedSize(46, 46);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; font-weight: bold; background: transparent; border: none;"
                " border-radius: 0px; %3 }"
                "QPushButton:hover { background-color: %2; color: white; }")
                .arg(Theme::TEXT_MUTED, hover, radius));
        return button;
    };
    auto *minimize = window_button(QStringLiteral("─"), QStringLiteral("WizardMinimize"),
                                   QStringLiteral("rgba(255, 255, 255, 0.05)"), QString());
    minimize->setAccessibleName(t("a11y.wizard.minimize"));
    connect(minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    layout->addWidget(minimize);
    auto *close = window_button(QStringLiteral("✕"), QStringLiteral("WizardClose"), QStringLiteral("#e11d48"),
                                QStringLiteral("border-top-right-radius: 20px;"));
    close->setAccessibleName(t("a11y.wizard.close"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close);
    return bar;
}

QWidget *Wizard::init_intro()
{
    QWidget *page = page_widget();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(60, 60, 60, 60);
    layout->setAlignment(Qt::AlignCenter);

    auto *title =
        label(t("wizard.step_intro"),
              QStringLiteral("font-size: 56px; font-weight: 800; color: white; margin-bottom: 10px;"), page);
    title->setObjectName(QStringLiteral("IntroTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *subtitle = label(
        t("wizard.step_intro_desc"),
        QStringLiteral("color: %1; font-size: 18px; margin-bottom: 50px;").arg(Theme::TEXT_MUTED), page);
    subtitle->setObjectName(QStringLiteral("IntroSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);

    auto *languages = new QHBoxLayout();
    languages->setSpacing(30);
    languages->addStretch();
    languages->addWidget(
        make_lang_card(QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("Turkish")));
    languages->addWidget(
        make_lang_card(QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English")));
    languages->addStretch();
    layout->addLayout(languages);
    layout->addSpacing(60);

    btn_next = new QPushButton(QStringLiteral("→"), page);
    btn_next->setObjectName(QStringLiteral("WizardNext"));
    btn_next->setFixedSize(50, 50);
    btn_next->setCursor(Qt::PointingHandCursor);
    btn_next->setAccessibleName(t("a11y.wizard.next"));
    btn_next->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; font-size: 32px; font-weight: 300;"
                       " border: 1px solid %1; border-radius: 25px; }"
                       "QPushButton:hover { background-color: %1; color: white; }")
            .arg(Theme::ACCENT));
    connect(btn_next, &QPushButton::clicked, stack, [this] { stack->slideInIdx(1); });
    auto *next_row = new QHBoxLayout();
    next_row->addStretch();
    next_row->addWidget(btn_next);
    next_row->addStretch();
    layout->addLayout(next_row);
    layout->addStretch();
    return page;
}

// `name` is the bold upper line and also goes into the accessible name; `native_name` is the
// smaller lower line. The colours and the initial check state follow the language in the settings
// at the time of building, so a new choice shows its colours only after a rebuild.
QPushButton *Wizard::make_lang_card(const QString &code, const QString &name, const QString &native_name)
{
    const bool active = SettingsManager::get().language() == code;
    auto *card = new QPushButton();
    card->setObjectName(QStringLiteral("LangCard_") + code);
    card->setProperty("active", active);
    // Checkable, so assistive tools hear which language is chosen.
    card->setCheckable(true);
    card->setChecked(active);
    card->setFixedSize(200, 100);
    card->setCursor(Qt::PointingHandCursor);
    card->setAccessibleName(t("a11y.wizard.language_card").replace(QStringLiteral("{name}"), name));
    card->setStyleSheet(
        QStringLiteral("QPushButton#%1 { background-color: %2; border: 1px solid %3; border-radius: 16px; }"
                       "QPushButton#%1:hover { background-color: rgba(255, 255, 255, 0.06);"
                       " border: 1px solid %4; }")
            .arg(card->objectName(),
                 active ? QStringLiteral("rgba(59, 130, 246, 0.1)")
                        : QStringLiteral("rgba(255, 255, 255, 0.03)"),
                 active ? Theme::ACCENT : QStringLiteral("rgba(255, 255, 255, 0.1)"), Theme::ACCENT));
    auto *layout = new QVBoxLayout(card);
    layout->setSpacing(4);
    auto *first = label(name,
                        QStringLiteral("font-weight: bold; font-size: 16px; color: %1;")
                            .arg(active ? QStringLiteral("white") : QStringLiteral("#d4d4d8")),
                        card);
    first->setObjectName(QStringLiteral("LangName"));
    first->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the labels to the card, so a press or hover anywhere on its 200 by
    // 100 pixels counts as one on the button.
    first->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *second = label(native_name, QStringLiteral("color: #71717a; font-size: 13px;"), card);
    second->setObjectName(QStringLiteral("LangNative"));
    second->setAlignment(Qt::AlignCenter);
    second->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(first);
    layout->addWidget(second);
    connect(card, &QPushButton::clicked, this, [this, code] { set_lang(code); });
    return card;
}

// The sign-in step has two states on one page: at rest the button shows, and during a sign-in the
// busy bar, the status text and the browser help take its place. start_oauth() and on_token()
// switch between them by hiding and showing, and a hidden widget takes no room in the layout.
QWidget *Wizard::init_oauth()
{
    QWidget *page = page_widget();
    auto *layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignCenter);

    auto *title = label(t("wizard.step_oauth"),
                        QStringLiteral("font-size: 24px; font-weight: bold; margin-bottom: 20px;"), page);
    title->setObjectName(QStringLiteral("OAuthTitle"));
    layout->addWidget(title, 0, Qt::AlignCenter);
    auto *description =
        label(t("wizard.step_oauth_desc"), QStringLiteral("color: %1;").arg(Theme::TEXT_MUTED), page);
    description->setObjectName(QStringLiteral("OAuthDescription"));
    layout->addWidget(description, 0, Qt::AlignCenter);
    layout->addSpacing(30);

    btn_login = new QPushButton(t("wizard.btn_login"), page);
    btn_login->setObjectName(QStringLiteral("WizardLogin"));
    btn_login->setFixedWidth(250);
    btn_login->setCursor(Qt::PointingHandCursor);
    btn_login->setAccessibleName(t("a11y.wizard.sign_in"));
    btn_login->setStyleSheet(
        QStringLiteral("QPushButton { background-color: white; color: black; padding: 14px;"
                       " border-radius: 6px; font-weight: bold; border: none; }"));
    connect(btn_login, &QPushButton::clicked, this, &Wizard::start_oauth);
    layout->addWidget(btn_login, 0, Qt::AlignCenter);

    busy_bar = new QProgressBar(page);
    busy_bar->setObjectName(QStringLiteral("WizardBusy"));
    busy_bar->setFixedSize(300, 4);
    // A minimum and maximum of 0 make Qt draw a moving bar without a percentage, as the time spent
    // in the browser cannot be known.
    busy_bar->setRange(0, 0);
    busy_bar->setTextVisible(false);
    busy_bar->setAccessibleName(t("a11y.wizard.busy"));
    busy_bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; }"
                                           "QProgressBar::chunk { background-color: %2; }")
                                .arg(Theme::BG_CARD, Theme::ACCENT));
    busy_bar->hide();
    layout->addWidget(busy_bar, 0, Qt::AlignCenter);

    status_label = label(QString(), QStringLiteral("color: %1; margin-top: 10px;").arg(Theme::ACCENT), page);
    status_label->setObjectName(QStringLiteral("WizardStatus"));
    layout->addWidget(status_label, 0, Qt::AlignCenter);

    // A browser that did not open leaves the user a way on: the address to copy, and a second try.
    layout->addWidget(_build_browser_help(page), 0, Qt::AlignCenter);
    return page;
}

QWidget *Wizard::_build_browser_help(QWidget *parent)
{
    browser_help = new QWidget(parent);
    browser_help->setObjectName(QStringLiteral("WizardBrowserHelp"));
    auto *help_layout = new QVBoxLayout(browser_help);
    help_layout->setContentsMargins(0, 16, 0, 0);
    help_layout->setSpacing(6);
    auto *hint =
        label(t("wizard.browser_hint"), QStringLiteral("color: #71717a; font-size: 12px;"), browser_help);
    hint->setObjectName(QStringLiteral("WizardBrowserHint"));
    help_layout->addWidget(hint, 0, Qt::AlignCenter);
    login_address =
        label(QString(), QStringLiteral("color: %1; font-size: 12px;").arg(Theme::TEXT_MUTED), browser_help);
    login_address->setObjectName(QStringLiteral("WizardLoginAddress"));
    login_address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    login_address->setCursor(Qt::IBeamCursor);
    // Has to follow setTextInteractionFlags(), which sets the focus policy itself, to click focus
    // for these flags. StrongFocus lets the Tab key reach the address, so it can be selected and
    // copied without a mouse.
    login_address->setFocusPolicy(Qt::StrongFocus);
    login_address->setAccessibleName(t("a11y.wizard.login_address"));
    help_layout->addWidget(login_address, 0, Qt::AlignCenter);
    btn_open_again = new QPushButton(t("wizard.btn_open_again"), browser_help);
    btn_open_again->setObjectName(QStringLiteral("WizardOpenAgain"));
    btn_open_again->setCursor(Qt::PointingHandCursor);
    btn_open_again->setAccessibleName(t("a11y.wizard.open_again"));
    btn_open_again->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 6px;"
            " padding: 6px 14px; font-size: 12px; }"
            "QPushButton:hover { border: 1px solid %1; }")
            .arg(Theme::ACCENT, Theme::BORDER));
    // The address is read at the click, so it is that of the latest sign-in. No new listener is
    // started; the one from start_oauth() stays in use.
    connect(btn_open_again, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(_login_url); });
    help_layout->addWidget(btn_open_again, 0, Qt::AlignCenter);
    browser_help->hide();
    return browser_help;
}

// The subtitle has no member: on_token() looks it up as "FinishSubtitle" to put the lost-token
// warning there, so the name must stay the same in both places.
QWidget *Wizard::init_finish()
{
    QWidget *page = page_widget();
    auto *layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignCenter);

    auto *title =
        label(t("wizard.step_finish"),
              QStringLiteral("color: %1; font-size: 32px; font-weight: bold;").arg(Theme::SUCCESS), page);
    title->setObjectName(QStringLiteral("FinishTitle"));
    layout->addWidget(title, 0, Qt::AlignCenter);
    auto *subtitle =
        label(t("wizard.step_finish_desc"), QStringLiteral("color: %1;").arg(Theme::TEXT_MUTED), page);
    subtitle->setObjectName(QStringLiteral("FinishSubtitle"));
    layout->addWidget(subtitle, 0, Qt::AlignCenter);
    layout->addSpacing(40);

    btn_finish = new QPushButton(t("wizard.btn_finish"), page);
    btn_finish->setObjectName(QStringLiteral("WizardFinish"));
    btn_finish->setFixedWidth(200);
    btn_finish->setCursor(Qt::PointingHandCursor);
    btn_finish->setAccessibleName(t("a11y.wizard.finish"));
    btn_finish->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; padding: 12px;"
                       " border-radius: 6px; font-weight: bold; border: none; }")
            .arg(Theme::ACCENT));
    connect(btn_finish, &QPushButton::clicked, this, &Wizard::close_wiz);
    layout->addWidget(btn_finish, 0, Qt::AlignCenter);
    return page;
}

// Nothing is redrawn here: the manager's on_language_changed signal reaches retranslate_ui(),
// which rebuilds the pages.
void Wizard::set_lang(const QString &code)
{
    LanguageManager::get().set_language(code);
}

// Serves the first press and each new try. After a failure on_token() leaves the listener closed
// but still held, so it is given up here before the next one is made.
void Wizard::start_oauth()
{
    if (auth_server) {
        auth_server->deleteLater();
        auth_server = nullptr;
    }
    // The second callback stores the address before opening the browser, so the label and the
    // open-again button have it even if openUrl() returns false.
    OAuthListener *listener = SignInHandoff::start(
        this, [this](const QVariant &result) { on_token(result); },
        [this](const QUrl &url) {
            _login_url = url;
            return QDesktopServices::openUrl(url);
        });
    // Without a listener the busy state is not entered: the sign-in button stays in view and can
    // be pressed again.
    if (!listener) {
        status_label->setText(SignInHandoff::PORT_BUSY_TEXT);
        return;
    }
    auth_server = listener;
    btn_login->hide();
    busy_bar->show();
    status_label->setText(t("wizard.waiting_browser"));
    login_address->setText(_login_url.toString(QUrl::FullyEncoded));
    browser_help->show();
}

// Handles three outcomes: not signed in, which returns to the button; signed in with the token
// kept; and signed in with the token lost, which still moves on but with a warning. `signed_in` is
// tested first because a false `ok` alone would not tell the first from the third.
void Wizard::on_token(const QVariant &result)
{
    const SignInResult outcome = SignInResult::apply(result);
    if (!outcome.signed_in) {
        status_label->setText(QStringLiteral("Login Failed: ") + outcome.error);
        status_label->setStyleSheet(QStringLiteral("color: %1").arg(Theme::ERROR));
        busy_bar->hide();
        browser_help->hide();
        btn_login->show();
        // Closed but not deleted, since the call comes from the listener itself. The pointer is
        // kept, and start_oauth() or drop_listener() disposes of the object later.
        if (auth_server)
            auth_server->close();
        return;
    }
    if (outcome.ok) {
        status_label->setText(t("wizard.login_success"));
        status_label->setStyleSheet(QStringLiteral("color: %1").arg(Theme::SUCCESS));
    } else {
        // Signed in, but the token is lost: the user hears so here and on the closing step, where the
        // text stays until the finish button.
        const QString warning = t("wizard.token_not_kept").replace(QStringLiteral("{error}"), outcome.error);
        status_label->setStyleSheet(QStringLiteral("color: %1").arg(Theme::ERROR));
        QLabel *subtitle = stack->findChild<QLabel *>(QStringLiteral("FinishSubtitle"));
        if (subtitle)
            subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::ERROR));
        for (QLabel *shown : {status_label, subtitle}) {
            if (!shown)
                continue;
            // The store's reason can be long: the text wraps rather than widen the window.
            shown->setText(warning);
            shown->setWordWrap(true);
            shown->setAlignment(Qt::AlignCenter);
            shown->setFixedWidth(warning_width);
        }
    }
    browser_help->hide();
    // The listener is inside its own signal here: it finishes answering the browser, then goes.
    if (auth_server) {
        auth_server->close();
        auth_server->deleteLater();
        // From here the deferred deletion alone disposes of the listener; drop_listener() finds
        // null and deletes nothing.
        auth_server = nullptr;
    }
    // Leaves the result readable for a second before the closing page comes. With the stack as
    // context, the call is dropped if the stack is destroyed first, so the captured pointer is not
    // used after its end.
    QTimer::singleShot(slide_delay_ms, stack, [target = stack] { target->slideInIdx(2); });
}

// is_finished has to be set before close(), or closeEvent() would exit the program. `finished` is
// emitted first, so directly connected slots run before the window closes.
void Wizard::close_wiz()
{
    is_finished = true;
    emit finished();
    close();
}

// Deletes at once, where the other paths use deleteLater(), so the listener is gone before the
// labels its result would write to are replaced. Null needs no check, as delete ignores it.
void Wizard::drop_listener()
{
    // Never called from inside the listener's own signal.
    delete auth_server;
    auth_server = nullptr;
}

// The title bar's close button, Escape and close_wiz() all end up here; the flag tells the last
// from the others.
void Wizard::closeEvent(QCloseEvent *event)
{
    if (!is_finished) {
        // Leaving the setup before its end ends the program. exit() rather than quit(): quit would ask
        // every window first, and a main window that keeps services in the background refuses.
        event->accept();
        QCoreApplication::exit(0);
        return;
    }
    QWidget::closeEvent(event);
}

// Escape counts only without modifiers, so Shift+Escape goes to the base class. Before the setup
// is finished it ends the program, as the close button does.
void Wizard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The drag zone is 60 pixels deep, so it covers the 46-pixel title bar and 14 pixels below it: a
// press at y = 59 starts a drag, one at y = 60 does not. A set old_pos marks a drag in progress.
void Wizard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < drag_zone)
        old_pos = event->globalPosition().toPoint();
    QWidget::mousePressEvent(event);
}

// Moves the window by the distance since the last event: from (500, 300) to (510, 305) shifts it
// by (10, 5). Global coordinates are needed because local ones shift with the window itself. With
// no drag under way old_pos is empty and nothing moves.
void Wizard::mouseMoveEvent(QMouseEvent *event)
{
    if (old_pos) {
        const QPoint now = event->globalPosition().toPoint();
        move(pos() + (now - *old_pos));
        old_pos = now;
    }
    QWidget::mouseMoveEvent(event);
}

// Releasing any button ends the drag, not just the left one.
void Wizard::mouseReleaseEvent(QMouseEvent *event)
{
    old_pos.reset();
    QWidget::mouseReleaseEvent(event);
}
