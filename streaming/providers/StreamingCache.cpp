/*
 * Builds the cache paths from the CacheRoot setting anew on each call; neither result is kept
 * here.
 */
#include "streaming/providers/StreamingCache.h"

#include "core/util/SysRoot.h"
#include "streaming/api/StreamingSettings.h"

#include <QString>

std::string streamingCacheFolder()
{
    return vey::devicePath(QString::fromStdString(Streaming::CacheRoot.value())).toStdString();
}

std::string streamingImagesPath()
{
    return streamingCacheFolder() + "/images";
}
