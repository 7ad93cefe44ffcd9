/*
 * Holds what the scratch controls share: the sample rate, the observed properties and the scratch
 * state with its receiver calls. setScratchState() is the central path: it closes the old state on
 * the receiver, opens the new one, and on Idle returns the connection to the hub and resets the
 * control.
 */
#include "engine/scratch/ScratchControlBase.h"

#include "engine/scratch/ScratchControl.h"
#include "engine/scratch/ScratchReceiver.h"

#include "engine/host/veyHost.h"

#include "core/statetree/StateMap.h"

#include <algorithm>

const int ScratchControlBase::AngleBufferFrames = std::max<int>(2048, int(veyHost::LargestBlock));

ScratchControlBase::ScratchControlBase(ScratchControl* hub, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(hub, "", stateMap), m_hub(hub), m_angleBuffer(size_t(AngleBufferFrames), 0.0)
{
}

ScratchControlBase::~ScratchControlBase()
{
    for (const auto& property : m_observed)
        property->removeObserver(this);
}

void ScratchControlBase::setSampleRate(float rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates; the inverse
    // below stays finite for ordinary rates.
    if (!(rate > 0.0f))
        return;
    m_sampleRate = rate;
    m_inverseSampleRate = 1.0f / rate;
}

// Stores Idle directly and sends the receiver no stop call, so a running gesture has to end
// through setScratchState(Idle) first. The connection and the playing flag are left as they are.
void ScratchControlBase::reset()
{
    m_timeSinceInput = 0.0f;
    m_angle = m_previousAngle = m_speed = m_spare = 0.0;
    m_state = Idle;
}

void ScratchControlBase::setScratchState(int state)
{
    if (state == m_state)
        return;
    // A counted copy, because m_connection may be cleared before this method ends.
    const vey::refptr<ScratchReceiver> receiver = m_connection;
    if (!receiver)
        return;
    const int old = m_state;
    // Scratching can end only in Idle or a free spin; a nudge or ramp request is ignored
    // meanwhile.
    if (old == Scratch && state != Idle && state != SpinBackward && state != SpinForward)
        return;
    // Scratch and both spins share one scratchStart/scratchStop pair: touch, release into a spin
    // and touch again send a single start.
    if (isSpinOrScratch(old) && isSpinOrScratch(state)) {
        m_state = state;
        return;
    }
    if (state == Nudge && (old == SpinBackwardCaught || old == SpinForwardCaught)) {
        m_state = state;
        return;
    }
    switch (old) {
    case Nudge:
        receiver->nudgeStop();
        break;
    case MovePaused:
        receiver->movePausedStop();
        break;
    case Scratch:
    case SpinBackward:
    case SpinForward:
        receiver->scratchStop();
        break;
    case RampUp:
        receiver->rampUpStop();
        break;
    case RampDown:
        receiver->rampDownStop();
        break;
    default:
        // The phase and loop-edge moves have no receiver calls of their own.
        break;
    }
    switch (state) {
    case Nudge:
        receiver->nudgeStart();
        break;
    case MovePaused:
        receiver->movePausedStart();
        break;
    case Scratch:
    case SpinBackward:
    case SpinForward:
        receiver->scratchStart();
        break;
    case RampUp:
        receiver->rampUpStart();
        break;
    case RampDown:
        receiver->rampDownStart();
        break;
    default:
        break;
    }
    // Must come before the release below, which throws while the state still reads Nudge,
    // MovePaused or Scratch.
    m_state = state;
    if (state == Idle) {
        if (m_hub && m_hub->holder() == this)
            m_hub->release(this);
        // The hub keeps the receiver alive: this is never the last reference.
        m_connection = nullptr;
        // Comes last because a derived reset may acquire the hub again for a waiting touch;
        // clearing the connection after it would throw that away.
        reset();
    }
}

vey::refptr<Property> ScratchControlBase::observeExisting(const QString& path)
{
    const vey::refptr<StateMap>& map = stateMap();
    // Asks first, so a missing setting gives null to the caller.
    if (!map || !map->hasProperty(path))
        return nullptr;
    vey::refptr<Property> property = map->findProperty(path);
    property->addObserver(this);
    // The destructor unhooks exactly what is listed here, so a property observed by hand has to be
    // added as well.
    m_observed.push_back(property);
    return property;
}

vey::refptr<Property> ScratchControlBase::createObserved(const char* name, const State& value)
{
    return createProperty(name, value, Observe | Keep);
}
