#include "preferences/RecorderControl.h"

#include "mixer/Mixer.h"

RecorderControl::RecorderControl(vey::INode* mixer, const std::string& name,
                                 const vey::refptr<StateMap>& stateMap,
                                 const vey::refptr<ChannelRecorder>& recorder)
    : RefcountedStateNode(mixer, name, stateMap), m_recorder(recorder)
{
}

RecorderControl::~RecorderControl() = default;
