// A pad taking a sample: the analyses run once and come back from "$SampleMetaData" on the
// next load, damaged cache files are computed and written anew, long samples are refused
// keeping the old one, short ones only play once, and a load waits for the last to be
// taken up.

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/dj/DJStretcher.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace ContentTest;

namespace {

// "$SampleMetaData/" leads into a folder of the test, as the engine's handler leads into
// the sample-metadata location.
class MetadataHandler : public X7PathHandler
{
public:
    explicit MetadataHandler(std::string folder) : m_folder(std::move(folder)) {}
    X7File* openRead(const char* path) override { return x7OpenFile(map(path).c_str(), 0); }
    X7File* openWrite(const char* path) override { return x7OpenFile(map(path).c_str(), 1); }

private:
    std::string map(const char* path) const
    {
        static const std::string prefix = "$SampleMetaData/";
        const std::string p = path ? path : "";
        return p.compare(0, prefix.size(), prefix) == 0 ? m_folder + "/" + p.substr(prefix.size()) : p;
    }
    std::string m_folder;
};

struct PadLoad : ::testing::Test
{
    QTemporaryDir dir;
    QString metadata = dir.filePath("SampleMetaData");
    wzStreamInfo stream;

    void SetUp() override
    {
        QDir().mkpath(metadata);
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(512);
    }
    std::unique_ptr<X7ContentCache> cache()
    {
        return std::make_unique<X7ContentCache>(new MetadataHandler(metadata.toStdString()));
    }
    std::unique_ptr<DJStretcher> pad(X7ContentCache& c)
    {
        auto p = std::make_unique<DJStretcher>(nullptr, &stream);
        p->setContentCache(&c);
        return p;
    }
    // Mono 16-bit clicks every half second (120 bpm), so the analyses have something to find.
    std::string wav(const std::string& name, double seconds, int rate = 44100)
    {
        Bytes pcm;
        const int frames = int(seconds * rate);
        for (int f = 0; f < frames; ++f) {
            const int inBeat = f % (rate / 2);
            const double v = inBeat < 400 ? 0.8 * std::sin(f * 0.3) * (1.0 - inBeat / 400.0) : 0.0;
            putLe(pcm, uint16_t(int16_t(v * 32767)), 2);
        }
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const Bytes bytes = wavFile(cat({chunk("fmt ", fmtBody(1, 1, rate, 16)), chunk("data", pcm)}));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    static bool load(DJStretcher& p, uint32_t chunk, const std::string& path)
    {
        return p.setChunk(chunk, path.c_str(), int(path.size()) + 1);
    }
    static std::string loaded(DJStretcher& p)
    {
        int size = 0;
        const void* data = p.getChunk(DJStretcher::ContentPath, size);
        return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
    }
    static int byteChunk(DJStretcher& p, uint32_t id)
    {
        int size = 0;
        const void* data = p.getChunk(id, size);
        return data && size == 1 ? *static_cast<const uint8_t*>(data) : -1;
    }
    QStringList cacheFiles() const { return QDir(metadata).entryList(QDir::Files); }
    QByteArray cacheBytes() const
    {
        const QStringList files = cacheFiles();
        if (files.size() != 1)
            return {};
        QFile f(metadata + "/" + files.front());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

int32_t word(const QByteArray& b, int at)
{
    int32_t v = 0;
    if (at + 4 <= b.size())
        std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// "tmls", version 1, then the pitch and the beat record, each {tag, size, bytes}, filling the file.
void expectWellFormed(const QByteArray& b)
{
    ASSERT_GE(b.size(), 24);
    EXPECT_EQ(b.left(4), "tmls");
    EXPECT_EQ(word(b, 4), 1);
    EXPECT_EQ(uint32_t(word(b, 8)), x7Tag("PitA"));
    const int second = 16 + word(b, 12);
    EXPECT_EQ(uint32_t(word(b, second)), x7Tag("B3ta"));
    EXPECT_EQ(second + 8 + word(b, second + 4), b.size());
}

} // namespace

TEST_F(PadLoad, AnalysesRunOnceAndComeBackFromTheCacheFile)
{
    const std::string loop = wav("loop.wav", 2.0);
    auto first = cache();
    auto a = pad(*first);
    ASSERT_TRUE(load(*a, DJStretcher::FreshContent, loop));
    EXPECT_EQ(a->analysisRuns(), 2);
    ASSERT_EQ(cacheFiles().size(), 1);
    const QByteArray written = cacheBytes();
    expectWellFormed(written);
    const float tempo = a->getParameterValue(DJStretcher::Tempo);
    EXPECT_GT(tempo, 0.0f);
    EXPECT_NEAR(a->getParameterValue(DJStretcher::Length), 2.0f / 1000.0f, 1e-6);
    int size = 0;
    const char* info = static_cast<const char*>(a->getChunk(DJStretcher::ContentInfo, size));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info, size_t(size)).find("16 bit, 1 channel, 44100 Hz, 2.0 sec (88200 frames)"),
              0u);

    // Another pad of the same instance finds the analyses on the shared sample.
    auto b = pad(*first);
    ASSERT_TRUE(load(*b, DJStretcher::FreshContent, loop));
    EXPECT_EQ(b->analysisRuns(), 0);

    // After a restart the file gives them back: nothing is analysed, nothing rewritten.
    a.reset();
    b.reset();
    first.reset();
    auto second = cache();
    auto c = pad(*second);
    ASSERT_TRUE(load(*c, DJStretcher::FreshContent, loop));
    EXPECT_EQ(c->analysisRuns(), 0);
    EXPECT_FLOAT_EQ(c->getParameterValue(DJStretcher::Tempo), tempo);
    EXPECT_EQ(cacheBytes(), written);

    // Another sample has a key of its own.
    auto d = pad(*second);
    ASSERT_TRUE(load(*d, DJStretcher::FreshContent, wav("other.wav", 1.0)));
    EXPECT_EQ(d->analysisRuns(), 2);
    EXPECT_EQ(cacheFiles().size(), 2);
}

TEST_F(PadLoad, DamagedCacheFilesAreIgnoredAndWrittenAnew)
{
    const std::string loop = wav("loop.wav", 1.0);
    {
        auto c = cache();
        auto p = pad(*c);
        ASSERT_TRUE(load(*p, DJStretcher::FreshContent, loop));
    }
    const QString file = metadata + "/" + cacheFiles().front();
    const QByteArray good = cacheBytes();
    expectWellFormed(good);
    auto patched = [&](int at, int32_t value) {
        QByteArray b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const int second = 16 + word(good, 12);
    struct Case
    {
        const char* why;
        QByteArray bytes;
    } const cases[] = {
        {"wrong magic", QByteArray("tmlz") + good.mid(4)},
        {"another version", patched(4, 2)},
        {"a zero header word", patched(8, 0)},
        {"a zero size", patched(12, 0)},
        {"a second record past the end", patched(second + 4, good.size())},
        {"a zero second header", patched(second, 0)},
        {"a negative size", patched(12, -8)},
        {"only the header", good.left(8)},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        auto contentCache = cache();
        auto p = pad(*contentCache);
        ASSERT_TRUE(load(*p, DJStretcher::FreshContent, loop));
        EXPECT_EQ(p->analysisRuns(), 2);
        EXPECT_EQ(cacheBytes(), good);
    }
}

TEST_F(PadLoad, LongSamplesAreRefusedShortOnesOnlyPlayOnceAndLoadsWaitForTheIdlePass)
{
    auto c = cache();
    auto p = pad(*c);
    const std::string loop = wav("loop.wav", 1.0);
    ASSERT_TRUE(load(*p, DJStretcher::FreshContent, loop));
    EXPECT_EQ(byteChunk(*p, DJStretcher::MayLoop), 1);
    EXPECT_EQ(p->getParameterValue(DJStretcher::LoopMode), 1.0f);

    // Until the maintenance pass took the sample up, the next load is refused.
    const std::string shot = wav("shot.wav", 0.25);
    EXPECT_FALSE(load(*p, DJStretcher::ContentPath, shot));
    EXPECT_EQ(loaded(*p), loop);
    p->forwardToObserver();

    // 0.25 s plays as a one-shot whatever the screen asks for.
    ASSERT_TRUE(load(*p, DJStretcher::FreshContent, shot));
    EXPECT_EQ(byteChunk(*p, DJStretcher::MayLoop), 0);
    EXPECT_EQ(p->getParameterValue(DJStretcher::LoopMode), 0.0f);
    p->setParameterValue(DJStretcher::LoopMode, 1.0f);
    EXPECT_EQ(p->getParameterValue(DJStretcher::LoopMode), 0.0f);
    p->forwardToObserver();

    // 46 s is more than a pad holds: refused, and the pad keeps what it had (at a low rate,
    // so the test file stays small).
    ASSERT_TRUE(load(*p, DJStretcher::ContentPath, loop));
    p->forwardToObserver();
    EXPECT_FALSE(load(*p, DJStretcher::FreshContent, wav("long.wav", 46.0, 8000)));
    EXPECT_EQ(loaded(*p), loop);
    EXPECT_EQ(byteChunk(*p, DJStretcher::HasSample), 1);
    EXPECT_EQ(byteChunk(*p, DJStretcher::MayLoop), 1);
    EXPECT_FALSE(p->missingContent());

    // An empty path unloads.
    p->forwardToObserver();
    EXPECT_TRUE(load(*p, DJStretcher::ContentPath, ""));
    EXPECT_EQ(byteChunk(*p, DJStretcher::HasSample), 0);
    int size = 7;
    EXPECT_EQ(p->getChunk(DJStretcher::ContentInfo, size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(loaded(*p).empty());
}
