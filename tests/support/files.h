#pragma once

#include "core/records.h"

#include <QByteArray>
#include <QString>

// Small file helpers of the tests: whole files written and read in one call.

// Writes `content` to `path` (by default one byte, for a file that only has to exist), making the
// folders on the way. False, with a warning that names the file and the reason, when not every byte
// was written.
bool write_file(const QString &path, const QByteArray &content = QByteArrayLiteral("x"));

// The bytes of `path`; "<missing>" when it cannot be read, which no file of a test holds.
QByteArray read_file(const QString &path);

// The text of `path` as UTF-8; empty when it cannot be read.
QString read_text(const QString &path);

// `path` parsed as JSON, with the keys in the order of the file; a discarded value when it cannot be
// read or does not parse.
Record read_json(const QString &path);

// The deployer's registry in the working directory (deployments.json), parsed; an empty list when
// there is none, a discarded value when it does not parse.
Record read_registry();
