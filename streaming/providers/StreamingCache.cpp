#include "streaming/providers/StreamingCache.h"

#include "core/util/SysRoot.h"

std::string streamingCacheFolder()
{
    return vey::devicePath(QStringLiteral("/tmp/streaming-cache")).toStdString();
}

std::string streamingImagesPath()
{
    return streamingCacheFolder() + "/images";
}
