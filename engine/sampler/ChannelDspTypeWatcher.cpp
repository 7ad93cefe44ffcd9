/*
 * Finds the channel's property once, at construction, and answers each index query from that kept
 * reference; the channel number enters the path unchanged.
 */
#include "engine/sampler/ChannelDspTypeWatcher.h"

#include "engine/deck/controls/PropertyAccess.h"

ChannelDspTypeWatcher::ChannelDspTypeWatcher(const vey::refptr<StateMap>& stateMap, int channel)
{
    if (stateMap)
        m_property =
            stateMap->findProperty("/Engine/Mixer/Channel" + QByteArray::number(channel) + "/DSPType");
}

int ChannelDspTypeWatcher::index() const
{
    return deckprops::selectedIndex(m_property.get());
}
