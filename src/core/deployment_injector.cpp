#include "core/deployment_injector.h"

#include "core/atomic_file.h"
#include "core/command_line.h"
#include "core/console.h"
#include "core/env_file.h"
#include "core/file_tree.h"
#include "core/halvex_error.h"
#include "core/json_input.h"
#include "core/platform/platform.h"
#include "core/language_manager.h"
#include "core/systems_root.h"
#include "core/tcp_port.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

constexpr int REMOVAL_ATTEMPTS = 50;
constexpr unsigned long REMOVAL_PAUSE_MS = 100;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// `name` inside the deployment folder `path`, by the same path rule as every other file operation.
QString join(const QString &path, const char *name)
{
    const QString folder = DeploymentInjector::folder_path(path);
    if (folder.isEmpty())
        return QString::fromLatin1(name);
    if (folder.endsWith(u'/'))
        return folder + QLatin1String(name);
    return folder + u'/' + QLatin1String(name);
}

std::optional<quint16> port_number(const QString &port)
{
    return tcp_port::parse(port.toStdString());
}

void require_port(const QString &port)
{
    if (!port_number(port))
        throw HalvexError(
            i18n::tr(QStringLiteral("deploy.port_out_of_range")).replace(QStringLiteral("{port}"), port));
}

// A string member of `record` equal to `text`.
bool member_equals(const Record &record, const char *key, const QString &text)
{
    if (!record.is_object())
        return false;
    const auto it = record.find(key);
    return it != record.end() && it->is_string() && from_utf8(it->get<std::string>()) == text;
}

// 4-space indentation, ": " between key and value, every non-ASCII character as a \u escape.
QByteArray json_bytes(const Record &value)
{
    return QByteArray::fromStdString(value.dump(4, ' ', true, Record::error_handler_t::replace));
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw HalvexError(file.errorString() + QStringLiteral(": ") + native(path));
    return file.readAll();
}

// Replaces the file whole and atomically; line breaks become the platform's own (CR LF on Windows).
// With `replace_link`, a link at `path` is replaced by the file instead of being written through, so a
// deployment folder never writes outside itself.
void write_file(const QString &path, const QByteArray &content, bool replace_link)
{
    if (replace_link) {
        const QFileInfo info(path);
        if ((info.isSymbolicLink() || info.isJunction()) && !QFile::remove(path))
            throw HalvexError(QStringLiteral("Cannot replace the link: ") + native(path));
    }
    AtomicFile::write(path, content);
}

struct Registry {
    enum class State { Missing, Unreadable, Read };
    State state = State::Missing;
    Record list = Record::array();
};

Registry read_registry()
{
    QFile file(QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {Registry::State::Unreadable, Record::array()};
    Record value = JsonInput::parse_or_discarded(file.readAll());
    if (!value.is_array())
        return {Registry::State::Unreadable, Record::array()};
    return {Registry::State::Read, std::move(value)};
}

// Copies a registry that cannot be read beside it before it is replaced, so nothing is lost unseen.
void keep_unreadable_registry()
{
    const QString registry = QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE);
    const QString base = registry + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString backup = base;
    for (int n = 2; FileTree::entry_exists(backup); ++n)
        backup = base + u'-' + QString::number(n);
    QFile file(registry);
    if (!file.copy(backup))
        throw HalvexError(
            QStringLiteral("Cannot keep a copy of the unreadable %1: %2").arg(registry, file.errorString()));
    console_line(QStringLiteral("[Deployer] %1 could not be read; kept it as %2 and started a new list")
                     .arg(registry, backup));
}

// The registry about to be rewritten: empty when missing, and an unreadable one is kept aside first.
Record registry_for_rewrite()
{
    Registry registry = read_registry();
    if (registry.state == Registry::State::Unreadable)
        keep_unreadable_registry();
    return std::move(registry.list);
}

void write_registry(const Record &list)
{
    write_file(QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE), json_bytes(list), false);
}

QSet<QString> taken_ports(const Record &list)
{
    QSet<QString> ports;
    for (const Record &record : list) {
        const QString port = record_port(record);
        if (!port.isEmpty())
            ports.insert(port);
    }
    return ports;
}

// The ports of the registry's records. The port check runs at every keystroke of the deploy dialog
// and the registry may hold a thousand records: the list is parsed again only when the file's bytes
// differ from those of the last parse (reading them costs a fraction of parsing them).
QSet<QString> registry_ports()
{
    static QMutex mutex;
    static QByteArray parsed_bytes;
    static bool parsed_once = false;
    static QSet<QString> ports;

    QFile file(QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QMutexLocker lock(&mutex);
    if (!parsed_once || bytes != parsed_bytes) {
        const Record list = JsonInput::parse_or_discarded(bytes);
        ports = list.is_array() ? taken_ports(list) : QSet<QString>();
        parsed_bytes = bytes;
        parsed_once = true;
    }
    return ports;
}

bool port_free(const QString &port, const QSet<QString> &taken)
{
    if (taken.contains(port))
        return false;
    const std::optional<quint16> number = port_number(port);
    if (!number)
        return false;
    return !tcp_port::is_taken(*number);
}

QString start_command(const QString &runtime, const QString &port, const QString &doc_root)
{
    if (runtime.startsWith(QLatin1String("PHP"))) {
        QString root;
        if (doc_root.isEmpty() || doc_root == QLatin1String("/"))
            root = QStringLiteral(".");
        else if (doc_root.startsWith(u'/'))
            root = u'.' + doc_root;
        else
            root = QStringLiteral("./") + doc_root;
        // Loopback only, until the user makes the deployment reachable from the network.
        return QStringLiteral("php -S ") + QLatin1String(DeploymentInjector::LOOPBACK_HOST) + u':' + port +
               QStringLiteral(" -t \"") + root + u'"';
    }
    if (runtime.startsWith(QLatin1String("Python")))
        return QStringLiteral("python server.py --port ") + port;
    if (runtime.startsWith(QLatin1String("Node")))
        return QStringLiteral("node server.js --port ") + port;
    return {};
}

} // namespace

bool DeploymentInjector::check_port(const QString &port)
{
    return port_free(port, registry_ports());
}

int DeploymentInjector::find_available_port(int start_port)
{
    // One reading of the registry serves every candidate; nothing else writes it meanwhile.
    const QSet<QString> taken = registry_ports();
    for (int port = std::max(start_port, 1); port < 65535; ++port) {
        if (port_free(QString::number(port), taken))
            return port;
    }
    return 0;
}

void DeploymentInjector::deploy(const QString &source_name, const QString &target_path,
                                const QString &runtime, const QString &port, const QString &env_content,
                                bool overwrite, const QString &doc_root)
{
    require_port(port);
    const QString root = SystemsRoot::path();
    if (!SystemsRoot::is_plain_folder_name(source_name))
        throw HalvexError(
            QString::fromStdString(std::make_error_code(std::errc::invalid_argument).message()) +
            QStringLiteral(": ") + source_name);
    const QString source = QDir(root).filePath(source_name);
    const QString folder = folder_path(target_path);

    if (FileTree::entry_exists(folder)) {
        if (!overwrite)
            throw HalvexError(QStringLiteral("Hedef klasör zaten var!"));
        check_overwrite_target(source_name, folder);
        _remove_tree_retrying(folder, RemovalVariant::Deployment);
    }
    if (const FileTreeError error = FileTree::copy_tree(source, folder))
        throw HalvexError(error.message());

    ServiceManifest manifest = ServiceManifest::object();
    manifest["name"] = to_utf8(source_name);
    manifest["runtime"] = to_utf8(runtime);
    manifest["port"] = to_utf8(port);
    manifest["doc_root"] = to_utf8(doc_root);
    manifest["command"] = to_utf8(start_command(runtime, port, doc_root));
    write_file(join(target_path, MANIFEST_FILE), json_bytes(manifest), true);

    write_file(join(target_path, ENV_FILE), (QStringLiteral("PORT=") + port + u'\n' + env_content).toUtf8(),
               true);

    DeploymentRecord record = DeploymentRecord::object();
    record["name"] = to_utf8(source_name);
    record["path"] = to_utf8(target_path);
    record["port"] = to_utf8(port);
    record["runtime"] = to_utf8(runtime);
    record["doc_root"] = to_utf8(doc_root);
    record["status"] = "stopped";

    // The path is the deployment's identity: records left from an earlier deployment into the same
    // folder describe what was just replaced, so the new record takes their place.
    Record list = registry_for_rewrite();
    Record kept = Record::array();
    for (Record &entry : list) {
        if (!member_equals(entry, "path", target_path))
            kept.push_back(std::move(entry));
    }
    kept.push_back(std::move(record));
    write_registry(kept);
}

namespace {

// The forms under which a folder is compared: its absolute path without "." and ".." steps, and,
// when it exists, the path with every link resolved. Both use forward slashes.
QStringList comparable_forms(const QString &path)
{
    const QFileInfo info(path);
    QStringList forms{QDir::cleanPath(info.absoluteFilePath())};
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty() && !forms.contains(canonical))
        forms << canonical;
    return forms;
}

constexpr Qt::CaseSensitivity PATH_CASE =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// True when `inner` is `outer` or lies inside it.
bool same_or_inside(const QString &inner, const QString &outer)
{
    if (inner.compare(outer, PATH_CASE) == 0)
        return true;
    const QString prefix = outer.endsWith(u'/') ? outer : outer + u'/';
    return inner.startsWith(prefix, PATH_CASE);
}

// Weakest first: where two ways of judging differ, the stronger finding holds.
enum class Relation { None, Inside, Contains, Same };

using platform::FileIdentity;

std::optional<FileIdentity> identity_of(const QString &path)
{
    return platform::file_identity(QFileInfo(path).filesystemFilePath());
}

// A folder as the guard compares it: by its path texts, and by the file identities of the folder itself
// and of every folder above it. Identities see what the texts cannot: a bind mount or a second mount of
// the same folder has a path of its own, with nothing in it that leads to the other.
struct Folder {
    QStringList forms;
    std::optional<FileIdentity> self;
    std::vector<FileIdentity> above; // the folders that hold it, up to the root, over every form
};

Folder folder_of(const QString &path)
{
    Folder folder{comparable_forms(path), identity_of(path), {}};
    for (const QString &form : folder.forms) {
        std::filesystem::path step = QFileInfo(form).filesystemFilePath();
        while (step.has_relative_path()) {
            step = step.parent_path();
            if (const std::optional<FileIdentity> identity = platform::file_identity(step))
                folder.above.push_back(*identity);
        }
    }
    return folder;
}

bool holds(const std::vector<FileIdentity> &identities, const std::optional<FileIdentity> &identity)
{
    return identity && std::find(identities.begin(), identities.end(), *identity) != identities.end();
}

// How the folder `target` stands to the folder `other`, over every form of both and by identity.
Relation relation(const Folder &target, const Folder &other)
{
    Relation found = Relation::None;
    for (const QString &t : target.forms) {
        for (const QString &o : other.forms) {
            if (t.compare(o, PATH_CASE) == 0)
                return Relation::Same;
            if (same_or_inside(o, t))
                found = Relation::Contains;
            else if (found == Relation::None && same_or_inside(t, o))
                found = Relation::Inside;
        }
    }
    if (target.self && target.self == other.self)
        return Relation::Same;
    if (holds(other.above, target.self))
        return Relation::Contains;
    if (holds(target.above, other.self))
        return std::max(found, Relation::Inside);
    return found;
}

// True when `target` is a file system or drive root under any of its names.
bool is_root(const Folder &target)
{
    for (const QString &form : target.forms) {
        if (QDir(form).isRoot())
            return true;
    }
    if (!target.self)
        return false;
    const QFileInfoList drives = QDir::drives();
    return std::any_of(drives.begin(), drives.end(), [&](const QFileInfo &drive) {
        return identity_of(drive.absoluteFilePath()) == target.self;
    });
}

[[noreturn]] void refuse(const QString &reason)
{
    throw HalvexError(reason + QStringLiteral("; temiz kurulum için silinmez."));
}

} // namespace

void DeploymentInjector::check_overwrite_target(const QString &source_name, const QString &target_path)
{
    const Folder target = folder_of(folder_path(target_path));
    if (is_root(target))
        refuse(QStringLiteral("Hedef bir sürücü kökü"));
    const Relation home = relation(target, folder_of(QDir::homePath()));
    if (home == Relation::Same)
        refuse(QStringLiteral("Hedef ev klasörünüz"));
    if (home == Relation::Contains)
        refuse(QStringLiteral("Hedef ev klasörünüzü içeriyor"));
    const Relation work = relation(target, folder_of(QDir::currentPath()));
    if (work == Relation::Same)
        refuse(QStringLiteral("Hedef programın çalışma klasörü"));
    if (work == Relation::Contains)
        refuse(QStringLiteral("Hedef programın çalışma klasörünü içeriyor"));
    const QString root = SystemsRoot::path();
    const Relation systems = relation(target, folder_of(root));
    if (systems == Relation::Same)
        refuse(QStringLiteral("Hedef uygulamalar klasörü"));
    if (systems == Relation::Contains)
        refuse(QStringLiteral("Hedef uygulamalar klasörünü içeriyor"));
    if (source_name.isEmpty())
        return;
    switch (relation(target, folder_of(QDir(root).filePath(source_name)))) {
    case Relation::Same:
        refuse(QStringLiteral("Hedef kaynak uygulamanın klasörü"));
    case Relation::Inside:
        refuse(QStringLiteral("Hedef kaynak uygulamanın klasörünün içinde"));
    case Relation::Contains:
        refuse(QStringLiteral("Hedef kaynak uygulamanın klasörünü içeriyor"));
    case Relation::None:
        break;
    }
}

void DeploymentInjector::register_deployment(const DeploymentRecord &data)
{
    Record list = registry_for_rewrite();
    list.push_back(data);
    write_registry(list);
}

bool DeploymentInjector::is_installed(const QString &name)
{
    const Record list = read_registry().list;
    return std::any_of(list.begin(), list.end(),
                       [&](const Record &record) { return member_equals(record, "name", name); });
}

QList<DeploymentRecord> DeploymentInjector::get_deployments()
{
    QList<DeploymentRecord> records;
    for (const Record &record : read_registry().list) {
        if (record.is_object())
            records.append(record);
    }
    return records;
}

void DeploymentInjector::delete_deployment(const QString &path, bool delete_files)
{
    // Registry problems leave the file as it was: a record without a path, an unreadable file, a failed
    // write.
    const Registry registry = read_registry();
    if (registry.state != Registry::State::Unreadable) {
        Record kept = Record::array();
        bool readable = true;
        for (const Record &record : registry.list) {
            if (!record.is_object() || !record.contains("path")) {
                readable = false;
                break;
            }
            if (!member_equals(record, "path", path))
                kept.push_back(record);
        }
        if (readable) {
            try {
                write_registry(kept);
            } catch (const HalvexError &) {
            }
        }
    }
    const QString folder = folder_path(path);
    if (delete_files && FileTree::entry_exists(folder))
        _remove_tree_retrying(folder, RemovalVariant::Deletion);
}

void DeploymentInjector::update_deployment(const QString &path, const QString &new_port,
                                           const QString &new_env)
{
    require_port(new_port);

    const QString manifest_path = join(path, MANIFEST_FILE);
    QString port_before;
    if (QFileInfo::exists(manifest_path)) {
        ServiceManifest manifest = JsonInput::parse_or_discarded(read_file(manifest_path));
        if (!manifest.is_object())
            throw HalvexError(QStringLiteral("Cannot parse ") + native(manifest_path));
        const std::optional<QString> old_port = manifest_port(manifest);
        if (old_port)
            port_before = *old_port;
        const auto command = manifest.find("command");
        const auto command_template = manifest.find("command_template");
        if (command_template != manifest.end() && command_template->is_string()) {
            // A command line of the user's: its template keeps {port}, and the command follows it.
            manifest["command"] =
                to_utf8(command_line::fill(from_utf8(command_template->get<std::string>()), new_port,
                                           native(QDir(folder_path(path)).absolutePath())));
        } else if (old_port && command != manifest.end() && command->is_string()) {
            QString text = from_utf8(command->get<std::string>());
            if (text.contains(*old_port)) {
                text.replace(u':' + *old_port, u':' + new_port);
                text.replace(QStringLiteral("--port ") + *old_port, QStringLiteral("--port ") + new_port);
                *command = to_utf8(text);
            }
        }
        manifest["port"] = to_utf8(new_port);
        write_file(manifest_path, json_bytes(manifest), true);
    }

    // The PORT line that named the old port names the new one, so .env and the service agree.
    const QString env = port_before.isEmpty() || port_before == new_port
                            ? new_env
                            : env_file::with_port(new_env, port_before, new_port);
    write_file(join(path, ENV_FILE), env.toUtf8(), true);

    // A registry that cannot be read is reported, not replaced: a settings change must not drop the
    // other deployments.
    Registry registry = read_registry();
    if (registry.state == Registry::State::Unreadable)
        throw HalvexError(QStringLiteral("%1 could not be read; the port was not changed there")
                              .arg(QString::fromLatin1(DEPLOYMENTS_FILE)));
    for (Record &record : registry.list) {
        if (member_equals(record, "path", path))
            record["port"] = to_utf8(new_port);
    }
    write_registry(registry.list);
}

std::optional<QString> DeploymentInjector::manifest_port(const ServiceManifest &manifest)
{
    const auto it = manifest.find("port");
    if (it == manifest.end())
        return QStringLiteral("80");
    if (it->is_string())
        return from_utf8(it->get<std::string>());
    if (it->is_number())
        return from_utf8(it->dump());
    return std::nullopt;
}

QString DeploymentInjector::folder_path(const QString &path)
{
    // QDir reads the system's own separators as "/": the backslash on Windows only, so that on Linux a
    // trailing backslash stays part of the folder's name for the copy and for every write alike.
    const QString text = QDir::fromNativeSeparators(path);
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == u'/')
        ++start;
    QStringList steps;
    for (const QString &step : text.mid(start).split(u'/', Qt::SkipEmptyParts)) {
        if (step != QLatin1String("."))
            steps.append(step);
    }
    if (steps.isEmpty())
        return start > 0 ? text.left(start) : (text.isEmpty() ? QString() : QStringLiteral("."));
    return text.left(start) + steps.join(u'/');
}

void DeploymentInjector::set_start_command(const QString &path, const QString &runtime,
                                           const QString &command_template)
{
    const QString manifest_path = join(path, MANIFEST_FILE);
    ServiceManifest manifest = JsonInput::parse_or_discarded(read_file(manifest_path));
    if (!manifest.is_object())
        throw HalvexError(QStringLiteral("Cannot parse ") + native(manifest_path));
    const QString port = manifest_port(manifest).value_or(QStringLiteral("80"));
    manifest["runtime"] = to_utf8(runtime);
    if (runtime == command_line::CUSTOM_RUNTIME) {
        manifest["command_template"] = to_utf8(command_template);
        manifest["command"] = to_utf8(
            command_line::fill(command_template, port, native(QDir(folder_path(path)).absolutePath())));
    } else {
        manifest.erase("command_template");
        const auto doc_root = manifest.find("doc_root");
        manifest["command"] = to_utf8(start_command(runtime, port,
                                                    doc_root != manifest.end() && doc_root->is_string()
                                                        ? from_utf8(doc_root->get<std::string>())
                                                        : QStringLiteral("/")));
    }
    write_file(manifest_path, json_bytes(manifest), true);

    Registry registry = read_registry();
    if (registry.state == Registry::State::Unreadable)
        throw HalvexError(QStringLiteral("%1 could not be read; the runtime was not changed there")
                              .arg(QString::fromLatin1(DEPLOYMENTS_FILE)));
    for (Record &record : registry.list) {
        if (member_equals(record, "path", path))
            record["runtime"] = to_utf8(runtime);
    }
    write_registry(registry.list);
}

QString DeploymentInjector::command_template(const QString &path)
{
    const QString manifest_path = join(path, MANIFEST_FILE);
    if (!QFileInfo::exists(manifest_path))
        return {};
    const ServiceManifest manifest = JsonInput::parse_or_discarded(read_file(manifest_path));
    if (!manifest.is_object())
        return {};
    for (const char *key : {"command_template", "command"}) {
        const auto it = manifest.find(key);
        if (it != manifest.end() && it->is_string())
            return from_utf8(it->get<std::string>());
    }
    return {};
}

QString DeploymentInjector::get_env(const QString &path)
{
    const QString env_path = join(path, ENV_FILE);
    if (!QFileInfo::exists(env_path))
        return {};
    return QString::fromUtf8(read_file(env_path));
}

void DeploymentInjector::_remove_tree_retrying(const QString &path, RemovalVariant variant)
{
    FileTreeError error;
    for (int attempt = 1; attempt <= REMOVAL_ATTEMPTS; ++attempt) {
        error = FileTree::remove_tree(path, FileTree::Removal::MakeWritableAndRetry);
        if (!error)
            return;
        if (attempt < REMOVAL_ATTEMPTS)
            QThread::msleep(REMOVAL_PAUSE_MS);
    }
    if (error.access_denied())
        throw HalvexError(error.message());
    // Anything else gets one last plain pass; a deployment then finds out on its copy whether the
    // folder went, a deletion right here.
    FileTree::remove_tree(path, FileTree::Removal::IgnoreErrors);
    if (variant == RemovalVariant::Deletion && FileTree::entry_exists(path))
        throw HalvexError(error.message());
}

namespace {

// The optional flag `key` of the record of `path`: off when absent (records written before it existed)
// or not a flag.
bool record_flag(const QString &path, const char *key)
{
    for (const Record &record : read_registry().list) {
        if (record.is_object() && member_equals(record, "path", path)) {
            const auto found = record.find(key);
            return found != record.end() && found->is_boolean() && found->get<bool>();
        }
    }
    return false;
}

void set_record_flag(const QString &path, const char *key, bool on)
{
    Record list = registry_for_rewrite();
    bool found = false;
    for (Record &record : list) {
        if (record.is_object() && member_equals(record, "path", path)) {
            record[key] = on;
            found = true;
        }
    }
    if (!found)
        throw HalvexError(QStringLiteral("No deployment at ") + path);
    write_registry(list);
}

} // namespace

bool DeploymentInjector::restart_on_crash(const QString &path)
{
    return record_flag(path, "restart_on_crash");
}

void DeploymentInjector::set_restart_on_crash(const QString &path, bool on)
{
    set_record_flag(path, "restart_on_crash", on);
}

void DeploymentInjector::set_record_member(const QString &path, const char *key, const Record &value)
{
    Record list = registry_for_rewrite();
    bool found = false;
    for (Record &record : list) {
        if (record.is_object() && member_equals(record, "path", path)) {
            if (value.is_null())
                record.erase(key);
            else
                record[key] = value;
            found = true;
        }
    }
    if (!found)
        throw HalvexError(QStringLiteral("No deployment at ") + path);
    write_registry(list);
}

bool DeploymentInjector::reachable_from_network(const QString &path)
{
    return record_flag(path, "network_access");
}

bool DeploymentInjector::record_reachable_from_network(const DeploymentRecord &record)
{
    const auto found = record.is_object() ? record.find("network_access") : record.end();
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

void DeploymentInjector::set_reachable_from_network(const QString &path, bool on)
{
    set_record_flag(path, "network_access", on);
    // The start command in the manifest names the address the PHP server listens on; the runner
    // chooses it from the flag, and the manifest says the same for whoever reads it.
    const QString manifest_path = join(path, MANIFEST_FILE);
    if (!QFileInfo::exists(manifest_path))
        return;
    ServiceManifest manifest = JsonInput::parse_or_discarded(read_file(manifest_path));
    const auto command = manifest.find("command");
    if (command == manifest.end() || !command->is_string())
        return;
    QString text = from_utf8(command->get<std::string>());
    const QString from = QLatin1String(on ? LOOPBACK_HOST : ANY_HOST) + QStringLiteral(":");
    const QString to = QLatin1String(on ? ANY_HOST : LOOPBACK_HOST) + QStringLiteral(":");
    if (!text.contains(QStringLiteral("-S ") + from))
        return;
    text.replace(QStringLiteral("-S ") + from, QStringLiteral("-S ") + to);
    *command = to_utf8(text);
    write_file(manifest_path, json_bytes(manifest), true);
}

QString DeploymentInjector::listen_host(const QString &path)
{
    return QLatin1String(reachable_from_network(path) ? ANY_HOST : LOOPBACK_HOST);
}
