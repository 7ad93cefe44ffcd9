// Scale files loaded into TuningScales' tables through the patch's content cache: a Scala
// scale and a tuning table fill a table, its comment and the loaded length; scales the unit
// cannot hold and files that are no scale change nothing.

#include "dsp/tests/PatchFixtures.h"

#include "dsp/units/midi/TuningScales.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace PatchTest;

namespace {

class ScaleFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        stream = std::make_unique<Stream>(44100.0f, 64);
        instance = std::make_unique<X7Instance>(nullptr, &stream->info);
        instance->setStreamInfo(&stream->info);
        const std::string doc = "<X7Patch><X7Part Type=\"TuningScales\" Name=\"T\"/></X7Patch>";
        patch = instance->loadPatch(doc.data(), int(doc.size()));
        ASSERT_TRUE(patch);
        instance->addPatch(patch);
        unit = unitNamed<TuningScales>(*patch, "T");
        ASSERT_TRUE(unit);
        ASSERT_TRUE(dir.isValid());
    }
    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = dir.path().toStdString() + "/" + name;
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        return path;
    }
    bool load(int tag, const std::string& path)
    {
        return unit->setChunk(uint32_t(tag), path.c_str(), int(path.size()) + 1);
    }
    std::string comment(int tag)
    {
        int size = 0;
        const char* text = static_cast<const char*>(unit->getChunk(uint32_t(tag), size));
        return text && size > 0 ? std::string(text, size_t(size - 1)) : std::string();
    }
    float loadedLength()
    {
        int size = 0;
        const void* data = unit->getChunk(12, size);
        float v = -1;
        if (data && size == 4)
            std::memcpy(&v, data, 4);
        return v;
    }

    QTemporaryDir dir;
    std::unique_ptr<Stream> stream;
    std::unique_ptr<X7Instance> instance;
    X7Patch* patch = nullptr;
    TuningScales* unit = nullptr;
};

} // namespace

TEST_F(ScaleFiles, ScalaScaleFillsTableCommentAndLoadedLength)
{
    // Three degrees: a just fifth (ratio), 100 cents, an octave.
    const std::string scl = file("fifth.scl", "! a scale\nPythagorean fifth\n 3\n!\n3/2\n100.0\n2/1\n");
    ASSERT_TRUE(load(11, scl));
    EXPECT_FLOAT_EQ(unit->amount(1, 0), 0.0f);
    EXPECT_NEAR(unit->amount(1, 1), 12.0 * std::log2(1.5) - 1.0, 1e-4);
    EXPECT_NEAR(unit->amount(1, 2), 1.0 - 2.0, 1e-5); // 100 cents on degree 2
    EXPECT_EQ(comment(8), "Pythagorean fifth");
    // The Length value for three degrees, as the Length row reads it.
    const wzParameterType* lengthType = unit->parameterInfo(0)->type;
    EXPECT_EQ(std::lround(lengthType->fromNormalized(loadedLength())), 3);
    // Table A is untouched: still C major.
    EXPECT_FLOAT_EQ(unit->amount(0, 1), -1.0f);
    EXPECT_EQ(comment(7), "");
}

TEST_F(ScaleFiles, TuningTableFillsTableA)
{
    // Twelve-tone equal temperament with key 1 raised by half a semitone; note 12 closes the
    // octave, so the table repeats every 12 keys.
    std::string text = "basefreq=8.175799\n";
    for (int n = 0; n <= 12; ++n)
        text += "note " + std::to_string(n) + "=" + std::to_string(n == 1 ? 150 : 100 * n) + "\n";
    ASSERT_TRUE(load(10, file("shifted.tun", text)));
    EXPECT_NEAR(unit->amount(0, 1), 0.5f, 1e-4);
    EXPECT_NEAR(unit->amount(0, 3), 0.0f, 1e-4); // the major-scale pull is gone
    EXPECT_NEAR(unit->amount(0, 10), 0.0f, 1e-4);
    EXPECT_EQ(std::lround(unit->parameterInfo(0)->type->fromNormalized(loadedLength())), 12);
}

TEST_F(ScaleFiles, ScalesTheUnitCannotHoldAndOtherFilesChangeNothing)
{
    const float before[3] = {unit->amount(0, 1), unit->amount(0, 3), unit->amount(1, 1)};
    const float length = loadedLength();
    struct Case
    {
        const char* name;
        std::string path;
        bool taken;
    } cases[] = {
        {"no degrees", file("empty.scl", "! nothing\nEmpty\n 0\n"), true},
        {"not a scale", file("notes.txt", std::string(100, 'x')), false},
        {"missing file", dir.path().toStdString() + "/missing.scl", false},
        {"empty path", std::string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(10, c.path), c.taken);
        EXPECT_EQ(unit->amount(0, 1), before[0]);
        EXPECT_EQ(unit->amount(0, 3), before[1]);
        EXPECT_EQ(unit->amount(1, 1), before[2]);
        EXPECT_EQ(loadedLength(), length);
        EXPECT_EQ(comment(7), "");
    }
    // A path sent without its terminator is read only as far as it was sent.
    const std::string scl = file("fifth.scl", "! a scale\nFifth\n 1\n3/2\n");
    std::vector<char> unterminated(scl.begin(), scl.end());
    EXPECT_TRUE(unit->setChunk(10, unterminated.data(), int(unterminated.size())));
    EXPECT_EQ(comment(7), "Fifth");
}
