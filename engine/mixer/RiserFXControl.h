#pragma once

#include "dsp/framework/wzStreamInfo.h"
#include "engine/nodes/Dsp.h"
#include "engine/nodes/X7ParamWrapper.h"
#include "engine/sampler/X7TesselInstance.h"

#include "core/statetree/StateNode.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class DJRiser;
class X7Patch;

// The instrument instance a riser of the main channel plays in.
class RiserFXDSP : public X7TesselInstance
{
public:
    explicit RiserFXDSP(wzStreamInfo* streamInfo = nullptr, const vey::refptr<StateMap>& stateMap = {})
        : X7TesselInstance(streamInfo, stateMap)
    {
        // The sends are heard only through their destinations.
        m_dryPairFallsBack = false;
        // Switched off and silent, the riser costs the main chain nothing.
        setRestAllowed(true);
    }
    // The riser part the control drives; null until the patch has loaded. Set before the
    // instance renders.
    void setRiserPart(DJRiser* part) { m_riser.store(part, std::memory_order_release); }
    DJRiser* riserPart() const { return m_riser.load(std::memory_order_acquire); }

protected:
    // The key master's key is the host key the riser plays in when its tune mode is "Auto".
    void keyInfoChanged(const vey::SyncInfo::KeyInfo& key) override;

private:
    std::atomic<DJRiser*> m_riser{nullptr};
};

// The riser instance as a node of the main chain: the mix passes through and the riser is
// added on top of it. Buffers are sized on a stream change, never while rendering.
class RiserFXNode : public vey::Dsp
{
public:
    explicit RiserFXNode(const vey::refptr<RiserFXDSP>& instance);

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;

    RiserFXDSP& instance() const { return *m_instance; }

private:
    void prepare(float rate, int blockSize);

    vey::refptr<RiserFXDSP> m_instance;
    wzStreamInfo m_stream;
};

// "/Engine/Mixer/Main/RiserFX%1": the three riser pads (latching toggles and momentary holds),
// its switch and direction, the presets of the preset folder, the riser's settings (pad
// lengths, level, reverb, delay and pumper) and what the riser reports back ("RiserActive",
// "Position", "AbsolutLength", "TimeSinceEnd", "CurrentKey").
class RiserFXControl : public RefcountedStateNode, public X7ParamWrapper
{
public:
    RiserFXControl(int index, vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                   const vey::refptr<RiserFXDSP>& instance);
    ~RiserFXControl() override;

    void stateChanged(Property* property) override;
    // The instance's maintenance, which also hands the riser's reports to its properties; the
    // mixer's idle step calls it.
    void idle();

    DJRiser* riserPart() const { return m_part; }
    X7Patch* patch() const { return m_patch; }
    RiserFXDSP* instance() const { return m_instance.get(); }
    // Preset names of a folder listing: every ".tfx" removed.
    static QStringList presetNames(const QString& folder);

private:
    void createParameters();
    void sendNote(bool on, int note);
    void setPadState(int pad, bool on);
    void setToggle(int pad, bool on);

    vey::refptr<RiserFXDSP> m_instance;
    X7Patch* m_patch = nullptr;
    DJRiser* m_part = nullptr;
    int m_index;
    vey::refptr<Property> m_active, m_direction, m_presetList, m_presetPath;
    std::array<vey::refptr<Property>, 3> m_toggles, m_holds, m_padStates;
    uint8_t m_noteOn[4] = {0x90, 0, 0, 0};
    uint8_t m_noteOff[4] = {0x80, 0, 0, 0};
};
