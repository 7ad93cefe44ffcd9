/*
 * Tests how content files become cached items: samples, raw data, sample maps, tuning tables and
 * rendered regions. Each fixture test writes its files into a temporary folder, loads them by path
 * through content::load, and checks the item, the cache's counts, the events the listener received
 * and the debug lines captured. Reference counts tie the tests together: a released shared item
 * stays in the cache, and passes of idle() age it below zero until it is dropped. Two tests use a
 * cache other than the fixture's, one with a session folder and one that belongs to an X7Instance.
 */
#include "dsp/tests/ContentFixtures.h"
#include "dsp/tests/PatchFixtures.h"

#include "dsp/patch/X7Instance.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleMaps.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ContentTest;

namespace {

// Records events in order. In these tests code 0 comes with a load, 1 with an item dropped from
// the cache, 2 with a file that cannot be opened and 3 with content that cannot be used.
struct Listener : X7ContentListener
{
    void notify(int code, const char* path) override { events.emplace_back(code, path); }
    std::vector<std::pair<int, std::string>> events;
};

// Answers "%Session" with a folder, as a session-aware host would.
class SessionHandler : public X7PathHandler
{
public:
    explicit SessionHandler(std::string folder) : m_folder(std::move(folder)) {}
    char* expandVariable(const char* name) override
    {
        // Null means the name is unknown here, which is also the answer when the folder is empty.
        if (std::strcmp(name, "%Session") != 0 || m_folder.empty())
            return nullptr;
        // The handler keeps no pointer to this array, so it belongs to the caller. The size
        // includes the closing zero.
        char* copy = new char[m_folder.size() + 1];
        std::memcpy(copy, m_folder.c_str(), m_folder.size() + 1);
        return copy;
    }

private:
    std::string m_folder;
};

class Content : public ::testing::Test
{
protected:
    std::string file(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        // Makes the parent folders first, so names such as "kit/kick.wav" work without further
        // setup.
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    std::string textFile(const std::string& name, const std::string& text)
    {
        return file(name, Bytes(text.begin(), text.end()));
    }
    // One channel of 16 bits, so an item takes 2 bytes a frame: 1000 frames show up as 2000 in
    // cache.bytes().
    static Bytes monoWav(int frames, int rate = 44100)
    {
        return wavFile(cat({chunk("fmt ", fmtBody(1, 1, rate, 16)), chunk("data", pcm16(frames))}));
    }
    X7ContentItem* load(const std::string& path, bool share = true, bool quiet = false)
    {
        return content::load(&cache, path.c_str(), share, quiet);
    }

    // Declared first, so the folder is removed only after the cache is gone.
    QTemporaryDir dir;
    X7ContentCache cache{new DefaultX7PathHandler};
    Listener listener;
    PatchTest::DebugCapture debug;

    void SetUp() override
    {
        cache.setListener(&listener);
        // The mask is set through a free function and outlives a test, so each test starts from 0.
        x7SetDebugMask(0);
    }
};

} // namespace

TEST_F(Content, SharedItemsAgeInTheCacheAndAreRevivedUntilTheFourthPass)
{
    const std::string a = file("a.wav", monoWav(1000));
    X7ContentItem* first = load(a);
    X7ContentItem* second = load(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The second load found the cached item and added a reference. It read nothing anew, hence the
    // single event below.
    EXPECT_EQ(first->refCount, 2);
    EXPECT_EQ(cache.bytes(), 2000);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0], std::make_pair(0, a));

    X7ContentItem::release(first);
    X7ContentItem::release(second);
    EXPECT_EQ(cache.itemCount(), 1) << "a released shared item stays";
    // The count is 0 after the two releases, and each pass takes it one lower, to -3.
    for (int pass = 1; pass <= 3; ++pass) {
        cache.idle();
        EXPECT_EQ(first->refCount, -pass);
    }
    X7ContentItem* revived = load(a);
    EXPECT_EQ(revived, first);
    // Reviving sets the count to 1 and does not add to the negative age; -3 + 1 would have left
    // -2.
    EXPECT_EQ(revived->refCount, 1);

    // Released from the audio thread: through the queue, which only the maintenance drains.
    X7ContentReleaseQueue::Node* node = X7ContentReleaseQueue::makeNode(revived);
    cache.releaseQueue().push(node);
    // Pushing the node does not release anything yet; the reference goes when idle() empties the
    // queue.
    EXPECT_EQ(revived->refCount, 1);
    // The first pass both drains the release, 1 to 0, and ages the item to -1, so four passes end
    // at -4.
    for (int pass = 1; pass <= 4; ++pass)
        cache.idle();
    EXPECT_TRUE(cache.releaseQueue().isEmpty());
    // The old item can still be read here, because it is deleted only by the pass after it reaches
    // -4.
    EXPECT_EQ(first->refCount, -4);
    X7ContentItem* fresh = load(a);
    EXPECT_NE(fresh, first) << "aged past reviving: loaded afresh";
    // For a moment the cache lists two items of the same path, the aged one and the fresh one. The
    // next pass drops the aged one and reports it with code 1.
    EXPECT_EQ(cache.itemCount(), 2);
    listener.events.clear();
    cache.idle();
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0], std::make_pair(1, a));
    EXPECT_EQ(cache.itemCount(), 1);
    EXPECT_EQ(cache.bytes(), 2000);
    X7ContentItem::release(fresh);

    // Quiet first, then normal: one announcement, at the normal load.
    const std::string b = file("b.wav", monoWav(10));
    listener.events.clear();
    // A short sample loaded quietly is shared like any other, so the later normal load gets the
    // same item and only makes up for the announcement.
    X7ContentItem* preview = load(b, true, true);
    EXPECT_TRUE(listener.events.empty());
    X7ContentItem* normal = load(b);
    X7ContentItem* again = load(b);
    EXPECT_EQ(preview, normal);
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0], std::make_pair(0, b));
    for (X7ContentItem* item : {preview, normal, again})
        X7ContentItem::release(item);

    // An unshared item dies with its last reference; the cache never lists it.
    const std::string c = file("c.wav", monoWav(10));
    X7ContentItem* own = load(c, false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->cache, nullptr);
    // Still the items of a.wav and b.wav: both are released, but no pass has run since to age
    // them.
    EXPECT_EQ(cache.itemCount(), 2);
    X7ContentItem::release(own);
}

TEST_F(Content, LoadingDispatchesByContentAndReportsFailures)
{
    x7SetDebugMask(0);
    const std::string rex = file("loop.rx2", Bytes(64, 1));
    const std::string text = textFile("notes.txt", std::string(100, 'x'));
    const std::string empty = file("empty.bin", {});
    // One byte over ten million. The refusal is printed with the Content mask set, and the
    // listener hears nothing of it.
    const std::string big = file("big.bin", Bytes(10000001, 0));
    // A header without a data chunk, so there is no audio to load.
    const std::string corrupt = file("bad.wav", wavFile(chunk("fmt ", fmtBody(1, 1, 44100, 32))));
    // The only region names a sample that does not exist, so the map would be empty and the load
    // fails. The event below carries the path of the missing sample, not that of the map.
    const std::string noRegions = textFile("none.sfz", "<region> sample=missing.wav\n");

    EXPECT_EQ(load(rex), nullptr);
    EXPECT_TRUE(debug.contains("[X7] No REX support")) << "printed whatever the mask";
    X7ContentItem* raw = load(text);
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(raw->isSample);
    EXPECT_EQ(raw->dataSize, 100);
    EXPECT_EQ(load(empty), nullptr);
    EXPECT_EQ(load(corrupt), nullptr);
    EXPECT_EQ(load(noRegions), nullptr);
    EXPECT_EQ(load(dir.path().toStdString() + "/gone.wav"), nullptr);
    EXPECT_EQ(load(dir.path().toStdString() + "/gone.wav", true, true), nullptr);
    x7SetDebugMask(X7DebugLevel::Content);
    EXPECT_EQ(load(big), nullptr);
    EXPECT_TRUE(debug.contains("[X7] File is too big"));
    x7SetDebugMask(0);

    // Compares the whole list, so it also proves that nothing else was reported: no entry for
    // big.bin or none.sfz, and a single one for the two loads of gone.wav.
    const std::vector<std::pair<int, std::string>> expected = {{3, rex},
                                                               {0, text},
                                                               {3, empty},
                                                               {3, corrupt},
                                                               {2, dir.path().toStdString() + "/missing.wav"},
                                                               {2, dir.path().toStdString() + "/gone.wav"}};
    EXPECT_EQ(listener.events, expected) << "quiet open failures are not reported";
    EXPECT_EQ(cache.itemCount(), 1) << "failed loads leave the cache as it was";
    EXPECT_EQ(content::load(&cache, nullptr, true, false), nullptr);
    EXPECT_EQ(content::load(&cache, "", true, false), nullptr);
    X7ContentItem::release(raw);

    // Back-slashes become slashes before the look-up.
    std::string windows = text;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    X7ContentItem* same = content::load(&cache, windows.c_str(), true, false);
    // The item was released above, but no pass has run, so the look-up under the corrected path
    // still finds it.
    EXPECT_EQ(same, raw);
    X7ContentItem::release(same);
}

TEST_F(Content, AQuietLoadOfALongSampleIsAShortUnsharedPreview)
{
    const std::string path = file("long.wav", monoWav(60 * 44100));
    auto* preview = dynamic_cast<Sample*>(load(path, true, true));
    ASSERT_NE(preview, nullptr);
    // 60 seconds are 2646000 frames. The preview keeps the first 20 seconds, 882000 frames, and
    // counts the other 1764000 as not loaded.
    EXPECT_EQ(preview->frames, 882000);
    EXPECT_EQ(preview->framesNotLoaded, 1764000);
    EXPECT_EQ(preview->cache, nullptr);
    char* text = nullptr;
    preview->describe(text);
    // The duration is that of the whole file, while the frame count is that of the loaded part.
    EXPECT_STREQ(text, "16 bit, 1 channel, 44100 Hz, 60.0 sec (882000 frames)");
    // describe() hands over an array that the caller must delete.
    delete[] text;
    auto* full = dynamic_cast<Sample*>(load(path));
    ASSERT_NE(full, nullptr);
    // As the preview never entered the cache, the normal load cannot be given the shortened sample
    // by mistake.
    EXPECT_NE(full, preview);
    EXPECT_EQ(full->frames, 60 * 44100);
    X7ContentItem::release(preview);
    X7ContentItem::release(full);
}

TEST_F(Content, SfzRegionsMapKeysAndVelocitiesToTheirSamples)
{
    file("kit/kick.wav", monoWav(100));
    file("kit/snare 10.wav", monoWav(200));
    file("kit/hat.wav", monoWav(300));
    const std::string map = textFile("kit/kit.sfz", "// a kit\n"
                                                    "<region> sample=kick.wav key=C4 volume=-6\n"
                                                    "<group> lokey=40 hikey=50\n"
                                                    "<region> sample=snare 10.wav lovel=64 pitch_keytrack=0\n"
                                                    "<region> sample=hat.wav transpose=2 tune=-50 hivel=63\n"
                                                    "<region> sample=missing.wav\n"
                                                    "<group>\n"
                                                    "<region> sample=hat.wav lokey=C#5\n");
    auto* m = dynamic_cast<SampleMap*>(load(map));
    ASSERT_NE(m, nullptr);
    // Five regions, less the one whose sample is missing.
    EXPECT_EQ(m->entryCount(), 4) << "the region of a missing sample is dropped";

    const X7SampleMapEntry* c4 = m->lookup(60, 100);
    ASSERT_NE(c4, nullptr);
    EXPECT_STREQ(c4->item->path(), (dir.path().toStdString() + "/kit/kick.wav").c_str());
    EXPECT_EQ(c4->rootKey, 60);
    // -6 dB as a factor: 10 to the power of -6/20 is 0.501187.
    EXPECT_NEAR(c4->gain, 0.501187f, 1e-5);
    // "key" sets the low key, the high key and the root at once, so the neighbour at 59 finds
    // nothing.
    EXPECT_EQ(m->lookup(59, 100), nullptr);
    EXPECT_EQ(m->lookup(72, 100), nullptr);
    // The second group header clears the keys 40 to 50 of the first. With only lokey given, C#5 =
    // 73, the region runs up to key 127.
    const X7SampleMapEntry* top = m->lookup(73, 1);
    ASSERT_NE(top, nullptr) << "C#5 and up: the last region";
    EXPECT_EQ(top, m->lookup(127, 127));

    // The group's keys pass to both of its regions; equal positions keep their file order.
    const X7SampleMapEntry* loud = m->lookup(45, 100);
    ASSERT_NE(loud, nullptr);
    EXPECT_EQ(static_cast<Sample*>(loud->item)->frames, 200) << "a name with a space and a zero";
    EXPECT_EQ(loud->rootKey, 0) << "no key tracking";
    const X7SampleMapEntry* soft = m->lookup(45, 10);
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(static_cast<Sample*>(soft->item)->frames, 300);
    // Two semitones up and 50 cents down: 2 - 0.5 = 1.5.
    EXPECT_FLOAT_EQ(soft->tune, 1.5f);
    EXPECT_EQ(soft->lowKey, 40);
    EXPECT_EQ(soft->highKey, 50);
    EXPECT_EQ(m->lookup(51, 100), nullptr);
    X7ContentItem::release(m);

    // Maps that name themselves or each other as samples load no entry, and end.
    const std::string selfish =
        textFile("kit/self.sfz", "<region> sample=self.sfz\n<region> sample=other.SFZ\n");
    textFile("kit/other.sfz", "<region> sample=self.sfz\n");
    EXPECT_EQ(load(selfish), nullptr);
}

TEST_F(Content, NoteNamesAndNumbersParse)
{
    struct Case
    {
        const char* text;
        int value, used;
    };
    // C4 is 60, so a name counts as (octave + 1) * 12 plus its step: "a#3" is 48 + 10 = 58 and
    // "Bb2" is 36 + 11 - 1 = 46. Without an octave, "c#" is read in octave 0 and gives 13. The
    // last number is how many characters were used: parsing stops before the "x" of "72x", and 0
    // means no note was found.
    for (const Case& c : std::vector<Case>{{"C4", 60, 2},
                                           {"c-1", 0, 3},
                                           {"a#3 ", 58, 3},
                                           {"Bb2", 46, 3},
                                           {"72x", 72, 2},
                                           {"-5", -5, 2},
                                           {"g2", 43, 2},
                                           {"cb4", 59, 3},
                                           {"c#", 13, 2},
                                           {"h4", 0, 0}}) {
        int v = 0;
        EXPECT_EQ(x7ParseNoteNumber(v, c.text, int(std::strlen(c.text))), c.used) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    float f = 1.0f;
    // Stops at the "d", after the four characters of the number. Empty text returns -1 and sets
    // the value to 0.
    EXPECT_EQ(x7ParseFloat(f, "-6.5dB", 6), 4);
    EXPECT_FLOAT_EQ(f, -6.5f);
    EXPECT_EQ(x7ParseFloat(f, "", 0), -1);
    EXPECT_EQ(f, 0.0f);
    // A number far beyond the range of a float is still read to its end, but must not come out as
    // infinity.
    for (const char* sign : {"", "-"}) {
        const std::string huge = sign + std::string(400, '9');
        EXPECT_EQ(x7ParseFloat(f, huge.c_str(), int(huge.size())), int(huge.size()));
        EXPECT_TRUE(std::isfinite(f)) << sign << "400 nines";
    }
}

namespace {

// A Halion program of one small-layout zone; a large-layout zone whose stated size puts its
// key bytes past the end of the file when asked.
Bytes halionProgram(const std::string& storedPath, int lowKey, int highKey, double level,
                    bool pastTheEnd = false)
{
    Bytes b(60, 0);
    putText(b, "HaPa");
    putBe(b, 0, 4);
    Bytes zone;
    putText(zone, "HaSm");
    Bytes body(8, 0); // L = 0 (small layout) and padding
    // The third of four bytes, high byte first: 0x00002000 is 8192.
    if (pastTheEnd)
        body[2] = 0x20; // L = 8192: the large layout
    putText(body, storedPath.c_str());
    body.push_back(0);
    Bytes params(800, 0);
    // The key is stored as four bytes, high byte first, so a value below 256 needs only the last
    // one set.
    params[687] = uint8_t(lowKey);
    params[691] = uint8_t(highKey);
    params[695] = 0;
    params[699] = 127;
    params[715] = 48;
    params[703] = 5; // octave 5 (int32 BE at 700)
    params[775] = 1; // one semitone up (int32 BE at 772)
    // The level is a double stored high byte first: byte i is taken from bit 56 - 8 * i upwards.
    uint64_t bits;
    std::memcpy(&bits, &level, 8);
    for (int i = 0; i < 8; ++i)
        params[size_t(584 + i)] = uint8_t(bits >> (56 - 8 * i));
    body.insert(body.end(), params.begin(), params.end());
    // For the cut zone the stated size is 65535, far more than the file holds, while the bytes
    // written stay the same.
    putBe(zone, pastTheEnd ? 0xFFFF : body.size(), 4);
    zone.insert(zone.end(), body.begin(), body.end());
    b.insert(b.end(), zone.begin(), zone.end());
    // Records are read only while more than 1000 bytes follow.
    b.resize(b.size() + 1100, 0);
    return b;
}

} // namespace

TEST_F(Content, HalionZonesFindTheirSamplesBesideTheProgram)
{
    file("halion/samples/Piano/C3.wav", monoWav(100));
    // The stored path names a folder of another machine. Its last folder and file name,
    // Piano/C3.wav, are what is found under "samples" beside the program.
    const std::string good =
        file("halion/piano.fxp", halionProgram("D:\\\\Old\\Library\\Piano\\C3.wav", 36, 72, 0.5));
    auto* m = dynamic_cast<SampleMap*>(load(good));
    ASSERT_NE(m, nullptr);
    const X7SampleMapEntry* e = m->lookup(50, 64);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->item->path(), (dir.path().toStdString() + "/halion/samples/Piano/C3.wav").c_str())
        << "found through the samples folder candidate";
    EXPECT_EQ(e->rootKey, 48);
    EXPECT_FLOAT_EQ(e->tune, 0.0f);
    EXPECT_FLOAT_EQ(e->gain, 0.5f);
    // The zone ends at key 72, which is still part of it.
    EXPECT_EQ(m->lookup(73, 64), nullptr);
    X7ContentItem::release(m);

    // Short programs, silent zones and zones cut before their parameters make no map.
    EXPECT_EQ(load(file("halion/short.fxp", Bytes(67, 0))), nullptr);
    EXPECT_EQ(load(file("halion/silent.fxp", halionProgram("Piano/C3.wav", 36, 72, 0.0))), nullptr);
    EXPECT_EQ(load(file("halion/cut.fxp", halionProgram("Piano/C3.wav", 36, 72, 0.5, true))), nullptr);
}

namespace {

// The reference points into the item's own data, so it must not be used once the item is released.
// Only meant for items loaded from a tuning file.
const X7TuningTable& tableOf(const X7ContentItem* item)
{
    return *reinterpret_cast<const X7TuningTable*>(item->data);
}

} // namespace

TEST_F(Content, TuningTablesFromTunAndScalaFiles)
{
    // A short comment re-arms the description: the comment after it replaces the first one.
    std::string equal = "; written by a tool\n;\n; Equal temperament\n;\n; not this one\n[Tuning]\n";
    for (int n = 0; n <= 12; ++n)
        equal += "note " + std::to_string(n) + "=" + std::to_string(n * 100) + ".0\n";
    equal += "note 0=10000\n"; // 100 semitones off: ignored
    X7ContentItem* tun = load(textFile("equal.tun", equal));
    ASSERT_NE(tun, nullptr);
    ASSERT_EQ(tun->dataSize, 648);
    const X7TuningTable& t = tableOf(tun);
    // Thirteen notes from 0 to 1200 cents: the last one closes the octave, so the scale has 12
    // steps.
    EXPECT_EQ(t.count, 12);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(t.deviation[i], 0.0f) << i;
    EXPECT_STREQ(t.description, " Equal temperament");

    // A quarter tone up on note 1 repeats each octave; the base frequency shifts every note;
    // a base frequency of 0 has no logarithm and is ignored.
    X7ContentItem* shifted =
        load(textFile("shifted.tun", "basefreq=0\nbasefreq=16.351598\nnote 0=0\nnote 1=150\n"
                                     "note 2=200\n"));
    ASSERT_NE(shifted, nullptr);
    const X7TuningTable& s = tableOf(shifted);
    EXPECT_EQ(s.count, 2);
    // 16.351598 Hz is twice the 8.175799 Hz of MIDI note 0, so each note moves up 12 semitones.
    // Note 1 lies at 150 cents where 100 is even, which adds another 0.5.
    EXPECT_NEAR(s.deviation[0], 12.0f, 1e-4);
    EXPECT_NEAR(s.deviation[1], 12.5f, 1e-4);
    // Note 2 closes the pattern at 200 cents. Note 3 therefore lies at 200 + 150 = 350, again 50
    // above its even place.
    EXPECT_NEAR(s.deviation[3], 12.5f, 1e-4) << "the two defined notes repeat upwards";
    EXPECT_NEAR(s.deviation[127], 12.5f, 1e-4);

    X7ContentItem* scl =
        load(textFile("fifth.scl", "! a scale\nPythagorean fifth\n 3\n!\n3/2\n100.0\n2/1\n"));
    ASSERT_NE(scl, nullptr);
    const X7TuningTable& p = tableOf(scl);
    EXPECT_EQ(p.count, 3);
    EXPECT_STREQ(p.description, "Pythagorean fifth");
    EXPECT_EQ(p.deviation[0], 0.0f);
    // The ratio 3/2 is 701.955 cents. As the first degree it belongs to note 1, whose even place
    // is 100, so it is 6.0195 semitones too high.
    EXPECT_NEAR(p.deviation[1], 6.0195f, 1e-4);
    // 100 cents on note 2 is one semitone too low, and the octave on note 3 is 12 - 3 = 9 too
    // high.
    EXPECT_NEAR(p.deviation[2], -1.0f, 1e-5);
    EXPECT_NEAR(p.deviation[3], 9.0f, 1e-5);

    // A count beyond the table reads at most 127 degrees.
    std::string many = "many\n500\n";
    for (int i = 1; i <= 500; ++i)
        many += std::to_string(i * 100) + ".0\n";
    X7ContentItem* big = load(textFile("many.scl", many));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(tableOf(big).count, 127);
    // Degree 127 lies at 12700 cents, just where the even scale has it, so the last entry was
    // filled from its own line.
    EXPECT_EQ(tableOf(big).deviation[127], 0.0f);
    for (X7ContentItem* item : {tun, shifted, scl, big})
        X7ContentItem::release(item);
}

namespace {

Bytes mono16Wav(std::initializer_list<int16_t> samples)
{
    Bytes audio;
    for (int16_t v : samples)
        putLe(audio, uint16_t(v), 2);
    return wavFile(cat({chunk("fmt ", fmtBody(1, 1, 48000, 16)), chunk("data", audio)}));
}

} // namespace

TEST_F(Content, RegionsRenderIntoTheSessionFolder)
{
    const std::string session = dir.path().toStdString() + "/session";
    QDir().mkpath(QString::fromStdString(session));
    X7ContentCache sessionCache(new SessionHandler(session));
    Listener events;
    sessionCache.setListener(&events);
    const std::string l = file("audio/Vox.L.wav", mono16Wav({16384, 8192, 4096, 2048}));
    const std::string r = file("audio/Vox.R.wav", mono16Wav({-16384, -8192, -4096, -2048}));
    // The mark is a string of its own because a hex escape takes in all hex digits that follow it:
    // "\x0148000" would not be a 1 followed by the rate.
    const std::string stereo =
        std::string("\x01") + "48000 Verse\n" + "100 1 4\t" + l + "\n" + "100 1 4\t" + r + "\n";

    auto* region = dynamic_cast<ProToolsRegion*>(content::load(&sessionCache, stereo.c_str(), true, false));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->channels, 2);
    // The second and third numbers are the first source frame and the one after the last, so 1 to
    // 4 gives 3 frames. The 100 both lines share adds no silence in front.
    EXPECT_EQ(region->frames, 3);
    EXPECT_STREQ(region->path(), (session + "/Verse.wav").c_str());
    const float* audio = region->floatData();
    // Source frame 1 of the left file: 8192 / 32768 = 0.25. The channels are interleaved, so index
    // 4 is the left side of the third frame, 2048 / 32768 = 0.0625.
    EXPECT_FLOAT_EQ(audio[0], 0.25f);
    EXPECT_FLOAT_EQ(audio[1], -0.25f);
    EXPECT_FLOAT_EQ(audio[4], 0.0625f);
    EXPECT_FLOAT_EQ(audio[5], -0.0625f);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].first, 0);

    // The written file reads back as the same 24-bit stereo sample.
    auto* back = dynamic_cast<Sample*>(load(session + "/Verse.wav", false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->channels, 2);
    EXPECT_EQ(back->frames, 3);
    EXPECT_EQ(back->declaredBitDepth, 24);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(back->floatData()[i], audio[i], 2.5e-7) << i;
    X7ContentItem::release(back);

    // The name is taken: ".1" goes before the extension. Unmarked lines of equal numbers pair up.
    const std::string unmarked = std::string("\x01") + "48000 Verse\n0 0 2\t" +
                                 file("a.wav", mono16Wav({1, 2})) + "\n0 0 2\t" +
                                 file("b.wav", mono16Wav({3, 4})) + "\n";
    X7ContentItem* second = content::load(&sessionCache, unmarked.c_str(), false, false);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->path(), (session + "/Verse.1.wav").c_str());
    EXPECT_EQ(static_cast<Sample*>(second)->channels, 2);
    X7ContentItem::release(second);
    X7ContentItem::release(region);

    // Names that would leave the session folder, low rates and requests without regions fail.
    debug.lines.clear();
    for (const std::string& name : {std::string("../escape"), std::string("a/b")}) {
        const std::string bad = "\x01"
                                "48000 " +
                                name + "\n0 0 2\t" + l + "\n";
        EXPECT_EQ(content::load(&sessionCache, bad.c_str(), true, false), nullptr) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.path().toStdString() + "/escape.wav")));
    // One line for each of the two names, so both were refused at the point of creating the file.
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_EQ(debug.lines[0].rfind("[X7] Render PT regions: Could not create ", 0), 0u);
    debug.lines.clear();
    const std::string slow = std::string("\x01") + "32000 Slow\n0 0 2\t" + l + "\n";
    EXPECT_EQ(content::load(&sessionCache, slow.c_str(), true, false), nullptr);
    EXPECT_EQ(content::load(&sessionCache,
                            "\x01"
                            "48000 Empty\n",
                            true, false),
              nullptr);
    // A rate that is too low and a request without regions fail without a message.
    EXPECT_TRUE(debug.lines.empty());

    // The system's handlers know no session folder.
    EXPECT_EQ(content::load(&cache, stereo.c_str(), true, false), nullptr);
    EXPECT_TRUE(debug.contains("[X7] Render PT regions: No session path"));
}

TEST_F(Content, TheInstanceMaintenanceDrainsAndAgesItsCache)
{
    X7Instance instance;
    const std::string path = file("pad.wav", monoWav(500));
    X7ContentCache* shared = instance.contentCache();
    X7ContentItem* item = content::load(shared, path.c_str(), true, false);
    ASSERT_NE(item, nullptr);
    // Released on the audio thread: through a node made beforehand.
    shared->releaseQueue().push(X7ContentReleaseQueue::makeNode(item));
    // The first pass empties the queue and ages the item to -1, the fourth brings it to -4 and the
    // fifth removes it. The check comes before each pass, so the item must still be there when the
    // fifth begins.
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_EQ(shared->itemCount(), 1) << pass;
        instance.idle();
    }
    EXPECT_EQ(shared->itemCount(), 0);
    EXPECT_EQ(shared->bytes(), 0);
}

TEST(ContentReference, CopiesTheNamesItIsGiven)
{
    char path[] = "Samples/Kick.wav";
    X7ContentReference second("Samples/Snare.wav", nullptr, nullptr);
    X7ContentReference first(path, "Kick", &second);
    // Changing the caller's buffer must not show in the reference. The link to the next one, in
    // contrast, is kept as the plain pointer, and a null text stays null.
    path[0] = 'X';
    EXPECT_STREQ(first.path, "Samples/Kick.wav");
    EXPECT_STREQ(first.text, "Kick");
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.text, nullptr);
}

TEST_F(Content, LoadsAndReleasesRaceTheMaintenanceStepSafely)
{
    const std::string path = file("shared.wav", monoWav(64));
    std::atomic<bool> done{false};
    // Runs passes without a pause, so the item can age, be revived or be dropped between two steps
    // of the loop below. That is why the loop never expects the same pointer twice.
    std::thread maintenance([&] {
        while (!done.load())
            cache.idle();
    });
    // Loads, retains and releases on the control side while the maintenance ages the same item.
    for (int i = 0; i < 2000; ++i) {
        X7ContentItem* item = load(path);
        ASSERT_NE(item, nullptr);
        // Makes two references, one from the load and one from here, so two releases are due.
        item->retain();
        X7ContentItem::release(item);
        X7ContentItem::release(item);
    }
    done = true;
    // Joined before the final passes, so that from here on a single thread works on the cache.
    maintenance.join();
    // An item just released needs five passes to disappear, four to reach -4 and one to be
    // removed; the sixth is to spare.
    for (int pass = 0; pass < 6; ++pass)
        cache.idle();
    EXPECT_EQ(cache.itemCount(), 0) << "every released item ages out";
}
