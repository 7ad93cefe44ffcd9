// Standard MIDI files come from drives and stored patches: the file reader, the phrase lists
// built from it and the MIDI imports of the step sequencer, the slice sequencer and the piano
// roll must take any bytes, and the patch must play on afterwards.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/units/MidiFileWriter.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/sequencers/PhraseBank.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char Document[] = "<X7Patch>"
                            "<X7Part Type=\"PolyStepSequencer\" Name=\"Poly\"/>"
                            "<X7Part Type=\"SliceSequencer\" Name=\"Slices\"/>"
                            "<X7Part Type=\"MonoPianoRoll\" Name=\"Roll\"/>"
                            "</X7Patch>";

struct Released
{
    void operator()(wzDSP* dsp) const
    {
        if (dsp)
            dsp->release();
    }
};

wzDSP* unitNamed(const X7Patch& patch, const char* name)
{
    const X7PartTable* table = patch.newestTable();
    for (int i = 0; table && i < table->size && table->elements[i].record; ++i) {
        const X7PartRecord* r = table->elements[i].record;
        if (r->name && std::strcmp(r->name, name) == 0)
            return r->unit;
    }
    return nullptr;
}

// A patch with the three importing sequencers, ready to play.
struct Sequencers
{
    Sequencers()
    {
        info.setSampleRate(48000.0f);
        info.setBlockSize(128);
        info.setInputChannels(2);
        info.setOutputChannels(2);
        info.setTempo(124.0);
        patch.reset(new X7Patch(nullptr, &info));
        patch->setChunk(x7Tag("chnk"), Document, int(sizeof Document - 1));
        patch->setStreamInfo(&info);
        patch->commitPendingParts();
        poly = unitNamed(*patch, "Poly");
        slices = unitNamed(*patch, "Slices");
        roll = unitNamed(*patch, "Roll");
        qm25fuzz::check(poly && slices && roll, "the three sequencers are made");
    }
    void render(int blocks)
    {
        float left[128] = {}, right[128] = {};
        float* channels[2] = {left, right};
        for (int b = 0; b < blocks; ++b) {
            patch->process(nullptr, channels, 128, nullptr, 0);
            info.advance(128);
        }
    }

    wzStreamInfo info;
    std::unique_ptr<X7Patch, Released> patch;
    wzDSP* poly = nullptr;
    wzDSP* slices = nullptr;
    wzDSP* roll = nullptr;
};

QByteArray fileOf(MidiFileWriter& writer)
{
    int size = 0;
    const uint8_t* bytes = writer.finish(size);
    return QByteArray(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // Our writer: a beat with velocities, a tempo and controllers; two tracks; a long phrase.
    MidiFileWriter beat;
    beat.begin("Beat", "(c) the player");
    beat.tempo(124.0);
    for (int step = 0; step < 16; ++step) {
        beat.noteOn(step % 4 == 0 ? 36 : 42, 60 + 4 * step);
        beat.channelMessage(0xB0, 119, step);
        beat.advance(0.125);
        beat.noteOff(step % 4 == 0 ? 36 : 42);
        beat.advance(0.125);
    }
    seeds.add(fileOf(beat));
    MidiFileWriter tracks;
    tracks.begin("Lead");
    tracks.noteOn(60, 100);
    tracks.channelMessage(0xE0, 0, 80);
    tracks.advance(1.5);
    tracks.noteOff(60);
    tracks.newTrack("Bass");
    tracks.noteOn(36, 90);
    tracks.advance(3.0);
    tracks.noteOff(36);
    seeds.add(fileOf(tracks));
    MidiFileWriter full(4096, 4000);
    full.begin("Roll");
    for (int i = 0; i < 400; ++i) {
        full.noteOn(48 + i % 24, 1 + i % 127);
        full.advance(1.0 / 3.0);
        full.noteOff(48 + i % 24);
    }
    seeds.add(fileOf(full));
    // What the sequencers export.
    Sequencers sequencers;
    const struct
    {
        wzDSP* unit;
        uint32_t id;
    } exports[] = {{sequencers.poly, 116}, {sequencers.slices, 88}, {sequencers.roll, 85}};
    for (const auto& e : exports) {
        int size = 0;
        if (const void* bytes = e.unit->getChunk(e.id, size))
            seeds.add(QByteArray(static_cast<const char*>(bytes), size));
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
    if (size > 1 << 20)
        return 0;
    const int length = int(size);
    X7MidiFile file(data, length);
    file.mergeTracks();
    // Every byte an event points at is read: one past the file's copy is a finding.
    unsigned sum = 0;
    for (int t = 0; t < file.trackCount(); ++t)
        for (const X7MidiFileEvent& e : file.track(t)) {
            qm25fuzz::check(e.length >= 0 && (e.data || e.length == 0), "an event's bytes have a length");
            for (int i = 0; i < e.length; ++i)
                sum += e.data[i];
        }
    if (file.name())
        qm25fuzz::check(std::strlen(file.name()) <= size, "the name lies inside the file");
    (void)sum;
    PhraseList phrases;
    buildPhraseList(data, length, false, 4.0, phrases);
    buildPhraseList(data, length, true, 3.0, phrases);

    // The imports: one pattern, then every pattern or variation, as the chunks ask.
    Sequencers sequencers;
    const bool every = size > 0 && (data[0] & 1);
    sequencers.poly->setChunk(every ? 113 : 111, data, length);
    sequencers.slices->setChunk(every ? 58 : 57, data, length);
    sequencers.slices->setChunk(59, data, length);
    sequencers.roll->setChunk(every ? 66 : 65, data, length);
    sequencers.render(8);
    return 0;
}
