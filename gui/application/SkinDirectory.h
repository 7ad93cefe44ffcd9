#pragma once

#include <QDir>
#include <QStringList>
#include <QUrl>

class StateMap;

// The built-in skins: the folders of ":/Skins", in resource order.
QStringList skinList();
inline QStringList availableSkins()
{
    return skinList();
}

// The skins a user can choose: the folders of TESSEL_GUI_SKINS_DIRECTORY, else of ":/Skins",
// that hold a "main.qml" (the others are shared parts of skins, not skins).
QStringList loadableSkins();

// The folder of the skin the window loads: the option "skindir" (a folder, or a "main.qml" below
// a "Skins" folder), else "/Configuration/Skin" or the setting "Skin" (default "VEYDJ"),
// looked for in TESSEL_GUI_SKINS_DIRECTORY or ":/Skins", then "VEYDJ", then the first folder
// that holds a "main.qml" (with a warning). A null QDir path when there is none.
QDir skinDirectory(const StateMap* map);

// "main.qml" of the skin folder: a "qrc" URL for the built-in skins, a local file otherwise;
// empty when the folder has none.
QUrl mainQmlUrl(const QDir& skin);
