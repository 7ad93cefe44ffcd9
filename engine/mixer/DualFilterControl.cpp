#include "engine/mixer/DualFilterControl.h"

#include "engine/mixer/MixerProps.h"

#include "dsp/framework/wzStreamInfo.h"
#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"

#include <algorithm>
#include <cstring>

using namespace mixerprops;

const uint32_t DualFilterControl::CutoffTable[128] = {
    60,    63,    66,    69,    72,    75,    79,    82,   86,    90,    94,    99,    103,   108,   113,
    118,   124,   130,   136,   142,   149,   156,   163,  170,   178,   187,   195,   204,   214,   224,
    234,   245,   256,   268,   281,   294,   307,   321,  336,   352,   368,   385,   403,   422,   442,
    462,   484,   506,   529,   554,   580,   607,   635,  664,   695,   727,   761,   796,   833,   872,
    913,   955,   999,   1046,  1094,  1145,  1198,  1254, 1312,  1373,  1436,  1503,  1573,  1646,  1722,
    1802,  1886,  1973,  2065,  2161,  2261,  2366,  2476, 2591,  2711,  2837,  2968,  3106,  3250,  3401,
    3559,  3724,  3897,  4078,  4267,  4465,  4672,  4889, 5116,  5354,  5602,  5862,  6134,  6419,  6717,
    7028,  7355,  7696,  8053,  8427,  8818,  9227,  9655, 10103, 10572, 11063, 11576, 12114, 12676, 13264,
    13880, 14524, 15198, 15903, 16641, 17414, 18222, 20000};

ChannelDualFilter::ChannelDualFilter()
{
    prepare(44100.0f);
}

bool ChannelDualFilter::setStreamInfo(wzStreamInfo* info)
{
    const bool taken = vey::Dsp::setStreamInfo(info);
    if (info && info->sampleRate() > 0.0f)
        prepare(info->sampleRate());
    return taken;
}

void ChannelDualFilter::prepare(float rate)
{
    m_core.prepare(rate);
    for (ParameterSmoother* s : {&m_core.gainA, &m_core.blendB, &m_core.gainC}) {
        s->setGlideTimeMs(30);
        s->prepare(rate);
    }
    // The core forgets its settings on a new rate; the control's still hold.
    m_takenGeneration = m_generation.load(std::memory_order_acquire) - 1;
}

void ChannelDualFilter::setSettings(const Settings& s)
{
    m_settings = s;
    m_lowPass.store(s.lowPass, std::memory_order_relaxed);
    m_lowCut.store(s.lowPassCutoff, std::memory_order_relaxed);
    m_highCut.store(s.highPassCutoff, std::memory_order_relaxed);
    m_farEnd.store(s.farEnd, std::memory_order_relaxed);
    m_bleed.store(s.bleed, std::memory_order_relaxed);
    m_resonance.store(s.resonance, std::memory_order_relaxed);
    m_wet.store(s.wet, std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
}

void ChannelDualFilter::takeSettings()
{
    const unsigned generation = m_generation.load(std::memory_order_acquire);
    if (generation == m_takenGeneration)
        return;
    m_takenGeneration = generation;
    const bool lowPass = m_lowPass.load(std::memory_order_relaxed);
    m_core.lowPassSide = lowPass ? 1 : 0;
    m_core.lowPassCutoff = m_lowCut.load(std::memory_order_relaxed);
    m_core.highPassCutoff = m_highCut.load(std::memory_order_relaxed);
    m_core.farEnd = m_farEnd.load(std::memory_order_relaxed) ? 1 : 0;
    m_core.extra = m_bleed.load(std::memory_order_relaxed) ? 1 : 0;
    m_core.resonance = m_resonance.load(std::memory_order_relaxed);
    m_core.gainA.setTarget(m_wet.load(std::memory_order_relaxed));
    m_core.blendB.setTarget(lowPass ? 0.0f : 1.0f);
    m_core.updateCoefficients();
    m_core.selectStepFunction();
}

void ChannelDualFilter::process(int inputChannels, float** inputs, int outputChannels, float** outputs,
                                int frames, int*, float**)
{
    takeSettings();
    if (!inputs || !outputs || inputChannels < 1 || outputChannels < 1)
        return;
    const int channels = std::min({inputChannels, outputChannels, 2});
    // Faded out, the mix below is the dry input exactly: the filter stops costing until it is
    // faded in again.
    if (m_core.gainA.isSettled() && m_core.gainA.value() == 0.0f) {
        if (!m_resting) {
            m_core.rest();
            m_resting = true;
        }
        for (int c = 0; c < channels; ++c)
            if (outputs[c] != inputs[c] && frames > 0)
                std::memcpy(outputs[c], inputs[c], size_t(frames) * sizeof(float));
        return;
    }
    m_resting = false;
    for (int i = 0; i < frames; ++i) {
        m_core.gainA.invokeCallback();
        m_core.gainC.invokeCallback();
        const float wet = m_core.gainA.value(), section = m_core.gainC.value();
        for (int c = 0; c < channels; ++c) {
            const float x = inputs[c][i];
            const float y = m_core.process(c, x);
            // Section gain 0 is the "Kill" end: nothing passes at the closed extreme.
            outputs[c][i] = x + wet * (section * y - x);
        }
    }
}

// ---------------------------------------------------------------------------------------------

DualFilterControl::DualFilterControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : SweepFxControlBase(parent, "DualFilter", stateMap), m_dsp(vey::makeRefcounted<ChannelDualFilter>())
{
    if (StateMap* map = stateMap.get()) {
        m_resonance = map->findProperty("/Client/Preferences/DualFilterRes");
        m_extremeType = map->findProperty("/Client/Preferences/FilterExtremeType");
    }
    observe(m_resonance.get(), this);
    observe(m_extremeType.get(), this);
    // Take the preferences as they stand; later changes come through the handler.
    if (m_resonance && m_resonance->translator())
        stateChanged(m_resonance.get());
    if (m_extremeType && m_extremeType->translator())
        stateChanged(m_extremeType.get());
}

DualFilterControl::~DualFilterControl()
{
    unobserve(m_resonance.get(), this);
    unobserve(m_extremeType.get(), this);
}

void DualFilterControl::setValue(float x)
{
    ChannelDualFilter::Settings s = m_dsp->settings();
    s.farEnd = false;
    if (x < 0.495f) {
        s.wet = 1.0f;
        s.lowPass = true;
        s.lowPassCutoff = CutoffTable[std::clamp(int(2.0f * x * 127.0f + 0.5f), 0, 127)];
    } else if (x > 0.505f) {
        s.wet = 1.0f;
        s.lowPass = false;
        if (x > 0.992f) {
            s.farEnd = true;
            s.highPassCutoff = 17414;
        } else {
            s.highPassCutoff = CutoffTable[std::clamp(int((x - 0.5f) * 2.0f * 127.0f + 0.5f), 0, 127)];
        }
    } else {
        s.wet = 0.0f;
    }
    m_dsp->setSettings(s);
}

void DualFilterControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    ChannelDualFilter::Settings s = m_dsp->settings();
    if (property == m_resonance.get()) {
        const float v = std::clamp(deckprops::normalized(property), 0.0f, 1.0f);
        s.resonance = resonanceAt(int(v * 15.0f + 0.5f));
    } else if (property == m_extremeType.get()) {
        s.bleed = deckprops::isOn(property);
    } else {
        return;
    }
    m_dsp->setSettings(s);
}

void DualFilterControl::resetToDefaults()
{
    deckprops::setToDefault(m_resonance.get());
    deckprops::setToDefault(m_extremeType.get());
}
