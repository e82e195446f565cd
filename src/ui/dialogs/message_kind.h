#pragma once

#include <QString>

// The message kinds of the dialog kit ("info", "success", "warning", "error") and how each one looks,
// in one place for the toast, the alert dialog and the confirmation dialog. A kind outside the list
// is shown as "info".
namespace message_kind {

// The kind itself, or "info" for one outside the list.
QString normalised(const QString &kind);

// The kind's colour: the toast's dot, the alert's icon and disc, the confirmation's accent.
QString colour(const QString &kind);

// The alert dialog's icon for the kind (Icons path data).
QString icon(const QString &kind);

} // namespace message_kind
