#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>

// Records exchanged between the core and the pages are JSON objects whose members keep the order in
// which they were received or written.
using Record = nlohmann::ordered_json;
using ProductRecord = Record;
using InstalledApp = Record;
using DeploymentRecord = Record;
using ServiceManifest = Record;

// Conversions at the edge between Qt text and the UTF-8 strings held by records.
inline std::string to_utf8(const QString &text)
{
    return text.toStdString();
}

inline QString from_utf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// The text value of a record member, or `fallback` when it is absent or not a string.
inline QString record_text(const Record &record, const char *key, const QString &fallback = {})
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return fallback;
    return from_utf8(it->get<std::string>());
}

// The port member of a record as text: a string as it is, a number as JSON writes it ("8080" for
// 8080), so that the text 8080 and the number 8080 are the same port. A value of another type comes
// back as JSON writes it too ("true"), so that what a hand-edited file holds is shown as it is rather
// than hidden, and is no port number when checked. Empty when the member is absent.
inline QString record_port(const Record &record)
{
    if (!record.is_object())
        return {};
    const auto it = record.find("port");
    if (it == record.end())
        return {};
    return it->is_string() ? from_utf8(it->get<std::string>()) : from_utf8(it->dump());
}
