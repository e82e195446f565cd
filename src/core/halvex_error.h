#pragma once

#include <QString>

#include <stdexcept>

// The one exception type of the project. Its message is either the operating system's own text or a
// fixed user-facing text; callers on the user-interface side catch it and show the message.
class HalvexError : public std::runtime_error {
public:
    explicit HalvexError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message)
    {
    }

    QString message() const { return _message; }

private:
    QString _message;
};
