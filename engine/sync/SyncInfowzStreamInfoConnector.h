#pragma once

#include "engine/sync/SyncInfo.h"

#include <core/refcount/Refcounted.h>

class wzStreamInfo;

namespace vey {

// A private clock that follows a group and writes its beat into a stream info, so
// that nodes reading the stream see the group's tempo and beat. Audio thread.
class SyncInfowzStreamInfoConnector : public virtual refcounted
{
public:
    SyncInfowzStreamInfoConnector();
    ~SyncInfowzStreamInfoConnector() override;

    void copyTo(const refptr<SyncInfo>& target);
    void copyFrom(const refptr<SyncInfo>& source);
    // Moves the own clock by frames at its tempo and copies the beat into stream.
    void advance(int frames, wzStreamInfo* stream);

    const refptr<SyncInfo>& syncInfo() const { return m_syncInfo; }

private:
    refptr<SyncInfo> m_syncInfo;
};

} // namespace vey
