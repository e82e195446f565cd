/*
 * Binds the ZIP library at run time and exposes its functions as a table of pointers. Both entry
 * points go through load_file, which yields either a complete table or an error text.
 * ZipLibrary::load opens the file it is given at each call, while get loads the configured library
 * once and shares the outcome.
 */
#include "core/zip_library.h"

#include "core/build_config.h"

#include <QLibrary>

#include <mutex>

namespace {

// Exactly one side is meaningful: a table with an empty error, or a null table with the reason.
struct Loaded {
    const ZipLibrary *library = nullptr;
    QString error;
};

Loaded load_file(const QString &file)
{
    // Never unloaded: archives and their functions may be in use until the program ends.
    auto *handle = new QLibrary(file);
    handle->setLoadHints(QLibrary::PreventUnloadHint);
    if (!handle->load()) {
        // The message is built before the handle is deleted, as errorString belongs to it.
        Loaded failed{
            nullptr,
            QStringLiteral("the ZIP library %1 cannot be loaded: %2").arg(file, handle->errorString())};
        delete handle;
        return failed;
    }
    auto *library = new ZipLibrary();
    QString missing;
    // Takes the pointer type from the table's own field, so each field's declaration must match
    // the signature of the C function named beside it. Only the first missing name is kept for the
    // message.
    const auto resolve = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(handle->resolve(name));
        if (!function && missing.isEmpty())
            missing = QString::fromLatin1(name);
    };
    resolve(library->discard, "zip_discard");
    resolve(library->error_code_zip, "zip_error_code_zip");
    resolve(library->error_fini, "zip_error_fini");
    resolve(library->error_init, "zip_error_init");
    resolve(library->error_strerror, "zip_error_strerror");
    resolve(library->fclose, "zip_fclose");
    resolve(library->file_extra_field_get_by_id, "zip_file_extra_field_get_by_id");
    resolve(library->file_get_error, "zip_file_get_error");
    resolve(library->file_get_external_attributes, "zip_file_get_external_attributes");
    resolve(library->fopen_index, "zip_fopen_index");
    resolve(library->fread, "zip_fread");
    resolve(library->get_error, "zip_get_error");
    resolve(library->get_name, "zip_get_name");
    resolve(library->get_num_entries, "zip_get_num_entries");
    resolve(library->open_from_source, "zip_open_from_source");
    resolve(library->source_buffer_create, "zip_source_buffer_create");
    resolve(library->source_free, "zip_source_free");
    resolve(library->stat_index, "zip_stat_index");
    resolve(library->stat_init, "zip_stat_init");
    // One absent function rejects the whole table, so callers need no null check on single
    // entries.
    if (!missing.isEmpty()) {
        delete library;
        return {nullptr, QStringLiteral("the ZIP library %1 has no function %2").arg(file, missing)};
    }
    return {library, {}};
}

} // namespace

const ZipLibrary *ZipLibrary::load(const QString &file, QString *error)
{
    const Loaded loaded = load_file(file);
    if (error)
        *error = loaded.error;
    return loaded.library;
}

const ZipLibrary *ZipLibrary::get(QString *error)
{
    static std::once_flag once;
    static Loaded system;
    // call_once makes concurrent first callers wait for a single load. A failure is kept as well:
    // later calls return the same null and error text without trying again.
    std::call_once(once, [] { system = load_file(QString::fromUtf8(build_config::zip_library)); });
    if (error)
        *error = system.error;
    return system.library;
}
