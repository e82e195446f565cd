#pragma once

#include "core/records.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

// Host names of the deployments: each service is reached as http://<name>.localhost:<router port>,
// which every browser resolves to the loopback address by itself. A name is one DNS label.
namespace host_name {

// The longest DNS label.
constexpr qsizetype MAX_LENGTH = 63;

// The record member that holds a name chosen by the user; absent, the name is derived.
inline constexpr const char *RECORD_KEY = "host_name";

// The name derived from a folder name: Turkish letters transliterated ("ş" gives "s", "ı" and "İ" give
// "i"), other letters stripped of their accents, upper case made lower, every run of anything but
// a-z and 0-9 made one "-", none at either end, at most MAX_LENGTH characters. "app" when nothing
// is left. "Not Defteri" gives "not-defteri".
QString from_folder(const QString &folder_name);

// True when `name` is one DNS label as stored: 1 to MAX_LENGTH characters of a-z, 0-9 and "-", not
// starting or ending with "-".
bool is_valid(const QString &name);

// `base` when it is not in `taken`, else the first of base-2, base-3 ... that is not, `base` shortened
// where the suffix would make it longer than MAX_LENGTH.
QString unique(const QString &base, const QSet<QString> &taken);

// The name of every deployment in `records`, by path: names stored in the records (when valid) first,
// in file order, each unique; then the derived names of the others, in file order, made unique among
// all. A record without a path is left out.
QMap<QString, QString> assign(const QList<DeploymentRecord> &records);

// The name of the deployment at `path` from the registry in the working directory; the name derived
// from its folder when no record has that path.
QString of(const QString &path);

// What keeps `name` from being the name of the deployment at `path` in the registry of the working
// directory.
enum class Problem { None, Invalid, Taken };
Problem problem(const QString &path, const QString &name);

// Stores `name` as the chosen name of the deployment at `path`, or removes the chosen name when
// `name` is empty, so the name is derived again. Throws HalvexError when `name` is no DNS label as
// is_valid wants it, when another deployment is reached under it, or when no record has `path`.
void set(const QString &path, const QString &name);

// The address a browser opens: http://<name>.localhost:<port>.
QString address(const QString &name, int router_port);

} // namespace host_name
