#include "core/platform/platform.h"

// Above the layer on purpose: the autostart entry is a file the program owns and rewrites whole, and
// such files all go through the core's one atomic writer. Both headers are Qt Core only; a Windows
// file of the layer never includes them.
#include "core/atomic_file.h"
#include "core/halvex_error.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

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

// The arguments of the Exec line. A launcher looks the program up before it turns "%%" back into
// "%", so a program whose path holds a "%" is started through the shell, which the launcher always
// finds and which receives the path intact. (env would do the same, but it takes a path with "=" in
// it for a variable setting.)
QStringList exec_arguments(const std::vector<std::string> &arguments)
{
    QStringList result;
    for (const std::string &argument : arguments)
        result << QString::fromStdString(argument);
    if (!result.isEmpty() && result.first().contains(u'%'))
        result = QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                             QStringLiteral("exec \"$0\" \"$@\"")} +
                 result;
    return result;
}

struct EntryKey {
    QString key;
    QString value;
};

// The desktop entry: one group, the keys in the order given.
QString entry_text(const QList<EntryKey> &keys)
{
    QString text = QStringLiteral("[Desktop Entry]\n");
    for (const EntryKey &entry : keys)
        text += entry.key + u'=' + entry_value(entry.value) + u'\n';
    return text;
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
    for (const QString &argument : exec_arguments(arguments))
        exec << exec_argument(argument);
    const QString command = exec.join(u' ');

    const QString folder = autostart_dir();
    if (!QDir().mkpath(folder)) {
        result.error = "Cannot create the folder " + folder.toStdString();
        return result;
    }
    QList<EntryKey> keys{
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Name"), QString::fromStdString(name)},
        {QStringLiteral("Exec"), command},
        {QStringLiteral("Terminal"), QStringLiteral("false")},
        {QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true")},
    };
    // The launcher starts the program in this folder.
    if (!working_directory.empty())
        keys.append({QStringLiteral("Path"), QString::fromStdString(working_directory)});
    try {
        AtomicFile::write(entry_path(name), entry_text(keys).toUtf8());
    } catch (const HalvexError &error) {
        result.error = error.what();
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
