#pragma once

class QWidget;

// Brings a top-level window to the user: shown again when hidden, restored when minimised (a
// maximised window stays maximised), raised and given the focus.
void bring_forward(QWidget *window);
