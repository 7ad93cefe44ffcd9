/*
 * Maps value tags to the functions that create their translators, and supplies default values and
 * the clean-up of restored ones. The table starts with creators for child lists and strings only;
 * create returns null for another tag until registerClass has filled its slot. Slots are atomic,
 * so registering and creating may happen on different threads.
 */
#include "core/statetree/TranslatorFactory.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <QUrl>

#include <atomic>
#include <cstring>

namespace {

// Gives each class a plain function whose address fits a table slot.
template <class T> vey::refptr<Translator> make(const vey::WeakRef<Property>& property)
{
    return vey::makeRefcounted<T>(property);
}

// One slot per value tag, 0 to 27. The tag is the index, so the rows below must stay in tag order:
// ChildList is row 6, String row 8.
constexpr int ClassCount = StateTag::LastValueTag + 1;

// Constant-initialised, so the table is complete before any static constructor runs.
std::atomic<TranslatorFactory::Creator> classTable[ClassCount] = {
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {&make<ChildListTranslator>},
    {nullptr},
    {&make<StringTranslator>},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
    {nullptr},
};

bool servedTag(int32_t type)
{
    // Guards every table access: a negative tag or a command such as 1001 would index outside the
    // table. NoTranslator lies inside it but is refused, so its slot stays empty.
    return type >= 0 && type < ClassCount && type != StateTag::NoTranslator;
}

// A restored value starts picked up, with no change kind or take-over left from the file.
void resetControllerHeader(uint8_t* payload)
{
    // Covers the change kind at 0 and the take-over at 4. The flashing and editable bytes and the
    // time stamp keep their restored contents.
    std::memset(payload, 0, 8);
    payload[ControllerHeader::PickedUp] = 1;
    payload[ControllerHeader::ShowSoft] = 0;
}

} // namespace

vey::refptr<Translator> TranslatorFactory::create(const vey::WeakRef<Property>& property, int32_t type)
{
    if (!servedTag(type))
        return {};
    // Loaded once, so the null check and the call use the same pointer even if registerClass
    // replaces it in between.
    Creator creator = classTable[type].load(std::memory_order_acquire);
    return creator ? creator(property) : vey::refptr<Translator>();
}

State TranslatorFactory::defaultValue(int32_t type)
{
    switch (type) {
    case StateTag::NormalizedFloat:
        return StateValue::makeNormalizedFloat("%.0f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    case StateTag::TwoState:
        return State::fromName("No", "Yes", false);
    case StateTag::ActionTrigger:
        return State::fromName("Off", "On");
    case StateTag::StringList:
        return StateValue::makeStringList(0, 0, nullptr, 0, 0, true);
    case StateTag::DeltaAction:
        return StateValue::makeDeltaAction();
    case StateTag::String:
        return StateValue::makeEmptyString();
    case StateTag::Integer:
        return StateValue::makeInteger(-16777216, 16777216);
    case StateTag::Url:
        return StateValue::makeUrlState(QUrl(), false, true);
    default:
        // Tags without a case, such as ActionHold or Meter, get an empty State.
        return State();
    }
}

void TranslatorFactory::prepareRestoredValue(State& value, uint8_t* payload)
{
    if (!payload)
        return;
    switch (value.type) {
    case StateTag::NormalizedFloat:
    case StateTag::DeltaAction:
    case StateTag::BiLinear:
        if (value.size >= ControllerHeader::Size)
            resetControllerHeader(payload);
        break;
    case StateTag::TwoState:
    case StateTag::ActionHold:
    case StateTag::ActionTrigger:
        // The count fills bytes 156 to 159, so the whole 160-byte layout must be present.
        if (value.size >= TwoStateLayout::Size) {
            resetControllerHeader(payload);
            std::memset(payload + TwoStateLayout::TrueCount, 0, 4);
        }
        break;
    case StateTag::StringList:
        // String lists lose only the change kind and take-over; unlike above, their picked-up byte
        // stays as stored.
        if (value.size >= 8)
            std::memset(payload, 0, 8);
        break;
    default:
        break;
    }
}

void TranslatorFactory::registerClass(int32_t type, Creator creator)
{
    // Tags that are not served are ignored. The release store pairs with the acquire loads in
    // create and hasClass; a null creator empties the slot again.
    if (servedTag(type))
        classTable[type].store(creator, std::memory_order_release);
}

bool TranslatorFactory::hasClass(int32_t type)
{
    return servedTag(type) && classTable[type].load(std::memory_order_acquire) != nullptr;
}
