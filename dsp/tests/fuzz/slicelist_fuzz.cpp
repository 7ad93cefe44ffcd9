// Slice lists and raw slice records come from patch files and editors: the slice player must
// take any text and any record, keep every slice inside its sample, and play what it took.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/dj/SlicePlayer.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Length of the loop that LoopHandler builds, and the upper bound the test holds slice frames to;
// the two must stay the same number.
constexpr int Frames = 8000;

// Whatever path is asked for, the answer is the same mono 16-bit sine of Frames frames, so a path
// found in a fuzzed slice list opens too.
class LoopHandler : public X7PathHandler
{
public:
    X7File* openRead(const char*) override
    {
        using namespace ContentTest;
        Bytes pcm;
        for (int f = 0; f < Frames; ++f)
            putLe(pcm, uint16_t(int16_t(9000.0 * std::sin(0.05 * f))), 2);
        return new MemoryFile(wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm)})));
    }
};

// Input: a selector byte (which chunk), then its data.
QByteArray input(char kind, const std::string& text)
{
    // The extra byte is the string's own terminating zero, so the chunk text arrives terminated.
    return QByteArray(1, kind) + QByteArray(text.data(), int(text.size()) + 1);
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // Three slices that meet end to end, 0 to 2000, 2000 to 5000 and 5000 to 8000, the last ending
    // exactly at Frames.
    std::string list = "v30 3 slices 1500000 uBeats: uBeat cue start end rev tail tag lev mute path";
    list += "\r\n       0      0      0   2000   2100 300 0 500 0\tloop.wav";
    list += "\r\n  500000   2000   2000   5000   5000 100 1 700 1\tloop.wav";
    list += "\r\n 1000000   5000   5000   8000   8000 0 2 500 0\tloop.wav";
    seeds.add(input(0, list));
    // Negative frames and an end far past the sample, so that the clamping of values is reached
    // from the start.
    seeds.add(input(0, "v30 1 slices 0 uBeats:\r\n -5 -5 -5 999999 -1 9999 7 -3 1\tx"));
    SliceRecord r{};
    // An end of 1 << 30 lies far beyond the 8000 frames of the loop.
    r.start = r.cue = 100, r.end = r.rev = 1 << 30, r.lev = 0.5f, r.pan = 0.5f, r.pitch = 0.5f;
    seeds.add(QByteArray(1, 1) + QByteArray(reinterpret_cast<const char*>(&r), sizeof r));
    const double x[2] = {0.25, 0.75};
    seeds.add(QByteArray(1, 2) + QByteArray(reinterpret_cast<const char*>(x), sizeof x));
}

// Owns the unit and all it is connected to. Members are destroyed in reverse order, so unit stays
// last: it goes while the cache, pool, patch and stream it was given still exist.
struct Player
{
    X7ContentCache cache{new LoopHandler};
    std::unique_ptr<X7VoiceManager> pool = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    std::unique_ptr<SlicePlayer> unit;
    Player()
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(256);
        // The pool is set before the unit is attached, and the cache before the content chunk,
        // since loading the loop needs the cache.
        patch.pool = pool.get();
        unit = std::make_unique<SlicePlayer>(nullptr, &stream);
        unit->attachToPatch(&patch);
        unit->setContentCache(&cache);
        // Nine bytes are the eight characters of the name and its terminating zero.
        unit->setChunk(SlicePlayer::Content, "loop.wav", 9);
    }
};

// One player serves all inputs, so slices and settings left by one input are still there for the
// next.
Player* g_player = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    x7SetDebugSink([](const char*, void*) {}, nullptr);
    g_player = new Player;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    SlicePlayer& u = *g_player->unit;
    const std::vector<uint8_t> body(data + 1, data + size);
    // The remainder lets any selector byte reach a case: 5 replaces a slice, 7 splits and then
    // joins with the same data.
    switch (data[0] % 4) {
    case 0:
        u.setChunk(SlicePlayer::SliceInfo, body.data(), int(body.size()));
        break;
    case 1: {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, 0x90, 49, 100);
        u.midiEvent(&e, 0); // the record replaces the slice triggered last
        u.setChunk(SlicePlayer::ReplaceSliceChunk, body.data(), int(body.size()));
        break;
    }
    case 2:
        u.setChunk(SlicePlayer::CropChunk, body.data(), int(body.size()));
        break;
    default:
        u.setChunk(SlicePlayer::SplitChunk, body.data(), int(body.size()));
        u.setChunk(SlicePlayer::JoinChunk, body.data(), int(body.size()));
        break;
    }
    const SliceRecord* s = u.slices();
    qm25fuzz::check(u.sliceCount() >= 0 && u.sliceCount() <= SlicePlayer::MaxSlices, "at most 1000 slices");
    // Runs to sliceCount() inclusive, so the entry after the last slice must hold frames in range
    // as well.
    for (int i = 0; s && i <= u.sliceCount(); ++i)
        for (int32_t f : {s[i].cue, s[i].start, s[i].end, s[i].rev})
            qm25fuzz::check(f >= 0 && f <= Frames, "slice frames stay inside the sample");
    int textSize = 0;
    // The text itself is not examined; the call makes the unit write out the slices it has just
    // taken.
    u.getChunk(SlicePlayer::SliceInfo, textSize);
    std::vector<float> l(256), r(256);
    float* o[2] = {l.data(), r.data()};
    // Four note-ons, 48 to 51, sound together in the blocks that follow.
    for (int n = 48; n < 52; ++n) {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, 0x90, uint8_t(n), 100);
        u.midiEvent(&e, 0);
    }
    for (int b = 0; b < 4; ++b) {
        int flags = 0;
        u.process(nullptr, o, 256, &flags, 0);
    }
    for (float v : l)
        qm25fuzz::check(std::isfinite(v), "finite output");
    // Controller 120 is MIDI's All Sound Off. It is sent because the player lives on, and notes of
    // this input should not sound into the next.
    X7MidiEvent off{};
    off.bytes[0] = 0xB0;
    off.bytes[1] = 120;
    u.midiEvent(&off, 0);
    return 0;
}
