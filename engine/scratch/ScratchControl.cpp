/*
 * Arbitrates between a deck's scratch controls and passes the deck's calls on to them. A control
 * asks for the connection with acquire(), which swaps it into an atomic holder slot and hands it
 * the receiver; release() undoes this in the opposite order. Settings go to every control, whereas
 * a block goes to the platter, if there is one, and to the current holder.
 */
#include "engine/scratch/ScratchControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/root/DeckControl.h"
#include "engine/scratch/MotorizedPlatterScratchControl.h"
#include "engine/scratch/ScratchReceiver.h"
#include "engine/scratch/TouchMoveScratchControl.h"

#include "core/statetree/StateMap.h"

#include <stdexcept>

ScratchControl::ScratchControl(DeckControl* deck, const vey::refptr<StateMap>& stateMap, int deckIndex)
    : RefcountedStateNode(deck, "", stateMap), m_deck(deck)
{
    const QString deckPath = QString::fromUtf8(propertyPath(""));
    StateMap* map = stateMap.get();
    m_controls.push_back(vey::makeRefcounted<JogWheelScratchControl>(this, stateMap, deckPath));
    // Missing entries read as false.
    if (!deckprops::configFlag(map, "/Configuration/Player") &&
        !deckprops::configFlag(map, "/Configuration/Console"))
        m_controls.push_back(vey::makeRefcounted<MouseScratchControl>(this, stateMap, deckPath));
    if (deckprops::configFlag(map, "/Configuration/MotorizedPlatters")) {
        // The same object is kept twice: in the list for the calls all controls share, and typed
        // for the platter's own calls. It stays null without the setting, hence the checks before
        // each use.
        m_platter = vey::makeRefcounted<MotorizedPlatterScratchControl>(this, stateMap, deckIndex, deckPath);
        m_controls.push_back(m_platter);
    }
}

ScratchControl::~ScratchControl()
{
    m_platter = nullptr;
    // The slot is a raw pointer without a count, so it is emptied before the controls are let go.
    m_holder.store(nullptr);
    // The controls may outlive the hub on the collector: they leave it now.
    for (const auto& control : m_controls)
        control->detach(false);
    m_controls.clear();
    m_receiver = nullptr;
}

void ScratchControl::connectReceiver(const vey::refptr<ScratchReceiver>& receiver)
{
    if (receiver == m_receiver)
        return;
    if (m_receiver)
        m_receiver->setAudioInterface(nullptr);
    m_receiver = receiver;
    // Keeps a gesture in progress attached: the holder's later stop calls go to the new receiver.
    if (ScratchControlBase* holder = m_holder.load())
        holder->setConnection(receiver);
    if (receiver)
        receiver->setAudioInterface(this);
}

bool ScratchControl::acquire(ScratchControlBase* control)
{
    if (!control)
        return false;
    // A connection is handed out only to the holder, so having one already answers the question.
    if (control->connection())
        return true;
    ScratchControlBase* expected = nullptr;
    // A failed exchange writes the actual holder into `expected`. The comparison therefore still
    // grants a control that holds the slot but has no receiver yet.
    if (!m_holder.compare_exchange_strong(expected, control, std::memory_order_acq_rel))
        return expected == control;
    control->setConnection(m_receiver);
    return true;
}

void ScratchControl::release(ScratchControlBase* control)
{
    if (!control || control != m_holder.load())
        return;
    // The caller must have left these three states first. setScratchState() does so by storing
    // Idle before it calls here.
    const int state = control->scratchState();
    if (state == ScratchControlBase::Nudge || state == ScratchControlBase::MovePaused ||
        state == ScratchControlBase::Scratch)
        throw std::logic_error("Releasing the Scratch Connection while still in action");
    // Drops the receiver before opening the slot, so the next holder cannot get it while this
    // control still has it.
    control->setConnection(nullptr);
    ScratchControlBase* expected = control;
    m_holder.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void ScratchControl::setSampleRate(float rate)
{
    for (const auto& control : m_controls)
        control->setSampleRate(rate);
}

void ScratchControl::afterEventsProcessed()
{
    if (m_platter)
        m_platter->afterEventsProcessed();
}

void ScratchControl::setSpeedFactor(double factor)
{
    m_speedFactor = factor;
    for (const auto& control : m_controls)
        control->setSpeedFactor(m_speedFactor);
}

void ScratchControl::processBlock(float**, int frames, double)
{
    // The platter runs every block, holder or not; the test below keeps it from running twice when
    // it is also the holder.
    if (m_platter)
        m_platter->processBlock(0, frames);
    // The controls live as long as the hub: the holder needs no count for the call.
    ScratchControlBase* holder = m_holder.load(std::memory_order_acquire);
    if (holder && holder != static_cast<ScratchControlBase*>(m_platter.get()))
        holder->processBlock(0, frames);
}

void ScratchControl::setPlayState(int state)
{
    for (const auto& control : m_controls)
        control->setPlayState(state);
}

void ScratchControl::resetPlatter()
{
    if (m_platter)
        m_platter->reset();
}
