#pragma once

#include <QString>

#include <zip.h>

// libzip, loaded when the first package is unpacked rather than with the program: it brings a
// cryptography library that nothing else here uses, and the start-up and the idle window need not
// pay for loading it. The members are libzip's functions of the same names without "zip_".
struct ZipLibrary {
    decltype(&::zip_discard) discard;
    decltype(&::zip_error_code_zip) error_code_zip;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_extra_field_get_by_id) file_extra_field_get_by_id;
    decltype(&::zip_file_get_error) file_get_error;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_get_error) get_error;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_open_from_source) open_from_source;
    decltype(&::zip_source_buffer_create) source_buffer_create;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_stat_init) stat_init;

    // The system's libzip, loaded on the first call and kept; nullptr when it cannot be loaded or
    // lacks a function, with the reason in `error`. Safe from any thread.
    static const ZipLibrary *get(QString *error = nullptr);
    // Loads the library file `file` (a name the system's loader looks up, or a path) on its own.
    static const ZipLibrary *load(const QString &file, QString *error = nullptr);
};
