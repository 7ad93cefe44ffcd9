#pragma once

#include "core/refcount/Refcounted.h"

// What the audio side of a deck may ask of its sync control. Requests only raise flags that the
// sync control's periodic step reads on the main thread; queries read single words.
class DeckSyncControlInjection : public virtual vey::Irefcounted
{
public:
    virtual void requestTempoSync() = 0;
    virtual void requestTempoSyncUnlessMaster() = 0;
    virtual void requestMasterRelease(bool early) = 0;
    virtual void requestMasterReleaseAndTempoSync() = 0;
    virtual bool isSynced() = 0;
    virtual bool isMaster() = 0;
    // A scratch started: one of two flags, by whether slip mode is active.
    virtual void scratchStarted(bool slipActive) = 0;
    virtual void refreshSyncState() = 0;
};
