#pragma once

#include <QFileInfo>
#include <QString>

// Orders the track-data cache of the factory: two spellings of one existing file (a "."
// segment, a symbolic link) are one key; a file that does not exist is keyed by its absolute path.
struct FileInfoPathLess
{
    static QString keyText(const QFileInfo& info)
    {
        const QString canonical = info.canonicalFilePath();
        return canonical.size() < 2 ? info.absoluteFilePath() : canonical;
    }
    bool operator()(const QFileInfo& a, const QFileInfo& b) const { return keyText(a) < keyText(b); }
};

// A streaming track is cached under its path up to the first "." anywhere in it (the whole
// path when it holds none), so that one stream under another file name maps to one object.
inline QFileInfo streamingCacheKey(const QString& path)
{
    const int dot = path.indexOf(QLatin1Char('.'));
    return QFileInfo(dot < 0 ? path : path.left(dot));
}
