/*
 * Turns the properties of one channel's effect unit into events for its ChannelDJFx node. Changes
 * arrive in stateChanged, which posts events to a bus shared with the node; idle dispatches them,
 * so it has to be called regularly. An effect can be chosen directly through Type, or preselected
 * and then confirmed with Select or SelectPressed; both ways end in the Type branch. Filters on
 * the properties hold back changes while the unit is disabled, while select is pressed, or when
 * the effect has only one parameter to choose.
 */
#include "engine/mixer/DJFxControl.h"

#include "engine/mixer/ChannelDJFx.h"
#include "engine/mixer/MixerProps.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/events/EventManager.h"

#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/ConfigAccessors.h"

#include <QStringList>

namespace {

// One effect's name and the labels of its two parameters; "-" stands for a parameter the effect
// does not have.
struct EffectRow
{
    const char* name;
    const char* first;
    const char* second;
};

// The index in this table is the effect number used by the properties and by EffectChange. Adding
// a row also means changing the limit of 12 used for clamping and checking below.
const EffectRow Effects[13] = {
    {"Echo", "Beats", "Feedback"},
    {"Delay", "Beats", "-"},
    {"Hall", "Beats", "Decay"},
    {"Ping Pong", "Beats", "Pan"},
    {"Auto Gate", "Beats", "-"},
    {"Flanger", "Beats", "-"},
    {"LFO Filter", "Beats", "Resonance"},
    {"Phaser", "Beats", "-"},
    {"Crush", "-", "AVG"},
    {"Roll", "Beats", "-"},
    {"Rev Roll", "Beats", "-"},
    {"Scratch", "Beats", "-"},
    {"Reverb", "-", "Decay"},
};

// Must stay in step with RateBeats, which holds the same lengths as numbers: index 6 is "3/4" here
// and 0.75 there.
const char* const RateNames[13] = {"1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "3/4",
                                   "1",    "2",    "4",    "8",   "16",  "32"};

bool hasFirst(int effect)
{
    // Wrapped in a QByteArray so that the text is compared and not the pointers. The index is not
    // checked, so callers pass 0 to 12.
    return QByteArray(Effects[effect].first) != "-";
}
bool hasSecond(int effect)
{
    return QByteArray(Effects[effect].second) != "-";
}

} // namespace

const float DJFxControl::RateBeats[13] = {0.015625f, 0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f, 0.75f,
                                          1.0f,      2.0f,     4.0f,    8.0f,   16.0f, 32.0f};

DJFxControl::DJFxControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int channelIndex)
    : RefcountedStateNode(parent, "DJFx", stateMap), m_bus(std::make_shared<EventManager>()),
      m_dsp(vey::makeRefcounted<ChannelDJFx>(m_bus)), m_mainFilter(vey::makeRefcounted<SimpleFilter>(true)),
      m_pressFilter(vey::makeRefcounted<SimpleFilter>(true)),
      m_knob2Filter(vey::makeRefcounted<SimpleFilter>(true))
{
    QStringList names;
    for (const EffectRow& row : Effects)
        names << QString::fromUtf8(row.name);
    const int echo = int(names.indexOf("Echo"));

    // Created first because its value decides the starting effect, on which the parameter labels,
    // the second knob's filter and Type all depend. The clamp keeps that value inside the effect
    // table.
    m_preselect = createProperty("PreselectIndex", StateValue::makeIntegerWithDefault(echo, 0, 12), 0x1C);
    m_effect = std::clamp(deckprops::integer(m_preselect.get()), 0, 12);
    m_preselect->addFilter(m_pressFilter.get());
    m_preselect->addFilter(m_mainFilter.get());
    m_firstParameter =
        createProperty("VariantFirstParameter", StateValue::makeString(Effects[m_effect].first), 0);
    m_secondParameter =
        createProperty("VariantSecondParameter", StateValue::makeString(Effects[m_effect].second), 0);
    // Tells the node about the starting effect. The Type branch would not do so, as it ignores an
    // index equal to m_effect.
    post(new ChannelDJFxEvents::EffectChange(m_effect));

    auto mainFiltered = [this](vey::refptr<Property> p) {
        p->addFilter(m_mainFilter.get());
        return p;
    };
    m_selecting = mainFiltered(
        createProperty("Selecting", StateValue::makeTwoState(false, false, "", "", false), 0x18));
    m_select = mainFiltered(createProperty("Select", StateValue::makeActionTriggerValue("", ""), 0x19));
    m_selectPressed = mainFiltered(
        createProperty("SelectPressed", StateValue::makeTwoState(false, false, "", "", false), 0x19));
    m_selectTouched = mainFiltered(
        createProperty("SelectTouched", StateValue::makeTwoState(false, false, "No", "Yes", false), 0x18));
    m_knob2Target =
        createProperty("Knob2Target", StateValue::makeTwoState(false, false, "Rate", "Amount", false), 0x1D);
    m_knob2Target->addFilter(m_knob2Filter.get());
    // The knob's target can be switched only when the effect has both parameters. Echo has both
    // and leaves the filter open; Crush has just the second and closes it.
    m_knob2Filter->setAccepting(hasFirst(m_effect) && hasSecond(m_effect));

    m_type = mainFiltered(
        createProperty("Type", StateValue::makeStringList(m_effect, echo, names, 0, true), 0x1D));
    m_amount = mainFiltered(createProperty(
        "Amount", StateValue::makeNormalizedFloat("%.0f %%", 0, 0, 0.5f, 0.5f, 0.0f, 100.0f, 0.0f), 0x19));
    QStringList rates;
    for (const char* r : RateNames)
        rates << QString::fromUtf8(r);
    m_rate = mainFiltered(createProperty("Rate", StateValue::makeStringList(6, 6, rates, 0, true), 0x1D));
    // Not put behind m_mainFilter, so setEnabled does not affect it.
    m_mix = createProperty(
        "Mix", StateValue::makeNormalizedFloat("%.0f %%", 0, 0, 0.5f, 0.5f, 0.0f, 100.0f, 0.0f), 0x19);
    m_active = mainFiltered(
        createProperty("Active", StateValue::makeTwoState(false, false, "Off", "On", true), 0x19));
    const bool assigned = !isQM23(stateMap);
    m_assigned = mainFiltered(
        createProperty("Assigned", StateValue::makeTwoState(assigned, assigned, "Off", "On", true), 0x19));

    // Deck numbers in the path start at 1, so channel index 0 listens to Deck1.
    m_bpm = stateMap->findProperty("/Engine/Deck" + QByteArray::number(uint(channelIndex + 1)) +
                                   "/CurrentMixerBPM");
    // This property lives outside the node, which is why the destructor has to stop observing it.
    mixerprops::observe(m_bpm.get(), this);
}

DJFxControl::~DJFxControl()
{
    // Stops listening before the last dispatch, so no tempo change can post another event after
    // it. The dispatch then handles what was posted since the last idle call.
    mixerprops::unobserve(m_bpm.get(), this);
    m_bus->dispatch();
}

void DJFxControl::post(Event* event)
{
    m_bus->post(event);
}

void DJFxControl::idle()
{
    m_bus->dispatch();
}

void DJFxControl::setEnabled(bool enabled)
{
    m_mainFilter->setAccepting(enabled);
}

void DJFxControl::applyPreselection()
{
    // Writing Type is all that is needed here: the switch itself happens in its branch of
    // stateChanged. If that effect is already chosen, nothing but the selecting state changes.
    deckprops::setSelectedIndex(m_type.get(), deckprops::integer(m_preselect.get()));
    deckprops::setOn(m_selecting.get(), false);
}

void DJFxControl::sendMix()
{
    post(new ChannelDJFxEvents::MixChange(deckprops::normalized(m_mix.get())));
}

void DJFxControl::sendAmount()
{
    post(new ChannelDJFxEvents::AmountChange(deckprops::normalized(m_amount.get())));
}

void DJFxControl::sendRate()
{
    const int index = std::clamp(deckprops::selectedIndex(m_rate.get()), 0, 12);
    // Sends the tempo along with the length in beats, so a change of either one posts both. At 120
    // BPM and index 6 the event carries 120 and 0.75.
    post(new ChannelDJFxEvents::RateChange(float(deckprops::number(m_bpm.get(), 0.0)), RateBeats[index]));
}

void DJFxControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_type.get()) {
        const int index = deckprops::selectedIndex(property);
        // Stops here when the effect is already current, so writing the same index again does not
        // switch the unit off or reset the amount. The range check protects the table lookups
        // below.
        if (index == m_effect || index < 0 || index > 12)
            return;
        post(new ChannelDJFxEvents::EffectChange(index));
        m_effect = index;
        deckprops::setText(m_firstParameter.get(), QString::fromUtf8(Effects[index].first));
        deckprops::setText(m_secondParameter.get(), QString::fromUtf8(Effects[index].second));
        // Opened for a moment so that the forced change of target below can pass even if the
        // previous effect had closed the filter. Going to Crush, which has no first parameter,
        // moves the knob from Rate to Amount; going to Delay moves it from Amount to Rate. The
        // filter is then set again for the new effect.
        m_knob2Filter->setAccepting(true);
        const bool knobOnAmount = deckprops::isOn(m_knob2Target.get());
        if (knobOnAmount && !hasSecond(index))
            deckprops::setOn(m_knob2Target.get(), false);
        else if (!knobOnAmount && !hasFirst(index))
            deckprops::setOn(m_knob2Target.get(), true);
        m_knob2Filter->setAccepting(hasFirst(index) && hasSecond(index));
        // A new effect starts switched off and with the default amount, so it is not heard until
        // Active is turned on again.
        deckprops::setOn(m_active.get(), false);
        deckprops::setToDefault(m_amount.get());
        // Brings the preselection along when Type was changed directly and not through
        // applyPreselection.
        deckprops::setInteger(m_preselect.get(), index);
    } else if (property == m_active.get() || property == m_assigned.get()) {
        // Both switches have to be on for the effect to run; with either one off, TurnOff is
        // posted.
        if (deckprops::isOn(m_active.get()) && deckprops::isOn(m_assigned.get())) {
            post(new ChannelDJFxEvents::TurnOn);
            // Follows TurnOn with the present mix, amount and rate, so the node starts from what
            // the properties show now.
            sendMix();
            sendAmount();
            sendRate();
        } else {
            post(new ChannelDJFxEvents::TurnOff);
        }
    } else if (property == m_amount.get()) {
        sendAmount();
    } else if (property == m_rate.get() || property == m_bpm.get()) {
        sendRate();
    } else if (property == m_mix.get()) {
        sendMix();
    } else if (property == m_select.get()) {
        if (deckprops::isOn(property)) {
            applyPreselection();
            // Resets the trigger so that the next press counts as a change. The change to off
            // comes back to this branch and does nothing.
            deckprops::setOn(m_select.get(), false);
        }
    } else if (property == m_selectPressed.get()) {
        const bool pressed = deckprops::isOn(property);
        // Closed while the button is held, so that turning the selector does not move the
        // preselection during the press; letting go opens it again.
        m_pressFilter->setAccepting(!pressed);
        if (pressed)
            applyPreselection();
    }
}
