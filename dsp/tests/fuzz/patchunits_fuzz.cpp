// A patch document names its units and sets their parameters and chunks, and documents come
// from drives and other players: every unit type built from any document must set itself up,
// play a held note and let go of it, and the patch's own document must load back.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Patch.h"

#include <dsp/framework/wzStreamInfo.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Block = 128;

struct Released
{
    void operator()(wzDSP* dsp) const
    {
        if (dsp)
            dsp->release();
    }
};

struct Host
{
    Host()
    {
        info.setSampleRate(48000.0f);
        info.setBlockSize(Block);
        info.setInputChannels(2);
        info.setOutputChannels(2);
        info.setTempo(120.0);
        instance = std::make_unique<X7Instance>(nullptr, &info);
        instance->setStreamInfo(&info);
    }
    void play(int blocks)
    {
        std::vector<float> in[2] = {std::vector<float>(Block, 0.0f), std::vector<float>(Block, 0.0f)};
        std::vector<float> out[2] = {std::vector<float>(Block), std::vector<float>(Block)};
        in[0][0] = in[1][0] = 1.0f;
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        for (int b = 0; b < blocks; ++b) {
            info.setBeatPosition(beat);
            instance->process(inputs, outputs, Block, nullptr, 0);
            beat += Block * info.beatsPerSample();
            in[0][0] = in[1][0] = 0.0f;
        }
    }

    wzStreamInfo info;
    std::unique_ptr<X7Instance> instance;
    double beat = 0.0;
};

// Every type as the one part of a patch, written back by the patch itself: each unit's own
// parameters and chunks as its writer puts them.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const X7UnitRegistry& registry = X7UnitRegistry::instance();
    for (int i = 0; i < registry.count(); ++i) {
        Host host;
        const std::string doc =
            std::string("<X7Patch><X7Part Type=\"") + registry.at(i)->name + "\" Name=\"U\"/></X7Patch>";
        X7Patch* patch = host.instance->loadPatch(doc.data(), int(doc.size()));
        if (!patch)
            continue;
        int size = 0;
        const char* written = patch->writeDocument(size);
        if (written && size > 0)
            seeds.add(QByteArray(written, size));
        patch->release();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    x7SetDebugSink([](const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 18)
        return 0;
    const std::vector<char> text(data, data + size);
    Host host;
    X7Patch* patch = host.instance->loadPatch(text.data(), int(text.size()));
    if (!patch)
        return 0;
    // What the patch writes of itself loads again.
    int written = 0;
    const char* document = patch->writeDocument(written);
    qm25fuzz::check(document && written > 0, "a loaded patch writes its document");
    const std::string again(document, size_t(written));
    {
        Host other;
        X7Patch* copy = other.instance->loadPatch(again.data(), int(again.size()));
        qm25fuzz::check(copy != nullptr, "the written document loads back");
        copy->release();
    }
    host.instance->addPatch(patch);
    host.play(4);
    const uint8_t on[3] = {0x90, 60, 100};
    host.instance->midiEvent(on, 3);
    host.play(8);
    const uint8_t off[3] = {0x80, 60, 0};
    host.instance->midiEvent(off, 3);
    host.play(4);
    host.instance->idle();
    return 0;
}
