#pragma once

#include "core/records.h"

#include <QList>
#include <QString>

#include <optional>

// Deployments: copies of installed applications in folders of the user's choice, each with a
// "manifest.json" that says how to start it and a ".env", listed in the registry "deployments.json" in
// the working directory. A deployment is identified by its folder path exactly as entered; that text is
// never normalised. Every failure that is not meant to be silent throws HalvexError.
class DeploymentInjector {
public:
    DeploymentInjector() = delete;

    // The registry, relative to the current working directory at every access.
    static constexpr const char *DEPLOYMENTS_FILE = "deployments.json";
    static constexpr const char *MANIFEST_FILE = "manifest.json";
    static constexpr const char *ENV_FILE = ".env";

    // True when no record uses the port (record_port, compared as text) and tcp_port::is_taken finds
    // it free on both IPv4 and IPv6. A port that is not a whole number from 1 to 65535 is never free.
    static bool check_port(const QString &port);

    // The first port from `start_port` up to 65534 that check_port accepts; 0 when there is none.
    static int find_available_port(int start_port = 8000);

    // Copies the installed application `source_name` to `target_path`, writes its manifest and
    // environment file and registers it (in place of any record with the same path, whose folder was
    // just replaced). An existing target fails with "Hedef klasör zaten var!" unless
    // `overwrite` is set, in which case it is removed first, once check_overwrite_target allows it. A port
    // that is not a whole number from 1 to 65535 is refused before anything is written.
    static void deploy(const QString &source_name, const QString &target_path, const QString &runtime,
                       const QString &port, const QString &env_content, bool overwrite = false,
                       const QString &doc_root = QStringLiteral("/"));

    // Throws HalvexError, with the reason, when a clean install may not remove `target_path`: a file
    // system or drive root, the user's home folder or a folder that contains it, the working directory
    // or the systems root or a folder that contains either, or the folder of the installed application
    // `source_name`, a folder inside it or one that contains it. Links are judged by where they lead as
    // well as by their own path, and every folder also by its file identity (device and inode; on Windows
    // volume serial number and file index), so a second path of a guarded folder, such as a bind mount,
    // is refused like the folder itself. Nothing is touched.
    static void check_overwrite_target(const QString &source_name, const QString &target_path);

    // Appends `data` to the registry. A registry that cannot be parsed is kept beside it as
    // "deployments.json.corrupt-<UTC time>" and replaced by a list holding only the new record.
    static void register_deployment(const DeploymentRecord &data);

    // True when any record was made from the installed application `name`.
    static bool is_installed(const QString &name);

    // The records in file order; empty when the registry is missing or cannot be parsed. Entries that
    // are not JSON objects are left out.
    static QList<DeploymentRecord> get_deployments();

    // Drops the records of `path` (registry failures are ignored); with `delete_files` also removes the
    // folder, retrying for about 5 seconds, and throws when that fails.
    static void delete_deployment(const QString &path, bool delete_files = false);

    // Sets the port in the manifest (and in its start command) and in the registry, and replaces the
    // environment file with `new_env`. A port that is not a whole number from 1 to 65535 is refused
    // before anything is written.
    static void update_deployment(const QString &path, const QString &new_port, const QString &new_env);

    // Sets the runtime of the manifest and of the registry records of `path`, and the start command that
    // goes with it. For the runtime "Custom Command" the command is `command_template` with {port} and
    // {dir} filled in, and the template is kept beside it as `command_template` so that a port change
    // can fill it again; for the others it is the runtime's own command, as deploy writes it.
    static void set_start_command(const QString &path, const QString &runtime,
                                  const QString &command_template);
    // The manifest's `command_template`, else its `command`; empty when there is neither.
    static QString command_template(const QString &path);

    // The environment file's text, or empty text when there is none.
    static QString get_env(const QString &path);

    // The port of a manifest as text: its `port` member written as text or as a number, "80" when
    // absent; none when it is of another type.
    static std::optional<QString> manifest_port(const ServiceManifest &manifest);

    // The folder a deployment path names, in the one form that the copy and every read and write of
    // the deployment's files use: "." steps and trailing separators dropped ("/x/site/." and "/x/site/"
    // are "/x/site"). Only the system's own separators separate, so on Linux a backslash is part of a
    // name. ".." steps stay, as the file system resolves them. The deployment's identity in the
    // registry and elsewhere stays the path exactly as entered.
    static QString folder_path(const QString &path);

    // Whether the runner starts the deployment's service again when it crashes: the record's optional
    // member `restart_on_crash`, off when absent (records written before it existed) or not a flag.
    static bool restart_on_crash(const QString &path);
    // Sets it in every record of `path`; throws when there is none.
    static void set_restart_on_crash(const QString &path, bool on);
    // Sets the optional member `key` of every record of `path` to `value`, or removes it when `value`
    // is null; throws when there is no record of `path`.
    static void set_record_member(const QString &path, const char *key, const Record &value);

    // Whether the deployment's service may be reached from other devices on the network: the record's
    // optional member `network_access`, off when absent. Off, a PHP service listens on 127.0.0.1 only;
    // on, on every interface. Other services get the address as HOST in their environment.
    static bool reachable_from_network(const QString &path);
    static bool record_reachable_from_network(const DeploymentRecord &record);
    // Sets it in every record of `path` (throws when there is none) and names the address in the
    // manifest's PHP start command.
    static void set_reachable_from_network(const QString &path, bool on);
    // The address the service of `path` should listen on: "127.0.0.1", or "0.0.0.0" when reachable.
    static QString listen_host(const QString &path);
    static constexpr const char *LOOPBACK_HOST = "127.0.0.1";
    static constexpr const char *ANY_HOST = "0.0.0.0";

private:
    enum class RemovalVariant { Deployment, Deletion };
    static void _remove_tree_retrying(const QString &path, RemovalVariant variant);
};
