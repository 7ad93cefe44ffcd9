#pragma once

#include "engine/mixer/MixerPlayerController.h"

#include "core/statetree/StateNode.h"

#include <QFileInfo>
#include <QString>

#include <vector>

class CueChannelControl;
class HeadphoneChannelControl;
class MainChannelControl;
class Mixer;
class MixerChannelControl;
class MixerPlayerController;
class OutputChannelControl;
class RecorderControl;
class RiserFXControl;
class ZoneChannelControl;
namespace vey {
class Dsp;
class SyncGroup;
} // namespace vey

// "/Engine/Mixer": owns the audio-side Mixer and the controls on its chains (one channel per
// deck, cue, zone, headphones, main and output). What exists is read once from the device
// configuration; the node then follows a few mixer-wide switches and refreshes the displays on
// every idle step.
class MixerControl : public RefcountedStateNode
{
public:
    MixerControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                 const vey::refptr<MixerPlayerController>& zonePlayer = {},
                 const vey::refptr<MixerPlayerController>& previewPlayer = {});
    ~MixerControl() override;

    // Built on the first call.
    const vey::refptr<Mixer>& mixer();
    void stateChanged(Property* property) override;
    // Engine idle step: event steps of the chains, meters, limiter, zone and preview times.
    void idle();
    // The builder's last steps: the cue metronome follows the engine's beat, and every channel
    // places its first source.
    void finishSetUp(const vey::refptr<vey::SyncGroup>& group);

    const std::vector<vey::refptr<MixerChannelControl>>& channels() const { return m_channels; }
    CueChannelControl* cueChannel() const { return m_cue.get(); }
    OutputChannelControl* outputChannel() const { return m_output.get(); }
    // Null unless the device records its mix.
    RecorderControl* recorder() const { return m_recorder.get(); }
    // The main channel's risers; empty unless the device has them.
    const std::vector<vey::refptr<RiserFXControl>>& risers() const { return m_risers; }
    unsigned deckCount() const { return m_deckCount; }

    // A zone or preview time as the players show it: whole seconds (no minutes) and hundredths.
    static void setPlayerTime(Property* property, double seconds);
    // "hh:mm:ss" of a recording and its tenths; 0 for a rate that is not positive and finite.
    static QString recordingTime(double frames, double rate, int& tenths);
    // The recording file numbering: with width 0 a free name stays; otherwise base, separator and
    // the first free number (at least width digits) before the suffix.
    static void uniqueNumberedFileName(QFileInfo& file, int width, QChar separator);

private:
    void writePlayerTimes(MixerPlayerController* player, bool zone);

    std::vector<vey::refptr<MixerChannelControl>> m_channels;
    vey::refptr<CueChannelControl> m_cue;
    vey::refptr<ZoneChannelControl> m_zone;
    vey::refptr<MainChannelControl> m_main;
    vey::refptr<OutputChannelControl> m_output;
    vey::refptr<MixerPlayerController> m_zonePlayer;
    vey::refptr<MixerPlayerController> m_previewPlayer;
    vey::refptr<HeadphoneChannelControl> m_headphone;
    vey::refptr<RecorderControl> m_recorder;
    std::vector<vey::refptr<RiserFXControl>> m_risers;
    vey::refptr<Mixer> m_mixer;
    vey::refptr<Property> m_dualFilterPoles, m_limiterEnabled, m_djfxEnabled, m_internalMode;
    vey::refptr<Property> m_cueSolo, m_cueExclusive, m_deckLayer, m_previewPath, m_enableXfader;
    vey::refptr<Property> m_crossfaderPosition, m_crossfaderCurve, m_autoPfl, m_fxRouting;
    std::vector<vey::refptr<vey::Dsp>> m_placed;
    unsigned m_deckCount = 0;
};
