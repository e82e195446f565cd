/*
 * Finds the folder option in the argument list and enters that folder, treating a missing option
 * as success.
 */
#include "core/workdir_option.h"

#include "core/console.h"

#include <QDir>

namespace workdir_option {

std::optional<QString> find(const QStringList &arguments)
{
    // The search starts at 1 to pass over the program's own name; a flag standing last has no
    // value and counts as absent.
    const qsizetype at = arguments.indexOf(FLAG, 1);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

bool apply(const QStringList &arguments)
{
    const std::optional<QString> folder = find(arguments);
    if (!folder)
        return true;
    if (folder->isEmpty() || !QDir::setCurrent(*folder)) {
        console_line(QStringLiteral("[System] Cannot work in ") + *folder);
        return false;
    }
    return true;
}

} // namespace workdir_option
