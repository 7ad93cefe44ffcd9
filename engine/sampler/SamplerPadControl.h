#pragma once

#include "engine/nodes/X7ParamWrapper.h"
#include "core/statetree/StateNode.h"

#include <QDir>
#include <QString>

#include <atomic>

class DJSamplerControl;
class wzDSP;
class ITrackData;
class ITrackDataFactory;
class TesselTimer;

// One pad of the clip deck, the node "Pad%1" under the sampler: its sample, tempo, length
// and colour, following the parameters of the sampler's patch. Level, pitch, velocity, beat
// alignment, one-shot quantize and the play position are the unit's own parameters, shown
// through the wrapper both ways.
class SamplerPadControl : public RefcountedStateNode, public X7ParamWrapper
{
public:
    // Parameter offsets of a pad's values from its index base.
    static constexpr int TempoParameter = 219;
    static constexpr int BarLengthParameter = 235;
    static constexpr int LengthParameter = 251;

    SamplerPadControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int padIndex,
                      const vey::refptr<DJSamplerControl>& sampler, const void* dsp,
                      const vey::refptr<ITrackDataFactory>& factory, const vey::refptr<TesselTimer>& timer);
    ~SamplerPadControl() override;

    void resetToDefaults(bool clearStrings) override;
    // A parameter change of the patch; kind 1 from the pad's own patch is handled here, the
    // rest goes to the default handling. text formats the length parameter's value.
    void dspParameterChanged(const void* source, int kind, int index, float value, const QString& text = {});
    // Any thread: the pad's track data follows its sample; done on the main thread.
    void updateTrackData(const QString& path);
    void stateChanged(Property* property) override;
    // The unit's tempo, bar length and length reach the pad's own properties; the rest goes
    // to the wrapped parameters.
    void parameterNotification(wzDSP* unit, int type, int index, float value) override;

    // Unit numbers of pad p (base + p) on the sampler unit.
    static constexpr int PlayParameter = 27;
    static constexpr int LevelParameter = 43;
    static constexpr int PitchParameter = 75;
    static constexpr int BeatAlignParameter = 123;
    static constexpr int OneshotQuantizeParameter = 139;
    static constexpr int VelocityParameter = 155;
    static constexpr int PlayPositionParameter = 283;
    static constexpr int TempoSyncParameter = 107;
    static constexpr int AlgorithmParameter = 203;
    static constexpr int LoopParameter = 91;
    static constexpr int StartModeParameter = 171;
    static constexpr int StopModeParameter = 187;
    static constexpr uint32_t RetriggerChunk = 332;
    static constexpr uint32_t CancelChunk = 428;
    static constexpr uint32_t PendingChunk = 364;
    static constexpr int RunningParameter = 267;
    static constexpr int SilentParameter = 59;
    static constexpr uint32_t NewSampleChunk = 316;
    static constexpr uint32_t StopChunk = 348;
    static constexpr uint32_t SamplePathChunk = 300;

    // From now on the pad's properties drive pad p of the sampler unit, which outlives it.
    void attachUnit(wzDSP* unit);
    wzDSP* unit() const { return m_unit; }
    // The control side's pass: the unit's play state into "PlayState".
    void idle();

    const vey::refptr<ITrackData>& trackData() const { return m_trackData; }
    Property* property(const char* name) const { return propertyByName(name).get(); }
    bool pendingTrigger() const { return m_pendingTrigger; }
    void setPendingTrigger(bool pending) { m_pendingTrigger = pending; }

private:
    // The pad's press (velocity v, 0 a release) by its trigger mode.
    void play(int velocity);
    // Starts (velocity / 127) or stops the pad; a start under bus exclusivity cancels the
    // waiting starts of the bus's other pads.
    void triggerUnit(bool on, int velocity);
    // The unit's start and stop modes for the pad's trigger mode.
    void applyTriggerMode();
    void requestMaster();
    // The pad's sample path reaches the unit: a restored or copied path loads there.
    void loadSamplePath(const QString& path);
    // The pad's tempo and bar length edited on the screen: the unit follows within the limits.
    void originalTempoChanged();
    void barLengthChanged();
    // A loop follows the deck's tempo, stretched by the chosen method with keylock (else
    // repitched); a one-shot plays at its own speed.
    void updateStretchParameters();
    void updatePitchEditable();

    int m_base;
    const void* m_dsp;
    vey::WeakRef<DJSamplerControl> m_sampler;
    vey::refptr<ITrackDataFactory> m_factory;
    vey::WeakRef<TesselTimer> m_timer;
    vey::refptr<ITrackData> m_trackData;
    float m_tempoMin = 60.0f, m_tempoMax = 180.0f;
    std::atomic<bool> m_pendingTrigger{false};
    // Until the first idle pass the bar length is the restored one, not an edit.
    bool m_settling = true;
    wzDSP* m_unit = nullptr;
    vey::refptr<Property> m_play, m_playState, m_filled, m_rejected, m_level, m_pitch, m_loop, m_name;
    vey::refptr<Property> m_loadSomething;
    vey::refptr<Property> m_stop, m_newSamplePath, m_padColor, m_originalTempo, m_barLength, m_length,
        m_samplePath;
    vey::refptr<Property> m_oneshotTriggerMode, m_loopTriggerMode, m_busExclusive, m_velocitySensitive;
    vey::refptr<Property> m_doubleTempo, m_halveTempo, m_beatAlign, m_oneshotQuantize, m_playPosition;
    vey::refptr<Property> m_stretchAlgorithm, m_keylock, m_eject, m_samplePathFull, m_defaultStretch;
};

// The 36 characters after the first "{" from 19 past the last "UniqueStateID" of a stored
// state; the fallback without the key, with the key at 0, without a brace or with fewer
// than 36 characters after it.
QString extractUniqueStateId(const QString& text, const QString& fallback);
QDir rootDirectory();
