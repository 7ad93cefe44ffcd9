/*
 * Decides whether the engine is silent from two inputs: the decks' play states, folded into one
 * flag by the observer callback, and the samples of a block, scanned in detect. Both results pass
 * between threads as relaxed atomics, which is enough because each flag stands alone and orders no
 * other data.
 */
#include "engine/preferences/SilenceControl.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <cmath>

SilenceControl::SilenceControl(const vey::refptr<StateMap>& stateMap)
{
    if (!stateMap)
        return;
    m_silentProperty = stateMap->findProperty("/Engine/Silent");
    m_silentProperty->setState(StateValue::makeTwoState(true, true, "Yes", "No", false));
    const int decks = int(deckprops::configNumber(stateMap.get(), "/Configuration/NumberOfDecks", 0.0));
    for (int n = 1; n <= decks; ++n) {
        vey::refptr<Property> p = stateMap->findProperty(QStringLiteral("/Engine/Deck%1/PlayState").arg(n));
        p->addObserver(this);
        m_playStates.push_back(p);
    }
}

SilenceControl::~SilenceControl()
{
    for (const auto& p : m_playStates)
        p->removeObserver(this);
}

void SilenceControl::stateChanged(Property*)
{
    // Worked out afresh from all decks instead of counted up and down, so a repeated notification
    // cannot skew the flag.
    bool any = false;
    for (const auto& p : m_playStates) {
        if (deckprops::isOn(p.get())) {
            any = true;
            break;
        }
    }
    m_anyDeckPlaying.store(any, std::memory_order_relaxed);
}

void SilenceControl::detect(const float* left, const float* right, unsigned frames)
{
    if (m_anyDeckPlaying.load(std::memory_order_relaxed)) {
        m_silent.store(false, std::memory_order_relaxed);
        return;
    }
    bool silent = true;
    for (const float* channel : {left, right}) {
        if (!channel)
            continue;
        // Stops at the first sample above the threshold, in either channel; a null channel or zero
        // frames counts as silent.
        for (unsigned f = 0; f < frames && silent; ++f)
            silent = std::fabs(channel[f]) <= Threshold;
    }
    m_silent.store(silent, std::memory_order_relaxed);
}

void SilenceControl::publish()
{
    deckprops::setOnIfChanged(m_silentProperty.get(), m_silent.load(std::memory_order_relaxed));
}
