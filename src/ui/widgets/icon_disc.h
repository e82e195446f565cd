#pragma once

#include <QFrame>
#include <QString>

class ModernIcon;

// A round disc with one icon centred in it: the alert's and the confirmation's kind icon, the
// dashboard cards' pictograms.
class IconDisc : public QFrame {
    Q_OBJECT

public:
    // A disc of `diameter` pixels filled with `background` (any style-sheet colour), with an
    // optional 1 px `border` colour, holding `icon` in `colour` at `icon_size` pixels (no icon when
    // `icon` is empty).
    IconDisc(const QString &icon, const QString &colour, int diameter, int icon_size,
             const QString &background, const QString &border = {}, QWidget *parent = nullptr);

    // A disc tinted with the icon's own colour at a tenth of its strength.
    static IconDisc *tinted(const QString &icon, const QString &colour, int diameter, int icon_size,
                            QWidget *parent = nullptr);

    ModernIcon *icon() const { return _icon; } // null without an icon

private:
    ModernIcon *_icon = nullptr;
};
