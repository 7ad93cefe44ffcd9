#include "engine/mixer/WashControl.h"

#include "engine/mixer/MixerProps.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace mixerprops;

namespace {

// Depth curves, indexed by depth x 127: the echo comes in fast and the feedback builds slowly,
// so a small turn already washes and the far end swims. The wet gain is scaled by the power the
// feedback adds, so that a deep wash does not jump in level over the dry track.
struct WashCurves
{
    std::array<float, 128> feedback, wet, dry;
    WashCurves()
    {
        for (int i = 0; i < 128; ++i) {
            const float d = float(i) / 127.0f;
            const float fb = 0.25118864f + (0.75f - 0.25118864f) * d * d;
            feedback[size_t(i)] = fb;
            wet[size_t(i)] = std::sqrt(d) * std::sqrt(1.0f - fb * fb);
            dry[size_t(i)] = 1.0f - 0.5f * d * d;
        }
    }
};

const WashCurves& curves()
{
    static const WashCurves c;
    return c;
}

} // namespace

WashControl::WashControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int channelIndex)
    : SweepFxControlBase(parent, "Wash", stateMap), m_wash(vey::makeRefcounted<ChannelWash>())
{
    if (StateMap* map = stateMap.get())
        m_tempo = map->findProperty(
            QByteArray("/Engine/Deck%1/CurrentMixerBPM").replace("%1", QByteArray::number(channelIndex + 1)));
    observe(m_tempo.get(), this);
    if (m_tempo && m_tempo->translator())
        stateChanged(m_tempo.get());
}

WashControl::~WashControl()
{
    unobserve(m_tempo.get(), this);
}

ChannelWash::Targets WashControl::targetsFor(float knob)
{
    ChannelWash::Targets t;
    if (knob >= 0.495f && knob <= 0.505f)
        return t;
    const bool halfBeat = knob < 0.495f;
    const float depth = std::clamp(halfBeat ? (0.495f - knob) * 2.0f : (knob - 0.5f) * 2.0f, 0.0f, 1.0f);
    const size_t i = size_t(std::clamp(int(depth * 127.0f + 0.5f), 0, 127));
    t.neutral = false;
    t.beatFactor = halfBeat ? 0.5f : 1.0f;
    t.feedback = curves().feedback[i];
    t.wet = curves().wet[i];
    t.dry = curves().dry[i];
    t.second = 0.0f;
    if (depth >= 0.95f) {
        t.wet = 1.0f;
        t.dry = 0.0f;
    }
    return t;
}

void WashControl::setValue(float knob)
{
    m_knob = std::clamp(knob, 0.0f, 1.0f);
    m_wash->setTargets(targetsFor(m_knob));
}

void WashControl::stateChanged(Property* property)
{
    if (!property || ignored(property))
        return;
    if (property == m_tempo.get())
        m_wash->setTempo(double(deckprops::unnormalized(property))); // not positive: ignored there
}
