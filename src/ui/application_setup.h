#pragma once

#include <QString>

class QApplication;

// Start-up of the application object: fonts, application font, style sheet, window icon and Qt's
// own translations.
namespace application_setup {

// Registers every *.ttf (any letter case) of assets/fonts under the resource base, in the folder's
// order, and returns the family to use: the last registered one whose name contains "Outfit", else
// "Segoe UI". Without the folder the family comes from load_asset_font.
QString load_fonts();

// The family of Outfit-Regular.ttf (the first of AssetManager::font_candidates) once registered,
// else "Outfit" when the system has it, else "Segoe UI".
QString load_asset_font();

// The window icon: the first of AssetManager::window_icon_candidates that exists (logo.png, icon.png
// under the resource base, then the same through the asset look-up, then icon.ico under the resource
// base). Empty when none exists.
QString window_icon_path();

// Puts Qt's own texts (the buttons and labels of its dialogs, such as the folder chooser) in the
// language `code`: the qtbase translation of that language from Qt's translations folder replaces
// the one installed before. Without such a file Qt's texts stay in English; returns whether one was
// loaded.
bool install_qt_translation(const QString &code);

// Runs the steps above on `app` and installs the font (10 pt) and the global style sheet; Qt's own
// texts follow the interface language, now and on every change of it. Returns the chosen font family.
QString apply(QApplication &app);

} // namespace application_setup
