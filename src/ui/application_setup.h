#pragma once

#include <QString>

class QApplication;

// Start-up of the application object: fonts, application font, style sheet and window icon.
namespace application_setup {

// Registers every *.ttf (any letter case) of assets/fonts under the resource base, in the folder's
// order, and returns the family to use: the last registered one whose name contains "Outfit", else
// "Segoe UI". Without the folder the family comes from load_asset_font.
QString load_fonts();

// The family of Outfit-Regular.ttf found through AssetManager once registered, else "Outfit" when
// the system has it, else "Segoe UI".
QString load_asset_font();

// The window icon: logo.png, icon.png under the resource base, then the same through AssetManager,
// then icon.ico under the resource base. Empty when none exists.
QString window_icon_path();

// Runs the steps above on `app` and installs the font (10 pt) and the global style sheet.
// Returns the chosen font family.
QString apply(QApplication &app);

} // namespace application_setup
