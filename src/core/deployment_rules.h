#pragma once

#include "core/records.h"

#include <QList>
#include <QString>

// Rules behind the deployment forms and the services list that need no widget.
namespace deployment_rules {

// What the port field of a new deployment holds.
enum class PortState {
    Empty,     // nothing but white space
    NotDigits, // something other than the decimal digits 0-9
    Free,      // no deployment uses it and it can be taken
    Busy,      // a deployment uses it, something holds it, or it is no port number at all
};

// The state of the port field's text: white space around it is ignored, then the registry and a
// test bind decide (DeploymentInjector::check_port).
PortState port_state(const QString &field_text);

// The name a deployment is shown under when no installed application has its folder name: the first
// character upper-cased and the rest lower-cased ("myTOOL" gives "Mytool").
QString folder_display_name(const QString &folder);

// The records with `name` (the source folder name) replaced by the installed application's `name`
// when one has that folder name (its `folder_name`, else its `id`), by folder_display_name otherwise.
// Order and every other member are kept.
QList<DeploymentRecord> with_display_names(const QList<DeploymentRecord> &records,
                                           const QList<InstalledApp> &apps);

// The suggested folder for a new deployment of `source_name`: "HalvexApps" in the user's home
// folder joined with the name, written with forward slashes only. HalvexApps is created when missing
// (a failure to create it is ignored). Empty for an empty name.
QString suggested_target(const QString &source_name);

} // namespace deployment_rules
