#include "skin/AvailableSkins.h"

#include <QDir>

QStringList availableSkins()
{
    return QDir(QStringLiteral(":/Skins")).entryList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::NoSort);
}
