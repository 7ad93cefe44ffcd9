// The musical key the deck plays in at its pitch, and the key texts shown.

#include "engine/deck/track/TrackDeckControl.h"
#include "engine/deck/track/TrackDeckControlSupport.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/SpeedSliderControl.h"

#include "core/util/KeyIndex.h"

#include <algorithm>
#include <cmath>

using namespace deckprops;
using namespace trackDeckControlSupport;

// Turns a pitch ratio into semitones, folds them into one octave and rounds to the nearest key. A
// ratio of 1.0 gives log 0, then 48 mod 12 = 0: index 0 with 0 cents. The added 48 keeps ratios
// down to 48 semitones below 1.0 positive.
int TrackDeckControl::keyIndexForPitch(double ratio, double* cents) const
{
    const double s = std::fmod(std::log(ratio) / LnSemitone + 48.0, 12.0);
    // A ratio of 0 or less has no finite logarithm, and one more than 48 semitones down stays
    // negative. Both count as no key.
    if (!std::isfinite(s) || s < 0.0) {
        if (cents)
            *cents = 0.0;
        return -1;
    }
    const double f = std::fmod(s, 1.0);
    // For s = 11.7 the fraction 0.7 rounds up to 12, which wraps to index 0, and the cents become
    // -30.
    const int index = (int(std::floor(s)) + (f > 0.5 ? 1 : 0)) % 12;
    if (cents)
        *cents = (f > 0.5 ? f - 1.0 : f) * 100.0;
    // Mode 1 yields 0 to 11 and mode 2 yields 12 to 23. In other modes the result is -1, though
    // the cents are already set.
    if (m_keyMode == 1 || m_keyMode == 2)
        return index + 12 * (m_keyMode - 1);
    return -1;
}

QString TrackDeckControl::keyTextForPitch(double ratio) const
{
    const int key = keyIndexForPitch(ratio, nullptr);
    if (key < 0 || key >= veyKeys::KeyCount || m_keyDisplayMode == 4)
        return {};
    // The deck's modes 0 to 3 are the notation blocks, table rows 1 to 4; others show display names.
    const int row = m_keyDisplayMode >= 0 && m_keyDisplayMode <= 3 ? m_keyDisplayMode + 1 : 0;
    return veyKeys::keyName(row, veyKeys::convertKeyIndex(key, 1, 2));
}

// Position counts from 1 so that 0 can stand for no key, and mode 0 goes with it.
void TrackDeckControl::keyPositionAndMode(int key, int& position, int& mode)
{
    position = key < 0 ? 0 : veyKeys::mapIndexThroughTable(key, 0) + 1;
    mode = key < 0 ? 0 : (veyKeys::convertKeyIndex(key, 0, 2) % 2 == 1 ? 2 : 1);
}

void TrackDeckControl::trackKey(int& position, int& mode) const
{
    keyPositionAndMode(m_trackData ? m_trackData->keyIndex() : -1, position, mode);
}

void TrackDeckControl::updateKeyTexts()
{
    if (!m_trackData || m_analysing)
        return;
    if (m_keyInfoDirty) {
        const int key = m_trackData->keyIndex();
        if (key != m_trackKeyIndex) {
            m_trackKeyIndex = key;
            keyPositionAndMode(key, m_keyPosition, m_keyMode);
        }
        m_keyInfoDirty = false;
    }
    // Position 1 has ratio 1.0, position 4 has Semitone to the power of 3.
    const double base = m_keyPosition > 0 ? std::pow(Semitone, double(m_keyPosition - 1)) : 1.0;
    if (m_keyLock)
        m_pitchRatio = std::pow(Semitone, double(m_keyOffset));
    else
        m_pitchRatio = std::max(m_speedSlider->speedRatio(), MinPitchRatio);
    const double current = base * m_pitchRatio;
    // Skips the property writes when neither pitch nor mode changed. onTrackDataLoaded stores -99
    // as the last ratio so that a new track gets past this test.
    if (current == m_lastPitchRatio && m_keyMode == m_lastKeyMode)
        return;
    m_lastPitchRatio = current;
    m_lastKeyMode = m_keyMode;
    // The neighbouring keys lie one semitone either side of the offset. At -12 there is no
    // previous key and at 12 no next one, so that text is empty.
    setText(m_props[PrevKey].get(),
            m_keyOffset > -12.0f ? keyTextForPitch(base * std::pow(Semitone, double(m_keyOffset) - 1.0))
                                 : QString());
    setText(m_props[NextKey].get(),
            m_keyOffset < 12.0f ? keyTextForPitch(base * std::pow(Semitone, double(m_keyOffset) + 1.0))
                                : QString());
    double cents = 0.0;
    setInteger(m_props[CurrentKeyIndex].get(), keyIndexForPitch(current, &cents));
    setInteger(m_props[KeyOffset].get(), int(m_keyOffset));
    setText(m_props[CurrentKey].get(), keyTextForPitch(current));
    setUnnormalized(m_props[CurrentKeyCents].get(), float(cents));
}
