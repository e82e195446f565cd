/*
 * Turns deployment folder names into DNS labels and keeps them distinct across the registry.
 * Derived names are not stored: assign computes the whole path-to-name map afresh from the
 * records, and both of and problem read that map, so a lookup and a conflict check agree. Adding,
 * removing or reordering records can therefore change the number at the end of a derived name. set
 * passes a non-empty name through problem before writing it.
 */
#include "core/host_name.h"

#include "core/deployment_injector.h"
#include "core/halvex_error.h"

#include <QFileInfo>

namespace host_name {

namespace {

// Turkish letters whose plain form is not what stripping the accent gives (dotless ı, dotted İ), and
// the others, so the rule does not hang on the Unicode tables alone.
QChar turkish_plain(QChar c)
{
    switch (c.unicode()) {
    case u'ç':
    case u'Ç':
        return u'c';
    case u'ğ':
    case u'Ğ':
        return u'g';
    case u'ı':
    case u'İ':
        return u'i';
    case u'ö':
    case u'Ö':
        return u'o';
    case u'ş':
    case u'Ş':
        return u's';
    case u'ü':
    case u'Ü':
        return u'u';
    default:
        return c;
    }
}

bool is_label_char(QChar c)
{
    // ASCII ranges on purpose: QChar::isLetterOrNumber would also accept letters of other scripts.
    // Upper case fails too, so from_folder lowers its text first.
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

QString trimmed_to(QString name, qsizetype length)
{
    name.truncate(length);
    while (name.endsWith(u'-'))
        name.chop(1);
    return name;
}

QString folder_of(const QString &path)
{
    return QFileInfo(DeploymentInjector::folder_path(path)).fileName();
}

} // namespace

QString from_folder(const QString &folder_name)
{
    QString plain;
    for (const QChar c : folder_name)
        plain += turkish_plain(c);
    // KD splits an accented letter into its base and combining marks, "é" into "e" and an accent;
    // the loop below drops the marks without opening a gap.
    plain = plain.normalized(QString::NormalizationForm_KD).toLower();

    QString name;
    bool gap = false;
    for (const QChar c : std::as_const(plain)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (is_label_char(c)) {
            // A gap is written only once another label character follows, so "--My  App!" gives
            // "my-app".
            if (gap && !name.isEmpty())
                name += u'-';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    // The cut can fall just behind a "-", which is then removed as well.
    name = trimmed_to(name, MAX_LENGTH);
    return name.isEmpty() ? QStringLiteral("app") : name;
}

bool is_valid(const QString &name)
{
    if (name.isEmpty() || name.size() > MAX_LENGTH || name.startsWith(u'-') || name.endsWith(u'-'))
        return false;
    for (const QChar c : name) {
        if (!is_label_char(c) && c != u'-')
            return false;
    }
    return true;
}

QString unique(const QString &base, const QSet<QString> &taken)
{
    if (!taken.contains(base))
        return base;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral("-%1").arg(n);
        // A 63-character base is cut to 61 before "-2" is added.
        const QString name = trimmed_to(base, MAX_LENGTH - suffix.size()) + suffix;
        if (!taken.contains(name))
            return name;
    }
}

QMap<QString, QString> assign(const QList<DeploymentRecord> &records)
{
    QMap<QString, QString> names;
    QSet<QString> taken;
    QList<QString> derived; // paths in file order
    for (const DeploymentRecord &record : records) {
        const QString path = record_text(record, "path");
        // The first record of a path wins; a later duplicate is skipped even if it holds a chosen
        // name.
        if (path.isEmpty() || names.contains(path) || derived.contains(path))
            continue;
        const QString chosen = record_text(record, RECORD_KEY);
        if (is_valid(chosen)) {
            const QString name = unique(chosen, taken);
            names.insert(path, name);
            taken.insert(name);
        } else {
            derived << path;
        }
    }
    // Runs after all chosen names are taken: a folder "Shop" listed before a record with the
    // chosen name "shop" becomes "shop-2".
    for (const QString &path : std::as_const(derived)) {
        const QString name = unique(from_folder(folder_of(path)), taken);
        names.insert(path, name);
        taken.insert(name);
    }
    return names;
}

QString of(const QString &path)
{
    return assign(DeploymentInjector::get_deployments()).value(path, from_folder(folder_of(path)));
}

Problem problem(const QString &path, const QString &name)
{
    if (!is_valid(name))
        return Problem::Invalid;
    const QMap<QString, QString> names = assign(DeploymentInjector::get_deployments());
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // Derived names count as taken too, while the deployment's own current name can be stored
        // again.
        if (it.key() != path && it.value() == name)
            return Problem::Taken;
    }
    return Problem::None;
}

void set(const QString &path, const QString &name)
{
    if (name.isEmpty()) {
        DeploymentInjector::set_record_member(path, RECORD_KEY, Record());
        return;
    }
    switch (problem(path, name)) {
    case Problem::Invalid:
        throw HalvexError(QStringLiteral("Not a host name: ") + name);
    case Problem::Taken:
        throw HalvexError(QStringLiteral("Host name in use: ") + name);
    case Problem::None:
        break;
    }
    DeploymentInjector::set_record_member(path, RECORD_KEY, to_utf8(name));
}

QString address(const QString &name, int router_port)
{
    return QStringLiteral("http://%1.localhost:%2").arg(name).arg(router_port);
}

} // namespace host_name
