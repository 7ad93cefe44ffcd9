#pragma once

#include <QStringList>

// The skins compiled into the resources: the folder names under ":/Skins", unsorted.
QStringList availableSkins();
