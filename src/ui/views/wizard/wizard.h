#pragma once

#include <QPoint>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <optional>

class OAuthListener;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class WizardStepper;

namespace wizard {
class SlidingStackedWidget;
}

// The first-run window: the choice of language, the sign-in through the web browser and a closing
// step, on a sliding page stack. The closing step's button emits `finished`; closing the window in
// any other way ends the program.
class Wizard : public QWidget {
    Q_OBJECT

public:
    explicit Wizard(QWidget *parent = nullptr);

    // Rebuilds the whole content in the current language, at the intro step.
    void retranslate_ui();
    void set_lang(const QString &code);
    void start_oauth();
    void on_token(const QVariant &result);
    void close_wiz();

    static constexpr int slide_delay_ms = 1000; // from a sign-in to the closing step
    static constexpr int drag_zone = 60;        // presses this close to the top edge move the window
    static constexpr int warning_width = 560;   // a sign-in whose token is lost says so in this width

    std::optional<QPoint> old_pos;
    QPointer<OAuthListener> auth_server;
    bool is_finished = false;
    wizard::SlidingStackedWidget *stack = nullptr;
    WizardStepper *stepper = nullptr;
    QFrame *main_frame = nullptr;

    // The controls of the steps, rebuilt with the content.
    QPushButton *btn_next = nullptr;
    QPushButton *btn_login = nullptr;
    QProgressBar *busy_bar = nullptr;
    QLabel *status_label = nullptr;
    QWidget *browser_help = nullptr; // the sign-in address and a button to open it again
    QLabel *login_address = nullptr;
    QPushButton *btn_open_again = nullptr;
    QPushButton *btn_finish = nullptr;

signals:
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFrame *build_title_bar();
    QWidget *init_intro();
    QWidget *init_oauth();
    QWidget *_build_browser_help(QWidget *parent); // of the sign-in step, hidden until a sign-in starts
    QWidget *init_finish();
    QPushButton *make_lang_card(const QString &code, const QString &name, const QString &native_name);
    void drop_listener();

    QUrl _login_url;
};
