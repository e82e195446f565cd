#include "core/platform/platform.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

// Linux desktops start the XDG autostart entries of the user's config folder at logon. Other POSIX
// systems have no such place that the program knows of.

namespace {

#if defined(__linux__)
constexpr bool has_xdg_autostart = true;
#else
constexpr bool has_xdg_autostart = false;
#endif

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset or not absolute.
QString autostart_dir()
{
    const QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base =
        QDir::isAbsolutePath(config_home) ? config_home : QDir::homePath() + QStringLiteral("/.config");
    return QDir(base).filePath(QStringLiteral("autostart"));
}

QString entry_path(const std::string &name)
{
    return QDir(autostart_dir()).filePath(QString::fromStdString(name) + QStringLiteral(".desktop"));
}

// One argument of an Exec line: in double quotes with '"', '`', '$' and '\' escaped by a backslash,
// and '%' doubled, since it would start a field code otherwise.
QString exec_argument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

// A value of a desktop entry: backslashes and control characters written as escape sequences.
QString entry_value(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

// The Path key: the launcher starts the program in that folder.
QString working_directory_line(const std::string &folder)
{
    if (folder.empty())
        return {};
    return QStringLiteral("Path=") + entry_value(QString::fromStdString(folder)) + u'\n';
}

} // namespace

namespace platform {

bool autostart_supported()
{
    return has_xdg_autostart;
}

AutostartResult autostart_enable(const std::string &name, const std::vector<std::string> &arguments,
                                 const std::string &working_directory)
{
    AutostartResult result;
    QStringList exec;
    for (const std::string &argument : arguments)
        exec << exec_argument(QString::fromStdString(argument));
    const QString command = exec.join(u' ');

    const QString folder = autostart_dir();
    if (!QDir().mkpath(folder)) {
        result.error = "Cannot create the folder " + folder.toStdString();
        return result;
    }
    const QString entry_name = entry_value(QString::fromStdString(name));
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + entry_name +
                         QStringLiteral("\nExec=") + entry_value(command) +
                         QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n") +
                         working_directory_line(working_directory);
    QSaveFile file(entry_path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        result.error = file.errorString().toStdString();
        return result;
    }
    result.ok = true;
    result.changed = true;
    result.command = command.toStdString();
    return result;
}

AutostartResult autostart_disable(const std::string &name)
{
    AutostartResult result;
    QFile file(entry_path(name));
    if (!file.exists()) {
        result.ok = true;
        return result;
    }
    if (!file.remove()) {
        result.error = file.errorString().toStdString();
        return result;
    }
    result.ok = true;
    result.changed = true;
    return result;
}

} // namespace platform
