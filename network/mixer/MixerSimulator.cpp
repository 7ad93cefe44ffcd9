/*
 * Keeps the channel assignments of the mixer node unique. The node observes each assignment
 * property it creates, and when one takes a text, the others holding the same text are emptied.
 */
#include "network/mixer/MixerSimulator.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

MixerSimulator::MixerSimulator(const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(nullptr, "Mixer", stateMap)
{
}

MixerSimulator::~MixerSimulator()
{
    for (const vey::refptr<Property>& p : m_assignments)
        p->removeObserver(this);
}

void MixerSimulator::createChannels(int channels)
{
    createProperty("NumberOfChannels", StateValue::makeIntegerWithDefault(channels, channels, channels), 0);
    for (int i = 1; i <= channels; ++i) {
        vey::refptr<Property> p =
            createProperty("ChannelAssignment" + std::to_string(i), StateValue::makeEmptyString(), 0);
        m_assignments.push_back(p);
        // The destructor removes this observer again, since the properties are counted and may
        // outlive the node.
        p->addObserver(this);
    }
}

void MixerSimulator::stateChanged(Property* property)
{
    const QString text = StateValue::stringText(property->currentValue());
    // Emptying a channel below notifies this method again, and the empty text ends it here. If
    // channel 1 holds "A" and channel 3 is set to "A", channel 1 is emptied and its own
    // notification returns at once.
    if (text.isEmpty())
        return;
    for (const vey::refptr<Property>& other : m_assignments) {
        if (other.get() == property || StateValue::stringText(other->currentValue()) != text)
            continue;
        if (vey::refptr<StringTranslator> string = translatorCast<StringTranslator>(other))
            string->setStringValue(QString());
    }
}
