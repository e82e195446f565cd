#pragma once

#include <QString>

// The dark palette shared by every widget, and the global style sheet.
struct Theme {
    static inline const QString BG = QStringLiteral("#09090b");
    static inline const QString BG_BASE = QStringLiteral("#09090b");
    static inline const QString BG_SIDEBAR = QStringLiteral("#050505");
    static inline const QString BG_CARD = QStringLiteral("#121215");
    static inline const QString BORDER = QStringLiteral("#27272a");
    static inline const QString TEXT = QStringLiteral("#ffffff");
    static inline const QString TEXT_MAIN = QStringLiteral("#ffffff");
    static inline const QString TEXT_MUTED = QStringLiteral("#a1a1aa");
    static inline const QString ACCENT = QStringLiteral("#3b82f6");
    static inline const QString ACCENT_HOVER = QStringLiteral("#2563eb");
    static inline const QString SUCCESS = QStringLiteral("#10b981");
    static inline const QString ERROR = QStringLiteral("#ef4444");

    // The application style sheet for the given font family.
    static QString get_style(const QString &font_family);

    // "#rrggbb" as a style-sheet colour at `alpha` (0 to 1): "rgba(r, g, b, alpha)".
    static QString rgba(const QString &colour, double alpha);
};
