#pragma once

#include "core/statetree/StateNode.h"
#include "core/thread/SpinLock.h"

#include <map>
#include <vector>

class ChannelCrossfaderControl;
class ChannelEqualizer;
class ChannelPad;
class CueChannel;
class DJFxControl;
class EqualizerControl;
class MeterControl;
class MixerChannel;
class SweepFxControl;
class DualFilterControl;
class WashControl;
class TrimControl;
class VolumeControl;
namespace vey {
class Dsp;
class SideChainDsp;
class SideChainSenderDsp;
} // namespace vey

// "/Engine/Mixer/Channel%1": one deck's channel. Builds the channel's stages from the device
// configuration into fixed slots of its chain, picks the source (slot 0) among those the deck
// registered, and keeps PFL, cue solo and automatic PFL in step.
class MixerChannelControl : public RefcountedStateNode
{
public:
    enum Slot
    {
        SourceSlot,
        TrimSlot,
        EqualizerSlot,
        CueSendSlot,
        MeterSlot,
        FaderSlot,
        PostFaderSlot,
        CrossfaderSlot,
        SweepSlot,
        DJFxSlot,
        PadSlot,
    };
    enum DspType
    {
        Track,
        SuperLooper,
        BPC,
    };

    // Told of every source switch (with the lock of the channel held).
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void dspTypeChanged(int type) = 0;
    };

    MixerChannelControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                        const vey::refptr<MixerChannel>& chain, int channelIndex);
    ~MixerChannelControl() override;

    void stateChanged(Property* property) override;
    // Puts the registered source of the type into slot 0; an unregistered type selects "Track".
    void setDspType(int type);
    // Keeps the first source registered for a type.
    void registerSource(int type, vey::Dsp* source);
    bool hasSource(int type) const { return m_sources.count(type) != 0; }
    // The mixer's cue chain; the cue send feeds its first node.
    void setCueChain(const vey::refptr<CueChannel>& cue);
    // Sets the trim so that level × trim gain comes to 0.3 (with "/Client/Preferences/AutoGain").
    void applyAutoGain(double level);

    void addObserver(Observer* observer);
    void removeObserver(Observer* observer);

    int channelIndex() const { return m_index; }
    int dspType() const { return m_dspType; }
    MixerChannel& chain() const { return *m_chain; }
    TrimControl* trim() const { return m_trim.get(); }
    EqualizerControl* equalizer() const { return m_equalizer.get(); }
    VolumeControl* volume() const { return m_volume.get(); }
    ChannelCrossfaderControl* crossfader() const { return m_crossfader.get(); }
    MeterControl* meter() const { return m_meter.get(); }
    SweepFxControl* sweep() const { return m_sweep.get(); }
    DJFxControl* djfx() const { return m_djfx.get(); }
    DualFilterControl* dualFilter() const { return m_dualFilter.get(); }
    WashControl* wash() const { return m_wash.get(); }
    vey::SideChainSenderDsp* cueSend() const { return m_cueSend.get(); }

private:
    vey::refptr<Property> m_line, m_pfl, m_cueSolo, m_dspTypeProperty, m_autoPfl;
    vey::refptr<MixerChannel> m_chain;
    vey::refptr<TrimControl> m_trim;
    vey::refptr<EqualizerControl> m_equalizer;
    vey::refptr<SweepFxControl> m_sweep;
    vey::refptr<DJFxControl> m_djfx;
    vey::refptr<DualFilterControl> m_dualFilter;
    vey::refptr<WashControl> m_wash;
    vey::refptr<VolumeControl> m_volume;
    vey::refptr<ChannelCrossfaderControl> m_crossfader;
    vey::refptr<MeterControl> m_meter;
    vey::refptr<ChannelPad> m_pad;
    vey::refptr<CueChannel> m_cue;
    vey::refptr<vey::SideChainSenderDsp> m_cueSend;
    vey::refptr<vey::SideChainDsp> m_postFader;
    int m_dspType = Track;
    int m_index;
    std::map<int, vey::refptr<vey::Dsp>> m_sources;
    std::vector<Observer*> m_observers;
    vey::SpinLock m_observerLock;
};
