#pragma once

#include "core/statetree/StateNode.h"

#include <QObject>

#include <vector>

// Stands in for a network mixer of n channels (1 to 4): the node "Mixer" with the channel
// count and one assignment text per channel, each text held by one channel at most.
class MixerSimulator : public QObject, public RefcountedStateNode
{
    Q_OBJECT
public:
    explicit MixerSimulator(const vey::refptr<StateMap>& stateMap);
    ~MixerSimulator() override;

    // Creates "NumberOfChannels" and "ChannelAssignment1" .. n.
    void createChannels(int channels);

    void stateChanged(Property* property) override;

private:
    std::vector<vey::refptr<Property>> m_assignments;
};
