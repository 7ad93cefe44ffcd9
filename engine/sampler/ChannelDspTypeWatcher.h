#pragma once

#include "refcount/Refcounted.h"
#include "statetree/StateMap.h"

#include <QByteArray>

// Reads which kind of player a mixer channel carries: the selected index of
// "/Engine/Mixer/Channel%1/DSPType" (0 none, then "Track", "SuperLooper", "BPC").
class ChannelDspTypeWatcher : public vey::refcounted
{
public:
    enum Type
    {
        None = 0,
        Track = 1,
        SuperLooper = 2,
        BPC = 3,
    };

    ChannelDspTypeWatcher(const vey::refptr<StateMap>& stateMap, int channel);

    // -1 while the property holds no selection.
    int index() const;
    bool is(int type) const { return index() == type; }

private:
    vey::refptr<Property> m_property;
};
