#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateMap.h"

#include <QByteArray>

// Reads which kind of player a mixer channel carries: the selected index of
// "/Engine/Mixer/Channel%1/DSPType" ("Track", "SuperLooper", "BPC").
class ChannelDspTypeWatcher : public vey::refcounted
{
public:
    enum Type
    {
        Track = 0,
        SuperLooper = 1,
        BPC = 2,
    };

    ChannelDspTypeWatcher(const vey::refptr<StateMap>& stateMap, int channel);

    // -1 while the property holds no selection.
    int index() const;
    bool is(int type) const { return index() == type; }
    // The channel plays another source than the deck's track (a channel without the property
    // counts as the track's).
    bool carriesOtherSource() const { return index() > Track; }

private:
    vey::refptr<Property> m_property;
};
