#pragma once

class ModernToggle;
class QBoxLayout;
class QWidget;

// The switch "Reachable from other devices on the network" of the deploy dialog and the service
// settings drawer: a row with its title, a line on what it does and the toggle, added to `layout`.
// Switching it on asks once, naming the risk; an answer other than yes turns it off again.
ModernToggle *add_network_access_row(QBoxLayout *layout, QWidget *parent, bool on);
