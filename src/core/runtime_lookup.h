#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which interpreter runs a service of a runtime, found on the search path the service gets.
namespace runtime_lookup {

enum class Runtime { Php, Python, Node };

// The runtime a start command's first word names ("python", "node", "php"); none for any other.
std::optional<Runtime> runtime_of(const QString &first_word);

struct Interpreter {
    QStringList words; // what takes the place of the command's first word: "python3", "py -3"
    QString path;      // the executable found
};

// The first candidate of `runtime` found in the folders of `search_path` (PATH's text): python, then
// python3 (Windows: python, then the py launcher with -3); node, then nodejs; php.
std::optional<Interpreter> find(Runtime runtime, const QString &search_path);

// The first line the interpreter prints for --version ("Python 3.11.2", "v20.1.0"), asked once per
// executable and kept; empty when it says nothing within a short time.
QString version(const Interpreter &interpreter);

// The runtime's name as people know it: "PHP", "Python", "Node.js".
QString display_name(Runtime runtime);
// What to install for it on this system: the Debian package (php-cli, python3, nodejs), or on
// Windows the runtime's download page.
QString install_hint(Runtime runtime);

} // namespace runtime_lookup
