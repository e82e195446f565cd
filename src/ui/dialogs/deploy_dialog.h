#pragma once

#include "ui/dialogs/base_modal.h"

#include <QString>

class QButtonGroup;
class ModernToggle;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class SlidingStackedWidget;

// Creates a new deployment: an installed application, a target folder, a port, a runtime, a document
// root and the environment text, handed to the deployer. The port is checked at every keystroke and
// the deployment is allowed only while it is free; what holds a busy port is named once the typing
// pauses for holder_pause_ms (finding it means a look through every process). The modal run ends accepted
// after a successful deployment only; the caller then refreshes its own view.
class DeployDialog : public BaseModal {
    Q_OBJECT

public:
    // With `source_name`, that installed application is selected and a target is suggested for it.
    explicit DeployDialog(QWidget *parent = nullptr, const QString &source_name = QString());

    void suggest_port();          // a free port from 8080 up, checked at once and again 200 ms later
    void check_port();            // updates the port status and the deploy button
    void browse_target();         // the system's folder chooser
    void on_source_change();      // suggests a target under HalvexApps for the selected source
    void generate_env_defaults(); // the default environment text of the current language
    // Selects the custom command "npm start" for a source whose package.json has a start script and
    // that has no server.js, and says so under the field.
    void suggest_start_command();
    void run_deploy();

    static constexpr int dialog_width = 720;
    static constexpr int dialog_height = 600;
    static constexpr int recheck_ms = 200;
    static constexpr int holder_pause_ms = 300;

    QButtonGroup *tab_group = nullptr;
    SlidingStackedWidget *stack = nullptr;
    QComboBox *source_list = nullptr;
    QLineEdit *target_field = nullptr;
    QPushButton *btn_folder = nullptr;
    QLineEdit *port_field = nullptr;
    QComboBox *runtime_list = nullptr;
    ModernToggle *network_toggle = nullptr; // reachable from the network
    QWidget *command_block = nullptr;       // the command line of the custom runtime, shown with it
    QLineEdit *command_field = nullptr;
    QLabel *command_hint = nullptr;
    QComboBox *webroot_list = nullptr;
    QPlainTextEdit *env_editor = nullptr;
    QFrame *status_dot = nullptr;
    QLabel *status_label = nullptr;
    QPushButton *btn_cancel = nullptr;
    QPushButton *btn_deploy = nullptr;

private:
    QWidget *_build_tabs();
    QWidget *_build_general_page();
    QWidget *_build_server_page();
    QWidget *_build_config_page();
    QFrame *_build_footer();
    void _show_status(const QString &text, const QString &text_colour, const QString &dot_colour);
    void _show_failure(const QString &message);
    void _name_holder(); // of the busy port in the field, after the pause

    QTimer *_holder_timer = nullptr;
    QString _busy_port; // the busy port the timer names the holder of

    bool _has_source = false;
    bool _suggested = false; // the command field holds the suggestion for the selected source
};
