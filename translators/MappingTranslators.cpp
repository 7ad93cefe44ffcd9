/*
 * Tells the translator factory which class serves which value tag. Each entry pairs a StateTag
 * with an instance of the make template, which builds the translator for a given property. The
 * function only fills the table; translators come into being when a registered creator is called.
 */
#include "translators/MappingTranslators.h"

#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/ByteArrayTranslator.h"
#include "translators/ColorTranslator.h"
#include "translators/DeltaActionTranslator.h"
#include "translators/DoubleTranslator.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/LockFreeRingBufferTranslator.h"
#include "translators/MeterTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/PingTranslator.h"
#include "translators/PlatterMidiTranslator.h"
#include "translators/SelectableStringListTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TimeTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "translators/UrlTranslator.h"

namespace {

// Gives the creators one common signature, so that the address of each instance fits the same
// factory parameter whatever class it builds. T must derive from Translator and be constructible
// from a weak property reference alone; a class that is not fails to compile at its registration
// line.
template <class T> vey::refptr<Translator> make(const vey::WeakRef<Property>& property)
{
    return vey::makeRefcounted<T>(property);
}

} // namespace

void registerMappingTranslators()
{
    // A new kind needs its header included above and a line here that pairs its tag with its
    // class. The tags in this list are all different, so no entry competes with another.
    TranslatorFactory::registerClass(StateTag::NormalizedFloat, &make<NormalizedFloatTranslator>);
    TranslatorFactory::registerClass(StateTag::TwoState, &make<TwoStateTranslator>);
    TranslatorFactory::registerClass(StateTag::ActionHold, &make<ActionHoldTranslator>);
    TranslatorFactory::registerClass(StateTag::ActionTrigger, &make<ActionTriggerTranslator>);
    TranslatorFactory::registerClass(StateTag::StringList, &make<StringListTranslator>);
    TranslatorFactory::registerClass(StateTag::SelectableStringList, &make<SelectableStringListTranslator>);
    TranslatorFactory::registerClass(StateTag::DeltaAction, &make<DeltaActionTranslator>);
    TranslatorFactory::registerClass(StateTag::Ping, &make<PingTranslator>);
    TranslatorFactory::registerClass(StateTag::Integer, &make<IntegerTranslator>);
    TranslatorFactory::registerClass(StateTag::Time, &make<TimeTranslator>);
    TranslatorFactory::registerClass(StateTag::Meter, &make<MeterTranslator>);
    TranslatorFactory::registerClass(StateTag::Double, &make<DoubleTranslator>);
    TranslatorFactory::registerClass(StateTag::Int64Array, &make<Int64ArrayTranslator>);
    TranslatorFactory::registerClass(StateTag::LockFreeRingBuffer, &make<LockFreeRingBufferTranslator>);
    TranslatorFactory::registerClass(StateTag::PlatterMidi, &make<PlatterMidiTranslator>);
    TranslatorFactory::registerClass(StateTag::Color, &make<ColorTranslator>);
    TranslatorFactory::registerClass(StateTag::Url, &make<UrlTranslator>);
    TranslatorFactory::registerClass(StateTag::ByteArray, &make<ByteArrayTranslator>);
    // Shares its class with the ByteArray tag, so a change to ByteArrayTranslator affects values
    // of both tags.
    TranslatorFactory::registerClass(StateTag::BPCLane, &make<ByteArrayTranslator>);
}
