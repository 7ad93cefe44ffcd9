/*
 * Builds audio file images in memory, runs them through the sample reader and compares the
 * resulting Sample, or the error text, with values worked out by hand. The fixture helpers
 * assemble chunks into a Bytes image, loadImage turns that image into a Loaded, and the tests
 * inspect the Loaded. Coverage runs from container and format tables through exact sample values
 * and block-wise reading to truncated images and embedded analysis records. Later parts also hand
 * records to a Sample directly or fill in its fields, with no file involved. No state is shared
 * between tests.
 */
#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/SampleFile.h"
#include "dsp/content/X7ContentItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace ContentTest;

namespace {

// The sample is present even when ok is false, so a test can check which fields were filled in
// before the load gave up.
struct Loaded
{
    bool ok;
    std::string error;
    std::unique_ptr<Sample> sample;
};

// The sample is created before the load because the reader fills it through a raw pointer. The
// error text is copied into a string, since the reader and the memory file both end with this
// call. A seconds limit of 0 loads the whole file.
Loaded loadImage(const Bytes& image, float secondsLimit = 0.0f, bool floatAllowed = true)
{
    MemoryFile file(image);
    Loaded result{false, {}, std::make_unique<Sample>("test.wav")};
    SampleFile reader;
    result.ok = reader.load(result.sample.get(), &file, 0, secondsLimit, floatAllowed);
    result.error = reader.errorText();
    return result;
}

// pcm16 counts single samples, not frames, hence the doubling for two channels. The extra chunk
// goes behind the audio, which matters for tests of what happens once the data has already been
// read.
Bytes stereo16Wav(int frames, const Bytes& extra = {})
{
    return wavFile(cat({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", pcm16(frames * 2)), extra}));
}

// Copying the bits into an integer and writing that low byte first gives the same image on a host
// of either byte order: 0.5f is 0x3F000000 and becomes 00 00 00 3F.
Bytes floatsLe(std::initializer_list<float> values)
{
    Bytes b;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putLe(b, bits, 4);
    }
    return b;
}

Bytes doublesLe(std::initializer_list<double> values)
{
    Bytes b;
    for (double v : values) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        putLe(b, bits, 8);
    }
    return b;
}

// One image with its expected outcome. The rows are initialised by position, so the order of the
// members is part of the table.
struct Row
{
    const char* name;
    Bytes image;
    bool ok;
    // Text may be expected even where ok is true: a chunk that runs past the end after the audio
    // reports a corrupt file, yet the audio loads.
    const char* error;
    // The depth is that of the decoded data, so 24-bit input is listed as 32 because it is stored
    // as float. A row that fails still states what was read before the failure, such as depth 32
    // and one channel for "pcm 32".
    int frames, depth, channels;
    // The end is exclusive, while the smpl chunk stores an inclusive one: points 100 and 199 give
    // an end of 200 and a length of 100. With only 150 frames the end is cut to 150 and the length
    // stays 100; a start of 300 above the end gives length 0.
    int loopEnd = 0, loopLength = 0, rootKey = 60;
    // A pitch fraction of one half in the smpl chunk moves the root up and tunes down: key 60 plus
    // 0x80000000 becomes root 61 with tune -0.5.
    float tune = 0.0f, tempo = 0.0f;
};

} // namespace

TEST(SampleFile, ContainersAndFormats)
{
    Bytes acid;
    // The chunk is laid out by hand in 24 bytes. The second word is expected back as root key 62,
    // the float after it as tune 0.25, and the float following the eight zero bytes as tempo 128.
    putLe(acid, 4 | 2, 4);
    putLe(acid, 62, 4);
    Bytes tune = floatsLe({0.25f});
    acid.insert(acid.end(), tune.begin(), tune.end());
    putLe(acid, 0, 8);
    Bytes tempo = floatsLe({128.0f});
    acid.insert(acid.end(), tempo.begin(), tempo.end());

    // Base note 64 and a detune of -20 cents, which the row expects as root key 64 and tune -0.2.
    // The detune is a signed byte, so it goes through int8_t first. Then come the key and velocity
    // ranges and a two-byte gain.
    Bytes inst = {64, uint8_t(int8_t(-20)), 0, 127, 0, 127, 0, 0};
    putBe(inst, 1, 2); // sustain loop: forward
    // The loop refers to its two ends by marker id, not by position. Ids 1 and 2 are looked up in
    // the MARK chunk and give 1000 and 9000, hence the expected end 9000 and length 8000.
    putBe(inst, 1, 2);
    putBe(inst, 2, 2);
    putBe(inst, 0, 6); // release loop
    putBe(inst, 0, 2);
    Bytes mark;
    // The marker count comes first. Each name is a length byte followed by its text; 1 + 3 bytes
    // is already even, so no pad byte is needed before the next marker.
    putBe(mark, 2, 2);
    for (auto [id, pos] : {std::pair<int, int>{1, 1000}, {2, 9000}}) {
        putBe(mark, uint64_t(id), 2);
        putBe(mark, uint64_t(pos), 4);
        mark.push_back(3);
        putText(mark, "abc");
    }
    // Fields are big-endian, so a small value sits in the last byte of its field. The 22050 frames
    // last half a second at 44100 Hz; 16 beats in that time make 32 a second, or the 1920 bpm the
    // row expects.
    Bytes basc(16, 0);
    basc[7] = 16; // 16 beats of
    basc[15] = 4; // quarter notes

    const Bytes aiffBase =
        cat({chunk("COMM", commBody(1, 22050, 16, 44100), true), ssndChunk(pcm16(22050, true))});
    // The rows mix images that load with images that are refused, and both kinds are checked field
    // by field. In the row whose COMM chunk claims 100000 frames, the audio present decides: 20
    // samples over two channels leave 10 frames.
    const std::vector<Row> rows = {
        {"riff 16 stereo", stereo16Wav(100), true, "", 100, 16, 2},
        {"riff size four short",
         wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16(400)),
                      chunk("smpl", smplBody(60, 0, 1, 100, 199))}),
                 -4),
         true, "", 400, 16, 1, 200, 100},
        {"rf64 open size",
         wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16(10))}), 0, "RF64",
                 0xFFFFFFFF),
         false, "", 0, 0, 0},
        {"pcm 32", wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 32)), chunk("data", Bytes(40))})), false,
         "Unsupported bit depth (32)", 0, 32, 1},
        {"unknown tag", wavFile(cat({chunk("fmt ", fmtBody(2, 1, 44100, 16)), chunk("data", Bytes(40))})),
         false, "Unsupported data format (2)", 0, 0, 0},
        {"24 in 4 bytes is float",
         wavFile(cat(
             {chunk("fmt ", fmtBody(1, 1, 48000, 24, 4)), chunk("data", floatsLe({0.5f, -0.25f, 0.0f}))})),
         true, "", 3, 32, 1},
        {"float 64",
         wavFile(cat({chunk("fmt ", fmtBody(3, 1, 48000, 64)), chunk("data", doublesLe({0.5, -1.0}))})), true,
         "", 2, 32, 1},
        {"riff 24 with acid",
         wavFile(
             cat({chunk("fmt ", fmtBody(1, 1, 44100, 24)), chunk("data", pcm24(33)), chunk("acid", acid)})),
         true, "", 33, 32, 1, 0, 0, 62, 0.25f, 128.0f},
        {"smpl fraction half", stereo16Wav(500, chunk("smpl", smplBody(60, 0x80000000u, 1, 100, 199))), true,
         "", 500, 16, 2, 200, 100, 61, -0.5f},
        {"smpl start above end", stereo16Wav(500, chunk("smpl", smplBody(60, 0, 1, 300, 199))), true, "", 500,
         16, 2, 200, 0},
        {"loop end past data", stereo16Wav(150, chunk("smpl", smplBody(60, 0, 1, 100, 199))), true,
         "Invalid loop end", 150, 16, 2, 150, 100},
        {"channels 0", wavFile(cat({chunk("fmt ", fmtBody(1, 0, 44100, 16)), chunk("data", Bytes(40))})),
         false, "Unknown data format", 0, 16, 0},
        {"chunk past the end after data", stereo16Wav(50, chunk("junk", Bytes(10), false, 5000)), true,
         "File is corrupt", 50, 16, 2},
        {"corrupt before data",
         wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("junk", Bytes(8), false, 9999),
                      chunk("data", pcm16(10))})),
         false, "File is corrupt", 0, 16, 1},
        {"quarry", wavFile(cat({chunk("veyi", Bytes(4)), chunk("fmt ", fmtBody(1, 1, 44100, 16))})), false,
         "Unsupported Quarry file", 0, 0, 0},
        {"wave64 24 mono",
         w64File(cat({w64Chunk("fmt ", fmtBody(1, 1, 96000, 24)), w64Chunk("data", pcm24(7))})), true, "", 7,
         32, 1},
        {"aiff with sustain loop and beats",
         aiffFile("AIFF", cat({aiffBase, chunk("INST", inst, true), chunk("MARK", mark, true),
                               chunk("basc", basc, true)})),
         true, "", 22050, 16, 1, 9000, 8000, 64, -0.2f, 16 * 60 * 44100.0f / 22050},
        {"aiff COMM frames beyond SSND",
         aiffFile("AIFF",
                  cat({chunk("COMM", commBody(2, 100000, 16, 44100), true), ssndChunk(pcm16(20, true))})),
         true, "", 10, 16, 2},
        {"aifc sowt",
         aiffFile("AIFC",
                  cat({chunk("COMM", commBody(1, 10, 16, 44100, "sowt"), true), ssndChunk(pcm16(10))})),
         false, "Unsupported bit depth (240)", 10, -16, 1},
        {"aifc ulaw", aiffFile("AIFC", cat({chunk("COMM", commBody(1, 10, 16, 44100, "ulaw"), true)})), false,
         "Unsupported data format (ulaw)", 10, 0, 1},
        {"aifc fl32",
         aiffFile("AIFC", cat({chunk("COMM", commBody(1, 2, 32, 22050, "fl32"), true),
                               ssndChunk({0x3F, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00})})),
         true, "", 2, 32, 1},
        {"caf 16",
         cafFile(cat({cafDesc(44100.0, 2, 16), cafChunk("data", cat({Bytes(4), pcm16(40, true)}))})), true,
         "", 20, 16, 2},
        {"caf float 32", cafFile(cat({cafDesc(44100.0, 1, 32, 1), cafChunk("data", Bytes(12))})), false,
         "Unsupported bit depth (32)", 0, 0, 1},
        {"caf alaw", cafFile(cat({cafDesc(8000.0, 1, 8, 0, "alaw")})), false,
         "Unsupported data format (alaw)", 0, 0, 0},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}, false, "", 0, 0, 0},
        {"empty", Bytes{}, false, "Invalid file length", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Loaded l = loadImage(row.image);
        EXPECT_EQ(l.ok, row.ok);
        // Compared for successful rows as well, so an unexpected warning on a good image also
        // fails the test.
        EXPECT_EQ(l.error, row.error);
        const Sample& s = *l.sample;
        EXPECT_EQ(s.frames, row.frames);
        EXPECT_EQ(s.bitDepth, row.depth);
        EXPECT_EQ(s.channels, row.channels);
        EXPECT_EQ(s.loopEnd, row.loopEnd);
        EXPECT_EQ(s.loopLength, row.loopLength);
        EXPECT_EQ(s.rootKey, row.rootKey);
        EXPECT_NEAR(s.fineTune, row.tune, 1e-6);
        EXPECT_NEAR(s.tempo, row.tempo, 1e-3);
        // Skipped for refused images, which can report frames without holding audio: the ulaw row
        // keeps the 10 frames of its COMM chunk. For a 24-bit row of 33 mono frames stored as
        // float the size is 33 * 4 = 132 bytes.
        if (row.ok) {
            const int bytes = s.frames * s.channels * (s.bitDepth == 16 ? 2 : 4);
            EXPECT_EQ(s.dataSize, bytes) << "the data holds exactly the frames it reports";
        }
    }
}

TEST(SampleFile, SamplesDecodeExactly)
{
    // Little- and big-endian 16 bits, 24 bits to float, 8 bits to 16.
    Loaded wav = loadImage(stereo16Wav(300));
    ASSERT_TRUE(wav.ok);
    // The same generated samples in the other byte order, so both containers have to decode to
    // identical values.
    Loaded aiff = loadImage(aiffFile(
        "AIFF", cat({chunk("COMM", commBody(2, 300, 16, 44100), true), ssndChunk(pcm16(600, true))})));
    ASSERT_TRUE(aiff.ok);
    EXPECT_FLOAT_EQ(aiff.sample->sampleRate, 44100.0f);
    // The index runs over interleaved samples: 300 frames times two channels.
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(wav.sample->int16Data()[i], testSample16(i)) << i;
        ASSERT_EQ(aiff.sample->int16Data()[i], testSample16(i)) << i;
    }
    // Dividing by 8388608, which is 2^23, maps the most negative 24-bit value to exactly -1.0.
    // Both byte orders are held to the same formula.
    for (bool big : {false, true}) {
        Loaded l = big ? loadImage(aiffFile("AIFF", cat({chunk("COMM", commBody(1, 50, 24, 48000), true),
                                                         ssndChunk(pcm24(50, true))})))
                       : loadImage(wavFile(
                             cat({chunk("fmt ", fmtBody(1, 1, 48000, 24)), chunk("data", pcm24(50))})));
        ASSERT_TRUE(l.ok);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(l.sample->floatData()[i], float(testSample24(i)) / 8388608.0f) << i;
    }
    // 8-bit WAV samples are unsigned around 128. Subtracting 128 and multiplying by 256 gives
    // -32768 for 0, 0 for 128 and 127 * 256 = 32512 for 255.
    Loaded eight =
        loadImage(wavFile(cat({chunk("fmt ", fmtBody(1, 1, 8000, 8)), chunk("data", {0, 128, 255})})));
    ASSERT_TRUE(eight.ok);
    EXPECT_EQ(eight.sample->int16Data()[0], -32768);
    EXPECT_EQ(eight.sample->int16Data()[1], 0);
    EXPECT_EQ(eight.sample->int16Data()[2], 32512);

    // Floats are refused unless allowed; what is not a number never reaches the instruments.
    const Bytes floats =
        wavFile(cat({chunk("fmt ", fmtBody(3, 1, 48000, 32)), chunk("data", floatsLe({NAN, 0.5f, 20.0f}))}));
    EXPECT_EQ(loadImage(floats, 0.0f, false).error, "Unsupported bit depth (32)");
    Loaded f = loadImage(floats);
    ASSERT_TRUE(f.ok);
    // The NaN is replaced where it stands, so the samples after it keep their positions.
    EXPECT_EQ(f.sample->floatData()[0], 0.0f);
    EXPECT_EQ(f.sample->floatData()[1], 0.5f);
    EXPECT_EQ(f.sample->floatData()[2], 0.0f) << "a last sample beyond +-10 is cleared";
}

TEST(SampleFile, ASecondsLimitCutsALongFileReadBlockByBlock)
{
    // 60 s of mono 16-bit audio is over the 5 MiB image limit: the reader works block by block.
    const int frames = 60 * 44100;
    // 2646000 frames of two bytes are 5292000 bytes, just above 5 * 1048576 = 5242880. The
    // assertion below guards this, because a shorter image would no longer exercise the block-wise
    // path.
    const Bytes image = wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16(frames))}));
    ASSERT_GT(image.size(), 5u * 1048576);
    Loaded l = loadImage(image, 20.0f);
    ASSERT_TRUE(l.ok);
    // 20 s at 44100 Hz keep 882000 frames; the remaining 2646000 - 882000 = 1764000 are counted as
    // not loaded.
    EXPECT_EQ(l.sample->frames, 882000);
    EXPECT_EQ(l.sample->framesNotLoaded, 1764000);
    // The last kept sample would hold another value if a block had been skipped, repeated or
    // shifted on the way.
    EXPECT_EQ(l.sample->int16Data()[881999], testSample16(881999));
    char* text = nullptr;
    // The text is allocated by describe and has to be freed with delete[]. Its duration covers the
    // whole file, 60 s, while the frame count covers only what was loaded.
    l.sample->describe(text);
    EXPECT_STREQ(text, "16 bit, 1 channel, 44100 Hz, 60.0 sec (882000 frames)");
    delete[] text;

    Loaded full = loadImage(image);
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(full.sample->frames, frames);
    EXPECT_EQ(full.sample->int16Data()[frames - 1], testSample16(frames - 1));
}

TEST(SampleFile, DamagedChunksReadNothingOutsideThemselves)
{
    // Each image is cut at every length: no read may leave the file, whatever the walk makes of it.
    Bytes trns(76, 0);
    // The count is big-endian and ends exactly at the end of the 76-byte chunk, so trusting it
    // would carry the reader into the next chunk.
    trns[75] = 50; // 50 transients, none of whose bytes follow
    Bytes zedu;
    putText(zedu, "PitA");
    // This is 15 below the largest signed 32-bit value, so a bounds check that adds 16 or more to
    // it in that type would overflow.
    putLe(zedu, 0x7FFFFFF0, 4); // a record far larger than its chunk
    // Each complete image must load. The order matters, since the checks after the loop pick the
    // transient image as index 1 and the oversized record as index 2.
    const std::vector<Bytes> images = {
        stereo16Wav(64, chunk("smpl", smplBody(60, 0, 1, 10, 20))),
        aiffFile("AIFF", cat({chunk("COMM", commBody(1, 64, 16, 44100), true), chunk("trns", trns, true),
                              ssndChunk(pcm16(64, true))})),
        stereo16Wav(16, chunk("Zedu", zedu)),
        cafFile(cat({cafDesc(44100.0, 1, 24), cafChunk("data", cat({Bytes(4), pcm24(30, true)}))})),
        w64File(cat({w64Chunk("fmt ", fmtBody(1, 2, 44100, 16)), w64Chunk("data", pcm16(18))})),
        // An odd chunk size is padded; the data after it is still found.
        wavFile(
            cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("odd ", Bytes(3)), chunk("data", pcm16(8))})),
    };
    for (size_t n = 0; n < images.size(); ++n) {
        const Bytes& image = images[n];
        Loaded whole = loadImage(image);
        EXPECT_TRUE(whole.ok) << n << ": " << whole.error;
        for (size_t cut = 0; cut < image.size(); ++cut) {
            // A fresh copy of exactly the cut length, so the bytes behind the cut are not there to
            // be found by a read that goes too far.
            Loaded l = loadImage(Bytes(image.begin(), image.begin() + long(cut)));
            if (l.ok) {
                // Each sample occupies at least one byte, so more samples than bytes would mean
                // invented audio. The 64-bit product keeps a wild frame count from overflowing
                // into a passing value.
                ASSERT_LE(int64_t(l.sample->frames) * l.sample->channels, int64_t(cut))
                    << n << " cut at " << cut;
                ASSERT_GT(l.sample->frames, 0);
            }
        }
    }
    EXPECT_TRUE(loadImage(images[1]).sample->markers.empty())
        << "a transient count without its entries adds nothing";
    // The oversized record is dropped, though the file around it still loads.
    EXPECT_EQ(loadImage(images[2]).sample->metadata, nullptr);
}

TEST(SampleFile, AnalysisRecordsAreRestoredOnlyWhenSoundlySized)
{
    // A pitch track for 1000 frames has 1000 / 256 + 2 = 5 entries of 8 bytes.
    Bytes pitch;
    // Five pairs of floats, 40 bytes in all. The first value differs per entry, so a shifted or
    // reordered copy would not compare equal.
    for (int i = 0; i < 5; ++i) {
        const Bytes entry = floatsLe({100.0f + float(i), 0.5f});
        pitch.insert(pitch.end(), entry.begin(), entry.end());
    }
    // Wraps one record as a tag, a byte count and the payload. A small four-byte StPi record comes
    // first, so the reader has to step over it to reach the one under test, and four zero bytes
    // close the chunk.
    auto zeduWith = [](const char* tag, const Bytes& record) {
        Bytes z;
        putText(z, "StPi");
        putLe(z, 4, 4);
        putLe(z, 7, 4);
        putText(z, tag);
        putLe(z, record.size(), 4);
        z.insert(z.end(), record.begin(), record.end());
        putLe(z, 0, 4);
        return z;
    };
    // The analysis chunk follows the audio, as the player writes it.
    const Bytes base = cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm16(1000))});
    Loaded good = loadImage(wavFile(cat({base, chunk("Zedu", zeduWith("PitA", pitch))})));
    ASSERT_TRUE(good.ok);
    Sample::Metadata* record = good.sample->findMetadata(x7Tag("PitA"));
    ASSERT_NE(record, nullptr);
    uint32_t tag = 0;
    int32_t size = 0;
    // Both arguments are outputs: they start at zero and come back as the record's tag and its
    // size in bytes.
    const uint8_t* bytes = record->getRecord(tag, size);
    EXPECT_EQ(tag, x7Tag("PitA"));
    ASSERT_EQ(size, 40);
    EXPECT_EQ(Bytes(bytes, bytes + size), pitch);
    EXPECT_TRUE(good.sample->analysisChunk.empty()) << "the copy is freed once the pitch track is taken";

    // Without its last entry the record is 32 bytes, still a whole number of entries but four
    // instead of the five that 1000 frames call for. It is dropped while the audio loads normally.
    Loaded wrong = loadImage(
        wavFile(cat({base, chunk("Zedu", zeduWith("PitA", Bytes(pitch.begin(), pitch.end() - 8)))})));
    ASSERT_TRUE(wrong.ok);
    EXPECT_EQ(wrong.sample->findMetadata(x7Tag("PitA")), nullptr);
    Loaded other = loadImage(wavFile(cat({base, chunk("Zedu", zeduWith("Othr", pitch))})));
    ASSERT_TRUE(other.ok);
    EXPECT_EQ(other.sample->analysisChunk.size(), 12u + 8 + 40 + 4)
        << "kept for the records the reader does not take";

    // Beat records: 60-byte entries, the tempo in the last; a 4-byte record is the tempo alone.
    Sample sample("beats.wav");
    sample.frames = 1000;
    Bytes beats(180, 0);
    const Bytes t = floatsLe({126.0f});
    // Three entries of 60 bytes; the last starts at byte 120 and holds its tempo 48 bytes in.
    std::copy(t.begin(), t.end(), beats.begin() + 120 + 48);
    sample.addMetadata(x7Tag("B3ta"), 170, beats.data(), false);
    EXPECT_EQ(sample.findMetadata(x7Tag("B3ta")), nullptr) << "not a multiple of 60";
    Bytes slow = beats;
    const Bytes nine = floatsLe({9.0f});
    std::copy(nine.begin(), nine.end(), slow.begin() + 120 + 48);
    sample.addMetadata(x7Tag("B3ta"), 180, slow.data(), false);
    EXPECT_EQ(sample.findMetadata(x7Tag("B3ta")), nullptr) << "tempo out of range";
    // Accepted under the same tag after two refusals, so a refused record leaves nothing behind
    // that blocks a good one.
    sample.addMetadata(x7Tag("B3ta"), 180, beats.data(), false);
    auto* beat = dynamic_cast<BeatAnalysis*>(sample.findMetadata(x7Tag("B3ta")));
    ASSERT_NE(beat, nullptr);
    EXPECT_FLOAT_EQ(beat->tempo, 126.0f);
    // Three entries give two slices.
    EXPECT_EQ(beat->sliceCount, 2);
    const Bytes bigTempo = {0x42, 0xF0, 0x00, 0x00}; // 120.0 big-endian
    // The last argument marks the bytes as big-endian. A lone tempo goes into the sample's own
    // field.
    sample.addMetadata(x7Tag("B3ta"), 4, bigTempo.data(), true);
    EXPECT_FLOAT_EQ(sample.tempo, 120.0f);
}

// The duration is 96000 / 48000 = 2.0 s, and the depth shown is the declared one. The bpm part
// appears here because a tempo is set; the text of the long-file test, which has none, ends after
// the frame count.
TEST(SampleFile, DescriptionNamesTheFormatAndTempo)
{
    Sample s("x.wav");
    s.declaredBitDepth = 24;
    s.channels = 2;
    s.sampleRate = 48000.0f;
    s.frames = 96000;
    s.tempo = 120.0f;
    char* text = nullptr;
    s.describe(text);
    EXPECT_STREQ(text, "24 bit, 2 channel, 48000 Hz, 2.0 sec (96000 frames), 120.0 bpm");
    delete[] text;
}
