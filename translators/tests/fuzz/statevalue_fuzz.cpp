// Values and commands from outside the process (peers, controllers, files) as the state tree
// takes them: a type tag and its bytes, checked, then applied to a property of each kind.

#include "translators/tests/fuzz/FuzzStateTree.h"
#include "core/tests/fuzz/FuzzSupport.h"

#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

#include <cstring>

namespace {

// Records what the translators send, to seed with.
struct Recorder : Property::Filter
{
    // Keeps a copy of each value, because the list is read only after all properties have been
    // driven, and returns true for every one.
    bool accept(int, const State& value) override
    {
        seen.push_back(State::copy(value));
        return true;
    }
    std::vector<State> seen;
};

// Writes the layout that LLVMFuzzerTestOneInput reads: the type tag as 4 bytes in the machine's
// own order, then the payload. A command with tag 1046 and three 32-bit words becomes 16 bytes.
QByteArray encode(const State& value)
{
    QByteArray bytes(reinterpret_cast<const char*>(&value.type), 4);
    if (value.size > 0)
        bytes.append(reinterpret_cast<const char*>(value.data), value.size);
    return bytes;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    qm25fuzz::StateTree tree(map);
    auto recorder = vey::makeRefcounted<Recorder>();
    for (const QString& path : qm25fuzz::StateTree::paths()) {
        vey::refptr<Property> property = map->findProperty(path);
        // Taken before the translator is driven, so the seed is the property's initial value; what
        // the calls below send is recorded by the filter.
        seeds.add(encode(property->currentValue()));
        property->addFilter(recorder.get());
        vey::refptr<Translator> translator = property->translator();
        // Translators that are not external controllers give null here and get only the two
        // general calls further down.
        if (auto* control = dynamic_cast<ExternalControllerTranslator*>(translator.get())) {
            control->incValue(0.25f, 1.0f, 0.0f, true, false, 0.0);
            control->decValue(0.25f, 0.0f, 1.0f, true, false, 0.0);
            control->setValueToDefault();
            control->setFlashing(true);
            control->setEditable(false);
            control->setShowSoft(true);
            control->setLearnedExpression("note 64");
            control->setValue(0.5f, ExternalControllerTranslator::HardwareWithoutTakeOver, 1);
        }
        if (translator) {
            translator->setStringValue("On");
            translator->resetNonValueRelated();
        }
        property->removeFilter(recorder.get());
    }
    // One recorder served all properties, so this list holds their commands in the order they were
    // sent.
    for (const State& command : recorder->seen)
        seeds.add(encode(command));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Has to come before the seeds are written, since writeSeeds asks the properties for their
    // translators.
    registerMappingTranslators();
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Fewer than 4 bytes cannot hold the type tag, and size - 4 below would wrap around because
    // size is unsigned.
    if (size < 4)
        return 0;
    int32_t type = 0;
    // Copied instead of read through a cast pointer, because the input need not be aligned for an
    // int32_t.
    std::memcpy(&type, data, 4);
    uint8_t* bytes = nullptr;
    const State value = StateValue::allocate(type, int32_t(size - 4), &bytes);
    if (bytes)
        std::memcpy(bytes, data + 4, size - 4);
    // Input that fails this check ends here, so the properties below see only values that passed
    // it.
    if (!StateValue::isValidExternal(value))
        return 0;
    // A new map and tree for each input, so that a finding depends on that input alone and can be
    // repeated.
    vey::refptr<StateMap> map = statetreetest::makeMap();
    qm25fuzz::StateTree tree(map);
    for (const QString& path : qm25fuzz::StateTree::paths()) {
        vey::refptr<Property> property = map->findProperty(path);
        // Twice, as a peer repeating itself would.
        property->write(value, false);
        property->write(value, false);
        // Reads the value back after the writes, so that a bad value that was accepted shows up in
        // the reader too; the text itself does not matter.
        if (vey::refptr<Translator> translator = property->translator())
            (void)translator->string();
    }
    return 0;
}
