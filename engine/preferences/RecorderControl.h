#pragma once

#include "statetree/StateNode.h"

#include <QObject>

class ChannelRecorder;

// "/Engine/Mixer/Recorder", the mix recorder's node beside the mixer's channel recorder. It
// reports a recording that failed and a changed choice of recording drives to the GUI's
// recording view; the recording itself comes with the recorder's own step.
class RecorderControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    RecorderControl(vey::INode* mixer, const std::string& name, const vey::refptr<StateMap>& stateMap,
                    const vey::refptr<ChannelRecorder>& recorder);
    ~RecorderControl() override;

    ChannelRecorder* recorder() const { return m_recorder.get(); }

signals:
    void recordingFailed();
    void recordingDevicesChanged();

private:
    vey::refptr<ChannelRecorder> m_recorder;
};
