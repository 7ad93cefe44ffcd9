/*
 * Implements the test units and helpers that the patch tests share. Static tables describe the
 * units' parameters, the constructors install them, and registerUnits enters the units into the
 * process-wide registry under names that documents and createUnit can use. Recorder and Source
 * show what reaches a unit and what leaves it, while SequenceHost answers its children's questions
 * about position and groove. DebugCapture routes debug lines into a list for as long as it lives.
 */
#include "dsp/tests/PatchFixtures.h"

#include "dsp/content/X7ContentItem.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace PatchTest {

namespace {

wzParameterTypeFloat unitRange("%.2f", "", 0.0f, 1.0f);
wzParameterTypeOnOff onOff;

// The row number is also the id under which data arrives: rows 1 and 2 have no value type and
// reach Recorder::setChunk as ids 1 and 2.
const wzParameterDescription kRecorderRows[] = {
    {0, "Amount", 0, 0.25f, "Amount", &unitRange, nullptr, 0},
    {1, "Blob", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {2, "Words", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
};
const wzUnitTable kRecorderTable = {"TestRecorder", kRecorderRows, 3, 1, 3};

const wzParameterDescription kSourceRows[] = {
    {0, "Gain", 0, 0.5f, "Gain", &unitRange, nullptr, 0},
    {1, "Six", 0, 0.0f, "Six", &onOff, nullptr, 0},
};
const wzUnitTable kSourceTable = {"TestSource", kSourceRows, 2, 2, 2};

const wzParameterDescription kPassRows[] = {
    {0, "Depth", 0, 0.5f, "Depth", &unitRange, nullptr, 0},
};
const wzUnitTable kPassTable = {"TestPassThrough", kPassRows, 1, 1, 1};
const wzUnitTable kNeedsPatchTable = {"TestNeedsPatch", kPassRows, 1, 1, 1};
const wzUnitTable kEmpty = {"TestEmpty", nullptr, 0, 0, 0};

// 101 value rows "P0" to "P100", all 0.5: as many as a sampler's filter and envelope rows need.
const wzUnitTable& wideTable()
{
    // The rows below hold c_str() pointers into these strings, so the list is completed first and
    // kept for the life of the process; growing it later could leave the pointers dangling.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int i = 0; i < WideRows; ++i)
            k.push_back("P" + std::to_string(i));
        return k;
    }();
    static const std::vector<wzParameterDescription> rows = [] {
        std::vector<wzParameterDescription> r;
        for (int i = 0; i < WideRows; ++i)
            r.push_back(
                {i, keys[size_t(i)].c_str(), 0, 0.5f, keys[size_t(i)].c_str(), &unitRange, nullptr, 0});
        return r;
    }();
    static const wzUnitTable table = {"TestWide", rows.data(), WideRows, WideRows, WideRows};
    return table;
}

// Gives each unit class a plain function of one signature, which registerUnit can store as its
// creator.
template <typename U> wzDSP* make(vey::INode* parent, wzStreamInfo* info)
{
    return new U(parent, info);
}

void sink(const char* line, void* context)
{
    static_cast<DebugCapture*>(context)->lines.emplace_back(line);
}

} // namespace

// Shared by every Source and writable: a test that changes a weight changes it for later tests
// too, unless it sets it back.
float Source::weights[8] = {1, 1, 1, 1, 1, 1, 1, 1};

Recorder::Recorder(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info)
{
    installUnitTable(*this, kRecorderTable);
    // Recording must not allocate on the render path that tests count.
    received.reserve(1024);
    tempoFlags.reserve(64);
    played.reserve(64);
}

bool Recorder::processMidi(const X7MidiEvent* event, int)
{
    // The first byte decides how much is copied: noteRecordSize for 16, 12 for 48, 48 for other
    // values below 0x80, and 3 for the rest, such as 0x90. The sender must supply that many bytes,
    // and noteRecordSize must not exceed the 48 that Received holds.
    const int size = event->bytes[0] == 16    ? noteRecordSize
                     : event->bytes[0] == 48  ? 12
                     : event->bytes[0] < 0x80 ? 48
                                              : 3;
    // The empty braces zero the bytes, so whatever lies beyond the copied size reads as 0.
    Received r{{}, rendered};
    std::memcpy(r.bytes, event->bytes, static_cast<std::size_t>(size));
    r.size = size;
    received.push_back(r);
    return true;
}

bool Recorder::setChunk(uint32_t id, const void* data, int size)
{
    if (id == x7Tag("play") && data && size == 1) {
        played.push_back(*static_cast<const uint8_t*>(data));
        return true;
    }
    // Only ids 1 and 2 pass, which also keeps the index into the three-element stored array in
    // range.
    if (id != 1 && id != 2)
        return false;
    ++blobCalls;
    // Null data counts as empty whatever size says; the call is still counted, so a test can tell
    // empty data from none sent.
    blob.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size : 0));
    stored[id] = blob;
    return true;
}

const void* Recorder::getChunk(uint32_t id, int& size)
{
    if (id == x7Tag("X7ls") || id == x7Tag("X7ms")) {
        X7ContentReference* list = nullptr;
        // Each new reference goes in front of the list, so walking the names backwards leaves them
        // in their original order.
        for (auto it = content.rbegin(); it != content.rend(); ++it)
            list = new X7ContentReference(it->c_str(), id == x7Tag("X7ms") ? "map" : nullptr, list);
        size = list ? 4 : 0;
        return list;
    }
    if (id != 1 && id != 2)
        return wzDSP::getChunk(id, size);
    size = static_cast<int>(stored[id].size());
    // Nothing stored is answered with null and size 0, not with a pointer to an empty buffer.
    return size ? stored[id].data() : nullptr;
}

Source::Source(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info)
{
    installUnitTable(*this, kSourceTable);
}

void Source::process(float**, float** outputs, int frames, int* flags, int offset)
{
    const bool six = getParameterValue(1) >= 0.5f;
    const int channels = six ? 6 : 2;
    const float gain = getParameterValue(0);
    // Adds to what the outputs already hold, and only from offset to offset + frames, so other
    // sources and the rest of the block are kept. With gain 0.5 and weight 1, a sample at 0.2
    // becomes 0.7.
    for (int c = 0; c < channels; ++c)
        for (int i = offset; i < offset + frames; ++i)
            outputs[c][i] += gain * weights[c];
    *flags &= ~(wzDSP::OutputSilent | wzDSP::ClearOutputs);
    if (six)
        *flags |= 0x00700000;
}

PassThrough::PassThrough(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info)
{
    installUnitTable(*this, kPassTable);
}

Wide::Wide(vey::INode* parent, wzStreamInfo* info) : wzDSP(parent, info)
{
    installUnitTable(*this, wideTable());
}

// x7RequirePatch runs in the initialiser list, so when it throws, no unit comes into being and no
// table is installed.
NeedsPatch::NeedsPatch(vey::INode* parent, wzStreamInfo* info)
    : wzDSP(parent, info), patch(x7RequirePatch(parent, "TestNeedsPatch"))
{
    installUnitTable(*this, kNeedsPatchTable);
}

void SequenceHost::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    // The position is worked out before the base class runs, so children asking during this block
    // get its start, and m_elapsed moves on only afterwards. With a loop of 4 beats, a start of 3
    // and 2 beats elapsed, 5 wraps to 1 and the frames of 3 beats are left.
    if (wzStreamInfo* info = streamInfo(); info && loopBeats > 0.0) {
        const double beats = std::fmod(double(m_elapsed) * info->beatsPerSample() + startBeats, loopBeats);
        m_position = static_cast<float>(beats);
        m_framesLeft = static_cast<int32_t>((loopBeats - beats) * info->samplesPerBeat());
    }
    X7MidiPart::process(inputs, outputs, frames, flags, offset);
    m_elapsed += frames;
}

const void* SequenceHost::getChunk(uint32_t id, int& size)
{
    if (loopBeats > 0.0 && (id == x7Tag("curp") || id == x7Tag("lpfr"))) {
        size = 4;
        // Both answers are four bytes wide, a float in beats and an int32_t in frames. The pointer
        // leads to a member that the next block overwrites.
        return id == x7Tag("curp") ? static_cast<const void*>(&m_position) : &m_framesLeft;
    }
    if (grooved && id == x7Tag("grve")) {
        size = sizeof groove;
        return groove;
    }
    // Other ids end here with no answer; they are not passed on to X7MidiPart.
    size = 0;
    return nullptr;
}

void registerUnits()
{
    // Tests call this as often as they like, while the registry lasts for the whole process; the
    // flag keeps the units from being entered twice.
    static std::once_flag once;
    std::call_once(once, [] {
        X7UnitRegistry& r = X7UnitRegistry::instance();
        r.registerUnit("TestRecorder", &make<Recorder>, 2, &kRecorderTable);
        r.registerUnit("TestSource", &make<Source>, 2, &kSourceTable);
        r.registerUnit("TestPassThrough", &make<PassThrough>, 4, &kPassTable);
        // TestContainer and TestChain share one class and differ only in the registered kind, 0 or
        // 1, which is what makes their descendant counts behave differently.
        r.registerUnit("TestContainer", &make<X7MidiPart>, 0, &kEmpty);
        r.registerUnit("TestChain", &make<X7MidiPart>, 1, &kEmpty);
        r.registerUnit("TestQueue", &make<Queue>, 1, &kEmpty);
        r.registerUnit("TestNeedsPatch", &make<NeedsPatch>, 2, &kNeedsPatchTable);
        r.registerUnit("TestWide", &make<Wide>, 2, &wideTable());
        r.registerUnit("TestSequenceHost", &make<SequenceHost>, 0, &kEmpty);
    });
}

DebugCapture::DebugCapture()
{
    x7SetDebugSink(&sink, this);
}

DebugCapture::~DebugCapture()
{
    // Clears the sink rather than restoring an earlier one, so two captures must not overlap: the
    // first to end would silence the other.
    x7SetDebugSink(nullptr, nullptr);
}

bool DebugCapture::contains(const std::string& line) const
{
    // Compares whole lines, so the expected text must include the "[X7] " prefix and its exact
    // spacing.
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

Stream::Stream(float rate, int block, int inputs, int outputs)
{
    info.setSampleRate(rate);
    info.setBlockSize(block);
    info.setInputChannels(inputs);
    info.setOutputChannels(outputs);
}

const X7PartRecord* partNamed(const X7Patch& patch, const char* name)
{
    // Searches the newest table, so a test can look for a part right after a load without
    // committing first.
    const X7PartTable* table = patch.newestTable();
    if (!table)
        return nullptr;
    // An empty record ends the used part of the table; parts without a name are passed over.
    for (int i = 0; i < table->size && table->elements[i].record; ++i)
        if (table->elements[i].record->name && std::strcmp(table->elements[i].record->name, name) == 0)
            return table->elements[i].record;
    return nullptr;
}

} // namespace PatchTest
