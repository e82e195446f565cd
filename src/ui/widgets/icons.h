#pragma once

#include <QList>
#include <QString>

#include <utility>

// The program's pictograms as SVG path data, drawn and recoloured by ModernIcon.
// Every path sits on a 24 x 24 grid and is meant as a 1.5-unit outline, except SETTINGS: a solid
// gear on a 512 x 512 grid whose text begins with "M464". CLOSE, MIN, MAX and RESTORE are closed
// shapes that the title bar draws filled.
class Icons {
public:
    Icons() = delete;

    static const QString HOME;
    static const QString SERVER;
    static const QString CPU;
    static const QString RAM;
    static const QString TERMINAL;
    static const QString BOOK;
    static const QString SETTINGS;
    static const QString ACTIVITY;
    static const QString CLOSE;
    static const QString MIN;
    static const QString MAX;
    static const QString RESTORE;
    static const QString PLAY;
    static const QString STOP;
    static const QString REFRESH;
    static const QString LINK;
    static const QString TRASH;
    static const QString BOX;
    static const QString FOLDER;
    static const QString SHOPPING_BAG;
    static const QString GLOBE;
    static const QString DATABASE;
    static const QString INFO;
    static const QString CHECK;
    static const QString ALERT;
    static const QString USER;
    static const QString GRID;
    static const QString LIST;

    // Every icon as (name, path data), in table order.
    static QList<std::pair<QString, QString>> all();
};
