#pragma once

#include <QString>

// Paths of files that another player shares over the network.
inline bool isNfsPath(const QString& path)
{
    return path.startsWith(QLatin1String("net://")) || path.startsWith(QLatin1String("/net:/"));
}
