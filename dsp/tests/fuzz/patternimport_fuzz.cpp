// Patterns imported from files of other programs come from drives: the step sequencer's
// foreign pattern file, and the sliced loops whose slices the step sequencer, the slice
// sequencer and the loop player take as a pattern. Any bytes must leave the patterns in range
// and the patch playing.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/tests/ContentFixtures.h"
#include "dsp/tests/ForeignPatternFile.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/units/sequencers/PolyStepSequencer.h"
#include "dsp/units/sequencers/RexPlayer.h"
#include "dsp/units/sequencers/SliceSequencer.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cstring>
#include <memory>

using namespace ContentTest;

namespace {

// Bytes of the current run, shared by openInput and InputHandler. They are assigned before the
// cache and patch are built, so a file opened at any point of the run holds this run's input.
Bytes g_input;

// The path is ignored and each open in mode 0 gets a new MemoryFile; other modes get null, so
// nothing can be written through this hook.
X7File* openInput(const char*, int mode)
{
    return mode == 0 ? new MemoryFile(g_input) : nullptr;
}

// Serves the content cache the same bytes that openInput serves through the global hook, so the
// outcome does not depend on which way a unit opens its file.
class InputHandler : public X7PathHandler
{
public:
    X7File* openRead(const char*) override { return new MemoryFile(g_input); }
    X7File* openWrite(const char*) override { return nullptr; }
};

// The Name attributes must match the names passed to unitNamed below, or the lookup gives null and
// the run fails its check.
constexpr char Document[] = "<X7Patch>"
                            "<X7Part Type=\"PolyStepSequencer\" Name=\"Poly\"/>"
                            "<X7Part Type=\"SliceSequencer\" Name=\"Slices\"/>"
                            "<X7Part Type=\"RexPlayer\" Name=\"Rex\"/>"
                            "</X7Patch>";

// Deleter for unique_ptr: the patch is given up through release() and not through delete.
struct Released
{
    void operator()(wzDSP* dsp) const
    {
        if (dsp)
            dsp->release();
    }
};

// Walks the newest part table up to its size or the first entry with no record. The result is null
// when there is no table, when no part has the name, or when the part found is not a T, since
// dynamic_cast then fails.
template <class T> T* unitNamed(const X7Patch& patch, const char* name)
{
    const X7PartTable* table = patch.newestTable();
    for (int i = 0; table && i < table->size && table->elements[i].record; ++i) {
        const X7PartRecord* r = table->elements[i].record;
        if (r->name && std::strcmp(r->name, name) == 0)
            return dynamic_cast<T*>(r->unit);
    }
    return nullptr;
}

void checkPatterns(const PolyStepSequencer& poly, const SliceSequencer& slices)
{
    for (int p = 0; p < PolyStepSequencer::NumPatterns; ++p)
        for (const auto& lane : poly.pattern(p).lanes)
            for (const auto& step : lane.steps)
                qm25fuzz::check(step.velocity >= 0 && step.velocity <= 127,
                                "a step's velocity is a MIDI value");
    for (int v = 0; v < SliceSequencer::NumVariations; ++v) {
        const SliceSequencer::Variation& w = slices.variation(v);
        qm25fuzz::check(w.numSlices >= 0 && w.numSlices <= SliceSequencer::MaxSlices,
                        "a variation holds at most its slices");
    }
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    auto add = [&](const std::vector<uint8_t>& b) {
        seeds.add(QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())));
    };
    using PatchTest::foreignFile;
    add(foreignFile({{0.0f, 100}, {1.0f, 90}, {2.5f, 80}}, 19, 2));
    add(foreignFile({{0.25f, 127}, {3.75f, 1}}, 0, 1, 5));
    add(foreignFile({{0.0f, 64}}, 40, 2, 0xFFFFFFFFu, true));
    // A loop, as the sample reader's tests build one.
    add(wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16(44100)),
                     chunk("smpl", smplBody(60, 0, 1, 0, 44099))})));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    x7SetDebugSink([](const char*, void*) {}, nullptr);
    x7SetFileOpenHook(openInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The shift binds tighter than the comparison, so inputs above 2097152 bytes are skipped.
    if (size > 1 << 21)
        return 0;
    g_input.assign(data, data + size);

    wzStreamInfo info;
    info.setSampleRate(48000.0f);
    info.setBlockSize(128);
    info.setInputChannels(2);
    info.setOutputChannels(2);
    info.setTempo(120.0);
    // Declared before the patch because locals are destroyed in reverse order: the units are
    // handed a pointer to this cache, which must outlive them.
    X7ContentCache cache(new InputHandler);
    std::unique_ptr<X7Patch, Released> patch(new X7Patch(nullptr, &info));
    // The length leaves out the literal's terminating zero.
    patch->setChunk(x7Tag("chnk"), Document, int(sizeof Document - 1));
    patch->setStreamInfo(&info);
    patch->commitPendingParts();
    auto* poly = unitNamed<PolyStepSequencer>(*patch, "Poly");
    auto* slices = unitNamed<SliceSequencer>(*patch, "Slices");
    auto* rex = unitNamed<RexPlayer>(*patch, "Rex");
    // Must precede the calls below, which use the three pointers without testing them.
    qm25fuzz::check(poly && slices && rex, "the three sequencers are made");
    poly->setContentCache(&cache);
    slices->setContentCache(&cache);
    rex->setContentCache(&cache);

    // Every path opens the input.
    const char path[] = "/drive/pattern";
    // Here sizeof counts the terminating zero, so the chunk carries a terminated path.
    poly->setChunk(115, path, int(sizeof path));
    // Bit 0 of the input picks the chunk: a first byte of 3 gives 108, a first byte of 2 gives
    // 107. The size test comes first so that an empty input is not read and takes 107.
    poly->setChunk(size > 0 && (data[0] & 1) ? 108 : 107, path, int(sizeof path));
    slices->setChunk(54, path, int(sizeof path));
    rex->setChunk(20, path, int(sizeof path));
    checkPatterns(*poly, *slices);

    float left[128] = {}, right[128] = {};
    float* channels[2] = {left, right};
    // Eight blocks of 128 make 1024 frames, about 21 ms at 48 kHz. The block length must agree
    // with setBlockSize and with the two buffers.
    for (int b = 0; b < 8; ++b) {
        patch->process(nullptr, channels, 128, nullptr, 0);
        // Moves the stream position on by the block just played, so the next block does not start
        // at the same place.
        info.advance(128);
    }
    return 0;
}
