#include "X7ContentCache.h"

#include "patch/X7Debug.h"

X7ContentCache::X7ContentCache(X7PathHandler* handler)
    : m_pathHandler(handler ? handler : defaultPathHandler())
{
}

X7ContentCache::~X7ContentCache()
{
    x7DebugPrintf(X7DebugLevel::Lifecycle, "~content %p", static_cast<void*>(this));
    delete m_pathHandler;
}
