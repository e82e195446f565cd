#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

// Runs `act` on the next modal dialog once its event loop is running. `context` owns the polling
// timer, so a test that ends first leaves nothing behind.
void when_modal(QObject *context, const std::function<void(QWidget *)> &act);

// Answers a modal dialog the way a user would: clicks the push button with object name `how`, or
// presses Escape when `how` is "escape".
void answer(QWidget *dialog, const QString &how);

// Both at once: the next modal dialog is answered with `how`.
void answer_next_modal(QObject *context, const QString &how);
