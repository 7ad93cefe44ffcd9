/*
 * Keeps a deck's speed ratio, its tempo fader, the fader's range and the tempo readouts in step.
 * The ratio is the value the rest follows: tempo is the reference tempo times the ratio, and the
 * fader shows where the ratio lies within the range. Fader moves arrive in stateChanged, tempo
 * requests in setTempo, and both end in setSpeed, which informs the sync control and the deck's
 * source and then refreshes the displays. Since setSpeed writes properties this class also
 * observes, a flag keeps those notifications from starting another calculation. Without
 * properties, the range and fader position come from plain members.
 */
#include "engine/deck/controls/SpeedSliderControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/root/Deck.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/NormalizedFloatTranslator.h"

#include <QStringList>

#include <cmath>
#include <limits>

using namespace deckprops;

namespace {

// Percent to either side of normal speed. setSpeed searches upwards for a wider range, so the
// entries must ascend, and rangePercent narrows them to eight bits, so none may exceed 255.
const QStringList RangeEntries = {"4", "8", "10", "20", "50", "100"};

// Equal within a relative 1e-5: 120 and 120.001 count as the same, 120 and 120.002 do not. This
// keeps the rounding of float properties from passing as a new speed.
bool fuzzyEqual(double a, double b)
{
    const double d = std::fabs(a - b);
    if (d < std::numeric_limits<double>::epsilon())
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    return larger != 0.0 ? d / larger <= 1e-5 : a == b;
}

bool contains(double ratio, int range)
{
    // A range of 8 takes ratios from 0.92 to 1.08; the tiny slack lets a ratio right on the edge
    // pass despite rounding.
    return 1.0 - range / 100.0 - 1e-15 <= ratio && ratio <= 1.0 + range / 100.0 + 1e-15;
}

// The deck's tempo property keeps the kind its creator gave it.
void writeNumber(Property* p, double value)
{
    if (!p)
        return;
    if (p->currentValue().type == StateTag::Double)
        setDouble(p, value);
    else
        setUnnormalized(p, float(value));
}

} // namespace

// Builds a control without properties; rangeIndex, setRangeIndex and faderValue then work from
// m_appliedRange and m_speedRatio.
SpeedSliderControl::SpeedSliderControl() : RefcountedStateNode(nullptr, std::string(), nullptr) {}

SpeedSliderControl::SpeedSliderControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                       int deckIndex)
    : RefcountedStateNode(parent, std::string(), stateMap), m_deckIndex(deckIndex)
{
    StateMap* map = stateMap.get();
    const bool playerOrConsole =
        configFlag(map, "/Configuration/Player") || configFlag(map, "/Configuration/Console");
    const char* tempoFormat = playerOrConsole ? "%.1f" : "%.2f";
    if (map) {
        m_props[DefaultSpeedRange] =
            map->findProperty("/Client/Preferences/Profile/Application/DefaultSpeedRange");
        m_props[ActiveDecks] = map->findProperty("/GUI/Decks/ActiveDecks");
    }
    // A missing selection counts as the first entry. This index becomes both the default and the
    // current value of SpeedRange below.
    const int defaultRange = std::max(0, selectedIndex(m_props[DefaultSpeedRange].get()));
    m_appliedRange = uint8_t(defaultRange);

    m_props[SpeedState] =
        createProperty("SpeedState",
                       StateValue::makeNormalizedFloat(playerOrConsole ? "%+.2f%" : "%+.1f", 0, 0, 0.5f, 0.5f,
                                                       -100.0f, 100.0f, 0.01f),
                       ForceDefault);
    m_props[SpeedRange] = createProperty(
        "SpeedRange", StateValue::fromQStringListWithIndex(defaultRange, defaultRange, RangeEntries, false),
        Observe | ForceDefault | Keep);
    m_props[Speed] = createProperty(
        "Speed", StateValue::makeNormalizedFloat("%.1f %%", 0, 0, 0.5f, 0.5f, 0.0f, 1.0f, -1.0f),
        Observe | ForceDefault);
    m_props[SpeedOffsetUp] =
        createProperty("SpeedOffsetUp", StateValue::makeTwoStateValue("Off", "On", false), 0);
    m_props[SpeedOffsetDown] =
        createProperty("SpeedOffsetDown", StateValue::makeTwoStateValue("Off", "On", false), 0);
    m_props[SpeedNeutral] = createProperty(
        "SpeedNeutral", StateValue::makeTwoStateValue("Not Neutral", "Neutral", false), ForceDefault);
    const float tempoRange = 2.0f * float(configNumber(map, "/Client/Preferences/TempoMaxLimit", 250.0));
    // The start value is a fraction of the range: with the fallback limit of 250 the range is 500
    // and 120 / 500 = 0.24, which reads as 120 BPM. The mixer readout starts at 120 too, a quarter
    // of the way from 60 to 300.
    const float tempoStart = tempoRange > 0.0f ? 120.0f / tempoRange : 0.0f;
    m_props[CurrentBPM] = createProperty(
        "CurrentBPM",
        StateValue::makeNormalizedFloat(tempoFormat, 0, 0, tempoStart, tempoStart, 0.0f, tempoRange, -1.0f),
        ForceDefault);
    m_props[CurrentMixerBPM] = createProperty(
        "CurrentMixerBPM",
        StateValue::makeNormalizedFloat(tempoFormat, 0, 0, 0.25f, 0.25f, 60.0f, 300.0f, -1.0f), ForceDefault);
    m_props[TempoSyncedFlashState] =
        createProperty("TempoSyncedFlashState", StateValue::makeTwoStateValue("", "", false), 0);
    for (Prop observed : {DefaultSpeedRange, ActiveDecks})
        if (m_props[observed])
            m_props[observed]->addObserver(this);

    // The filter can hold SpeedNeutral at a value for a moment; its reset signal then brings back
    // the state that matches the fader. See scheduleNeutralBlink.
    m_neutralFilter = vey::makeRefcounted<TimedSimpleFilter>(true);
    if (Property* neutral = property(SpeedNeutral))
        neutral->addFilter(m_neutralFilter.get());
    connect(m_neutralFilter.get(), &TimedSimpleFilter::reset, this, &SpeedSliderControl::updateSpeedNeutral);
    connect(&m_flashTimer, &QTimer::timeout, this, &SpeedSliderControl::updateTempoSyncedFlash);
    updateSpeedNeutral();
}

SpeedSliderControl::~SpeedSliderControl()
{
    m_flashTimer.stop();
    // These two were found in the state map rather than created here and may outlive this control,
    // so they must drop their pointer to it.
    for (Prop observed : {DefaultSpeedRange, ActiveDecks})
        if (m_props[observed])
            m_props[observed]->removeObserver(this);
    if (Property* neutral = property(SpeedNeutral))
        neutral->removeFilter(m_neutralFilter.get());
}

void SpeedSliderControl::setSyncControl(const vey::refptr<SyncControl>& sync)
{
    m_sync = sync;
}

int SpeedSliderControl::rangeIndex() const
{
    Property* range = property(SpeedRange);
    return range ? selectedIndex(range) : m_appliedRange;
}

void SpeedSliderControl::setRangeIndex(int index)
{
    if (Property* range = property(SpeedRange))
        setSelectedIndex(range, index);
    else
        m_appliedRange = uint8_t(index);
}

int SpeedSliderControl::rangePercent(int index) const
{
    // The property's own entries come first, the built-in list serves when it has none. An index
    // outside the list falls back to the text the property shows.
    const QStringList list = entries(property(SpeedRange));
    const QStringList& source = list.isEmpty() ? RangeEntries : list;
    if (index >= 0 && index < source.size())
        return uint8_t(source[index].toInt());
    return uint8_t(displayText(property(SpeedRange)).toInt());
}

double SpeedSliderControl::faderValue() const
{
    Property* speed = property(Speed);
    // Inverse of the fader formula in stateChanged: ratio 1.04 in a range of 8 gives 0.5 + 4 / 16
    // = 0.75.
    if (!speed)
        return 0.5 + (m_speedRatio - 1.0) * 100.0 / (2.0 * rangePercent(rangeIndex()));
    return double(unnormalized(speed));
}

bool SpeedSliderControl::faderCentred() const
{
    const double p = faderValue();
    // A small dead band around the middle, as a fader seldom rests at exactly 0.5.
    return 0.499 < p && p < 0.501;
}

bool SpeedSliderControl::playingOrCueing() const
{
    return m_source && m_source->playCueStateQuery();
}

void SpeedSliderControl::setSpeed(bool fromFader, double ratio)
{
    // The range and fader writes below come back as notifications; they must not recompute.
    const bool outer = !m_settingSpeed;
    m_settingSpeed = true;
    m_speedRatio = ratio;
    const int count = std::max(1, int(entries(property(SpeedRange)).size()));
    const int current = rangeIndex();
    int index = current;
    // Looks from the current range upwards for the first that holds the ratio, so the range may
    // widen here but never narrows. From 8, a ratio of 1.09 moves on to 10; a ratio that fits
    // nowhere ends at the last entry.
    for (int i = std::max(0, current); i < count; ++i) {
        index = i;
        const int r = rangePercent(i) != 0 ? rangePercent(i) : rangePercent(current);
        if (contains(ratio, r))
            break;
    }
    if (index != current)
        setRangeIndex(index);
    const int range = rangePercent(rangeIndex());
    // A speed set from elsewhere moves the fader to match: 1.09 in a range of 10 gives (1.09 -
    // 0.9) / 0.2 = 0.95. When the fader itself is the origin it is left where the user put it.
    if (!fromFader && range > 0)
        setUnnormalized(property(Speed), float((ratio - (1.0 - range / 100.0)) / (2.0 * range / 100.0)));

    const double tempo = m_referenceTempo * ratio;
    if (const vey::refptr<SyncControl> sync = m_sync.lock())
        sync->onDeckTempoChanged(m_deckIndex, tempo);
    if (m_source)
        m_source->applyTempo(tempo);
    setUnnormalized(property(SpeedState), float(ratio * 100.0 - 100.0));
    updateTempoDisplay();
    updateSpeedNeutral();
    updateOffsetLeds();
    // A nested call leaves the flag to the outermost one, which is still writing.
    if (outer)
        m_settingSpeed = false;
}

void SpeedSliderControl::setTempo(double bpm)
{
    // Without a reference tempo there is no ratio to work out. With a reference of 120, a request
    // for 126 sets 1.05.
    if (m_referenceTempo == 0.0)
        return;
    const double ratio = bpm / m_referenceTempo;
    if (!fuzzyEqual(ratio, m_speedRatio))
        setSpeed(false, ratio);
}

void SpeedSliderControl::setReferenceValue(double bpm)
{
    if (fuzzyEqual(bpm, m_referenceTempo))
        return;
    m_referenceTempo = bpm;
    updateTempoDisplay();
    // The deck plays its track's beats at reference times ratio: a new reference must reach it,
    // or the fader's ratio would no longer be the speed the deck plays at.
    if (m_source && m_source->runsOwnClock()) {
        // The set's new tempo reaches its clock and the sync, unless the deck follows a group:
        // its clock keeps the group's tempo, and it leads at the new one once it is the master.
        bool following = false;
        if (const vey::refptr<SyncControl> sync = m_sync.lock()) {
            const auto& controls = sync->deckSyncControls();
            if (m_deckIndex >= 0 && size_t(m_deckIndex) < controls.size())
                following =
                    controls[size_t(m_deckIndex)]->isSynced() && !controls[size_t(m_deckIndex)]->isMaster();
        }
        // The ratio stays the same; going through setSpeed is what carries the new tempo to the
        // sync control and the source.
        if (!following)
            setSpeed(false, m_speedRatio);
    } else if (m_source && m_source->hasTrackData())
        m_source->applyTempo(m_referenceTempo * m_speedRatio);
}

void SpeedSliderControl::resetSpeed()
{
    ++m_resets;
    // Keeps the notifications of this reset out of m_settings, which counts other changes of fader
    // and range.
    m_resetting = true;
    // The fader's notification carries the centred ratio to the deck; without a fader (or with
    // the notification held back) the ratio is applied here.
    setToDefault(property(Speed));
    if (m_speedRatio != 1.0)
        setSpeed(false, 1.0);
    setOnIfChanged(property(SpeedOffsetUp), false);
    setOnIfChanged(property(SpeedOffsetDown), false);
    updateSpeedNeutral();
    m_resetting = false;
}

void SpeedSliderControl::setTempoEditable(bool editable)
{
    m_tempoEditable = editable;
    setEditableIfChanged(property(CurrentBPM), editable);
}

double SpeedSliderControl::foldTempo(double bpm, double minimum, double maximum)
{
    // Returned as it came: doubling zero or halving infinity would never end the loops below.
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return bpm;
    // Moves by octaves: with limits of 60 and 300, 45 becomes 90 and 400 becomes 200. The result
    // is sure to lie within both limits only if the maximum is at least twice the minimum.
    while (bpm < minimum)
        bpm *= 2.0;
    while (bpm > maximum)
        bpm *= 0.5;
    return bpm;
}

int SpeedSliderControl::flashInterval(double bpm)
{
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return 2000;
    // Half a beat in milliseconds, rounded down: 250 at 120 BPM, 234 at 128. From 15 BPM down the
    // cap of 2000 applies.
    return int(std::min(2000.0, std::floor(60.0 / bpm * 1000.0 * 0.5)));
}

void SpeedSliderControl::updateTempoDisplay()
{
    const double tempo = m_referenceTempo * m_speedRatio;
    writeNumber(property(CurrentBPM), tempo);
    // Zero cannot be folded into the readout's range, so the mixer readout keeps its last value.
    if (tempo == 0.0)
        return;
    // The readout's range is its own: a skin may narrow it to the tempi its mixer effects take.
    if (const vey::refptr<NormalizedFloatTranslator> readout =
            translatorCast<NormalizedFloatTranslator>(property(CurrentMixerBPM)))
        readout->setUnnormalized(float(foldTempo(tempo, readout->minimum(), readout->maximum())));
}

void SpeedSliderControl::updateOffsetLeds()
{
    const double p = faderValue();
    // No dead band here, unlike faderCentred: at 0.5005 the neutral light and SpeedOffsetDown are
    // both on.
    setOnIfChanged(property(SpeedOffsetUp), p < 0.5);
    setOnIfChanged(property(SpeedOffsetDown), p > 0.5);
}

void SpeedSliderControl::updateSpeedNeutral()
{
    setOnIfChanged(property(SpeedNeutral), faderCentred());
}

void SpeedSliderControl::updateTempoSyncedFlash()
{
    Property* flash = property(TempoSyncedFlashState);
    setOn(flash, !isOn(flash));
    // The interval is worked out anew at each tick, so the flash follows a changing tempo from the
    // next one on.
    m_flashTimer.setInterval(flashInterval(currentTempo()));
}

void SpeedSliderControl::scheduleNeutralBlink()
{
    // Put off to the event loop, so it runs after the current speed change has written its own
    // neutral state. The light goes on before the filter starts refusing; the other way round its
    // own write would be refused.
    QTimer::singleShot(0, this, [this] {
        setOn(property(SpeedNeutral), true);
        m_neutralFilter->setAccepting(false);
        m_neutralFilter->timer()->start(5);
    });
}

void SpeedSliderControl::stateChanged(Property* p)
{
    if (!p)
        return;
    if (isBookkeepingChange(p)) {
        if (p == property(Speed)) {
            updateSpeedNeutral();
            updateOffsetLeds();
        }
        return;
    }
    if (m_settingSpeed) {
        // The range setSpeed has just chosen is still recorded, or a later change of the default
        // range would be compared with an old one.
        if (p == property(SpeedRange))
            m_appliedRange = uint8_t(std::max(0, rangeIndex()));
        return;
    }
    if (!m_resetting && (p == property(Speed) || p == property(SpeedRange)))
        ++m_settings;
    if (p == property(Speed)) {
        const int range = rangePercent(rangeIndex());
        // Maps the fader's 0 to 1 onto the range: 0.75 in a range of 8 gives 1 + 0.5 * 0.08 =
        // 1.04.
        const double ratio = 1.0 + (2.0 * faderValue() - 1.0) * range / 100.0;
        if (fuzzyEqual(ratio, m_speedRatio))
            return;
        if ((m_speedRatio < 1.0) == (ratio > 1.0))
            scheduleNeutralBlink();
        setSpeed(true, ratio);
    } else if (p == property(SpeedRange)) {
        // With a track the speed is kept and the fader moves: 1.04 sits at 0.75 in a range of 8
        // and at 0.7 in one of 10. A range too small for the speed is widened again by setSpeed.
        if (m_source && m_source->hasTrackData()) {
            if (!faderCentred())
                setSpeed(false, m_speedRatio);
        } else {
            // Without a track the fader stays and the ratio changes: 0.75 becomes 1.05 in a range
            // of 10.
            const int range = rangePercent(rangeIndex());
            m_speedRatio = 1.0 + (2.0 * faderValue() - 1.0) * range / 100.0;
            setUnnormalized(property(SpeedState), float(m_speedRatio * 100.0 - 100.0));
        }
        m_appliedRange = uint8_t(std::max(0, rangeIndex()));
    } else if (p == property(DefaultSpeedRange)) {
        if (!m_source)
            return;
        const int index = selectedIndex(p);
        if (index < 0 || index == m_appliedRange)
            return;
        if (faderCentred()) {
            setRangeIndex(index);
            return;
        }
        // A deck that is heard must not change speed, so the new default is taken only if the
        // present ratio fits into it; otherwise the old range stays.
        if (playingOrCueing()) {
            if (!contains(m_speedRatio, rangePercent(index)))
                return;
        } else {
            const int range = rangePercent(index) != 0 ? rangePercent(index) : rangePercent(rangeIndex());
            // A silent deck keeps its fader position instead. The ratio has to be set before
            // setRangeIndex, whose notification works from it.
            m_speedRatio = 1.0 + (2.0 * faderValue() - 1.0) * range / 100.0;
        }
        setRangeIndex(index);
        m_appliedRange = uint8_t(index);
    } else if (p == property(ActiveDecks)) {
        updateSpeedNeutral();
        updateOffsetLeds();
    }
}
