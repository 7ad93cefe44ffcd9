#pragma once

#include "patch/X7File.h"

// The instance's shared content cache: units load their samples once through it, with the
// path handler resolving content paths. Here it holds the handler; loading and releasing
// content are the content loader's.
class X7ContentCache
{
public:
    explicit X7ContentCache(X7PathHandler* handler);
    ~X7ContentCache();
    X7ContentCache(const X7ContentCache&) = delete;
    X7ContentCache& operator=(const X7ContentCache&) = delete;

    X7PathHandler* pathHandler() const { return m_pathHandler; }
    long bytes() const { return m_bytes; }

private:
    X7PathHandler* m_pathHandler;
    long m_bytes = 0;
};
