/*
 * Loads patch documents from text through an X7Instance and checks what comes of them: parts and
 * their values, names, debug lines and the debug mask. A test unit from the fixtures receives the
 * values and data, and DebugCapture collects the messages, so it has to exist before the load it
 * watches. The last test sends further documents to a loaded patch through setChunk. The debug
 * mask is process-wide, which is why it is cleared around every test.
 */
#include "dsp/tests/PatchFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace PatchTest;

namespace {

// Gives each test its own instance. The loaded patch is a local of the test body, so it is
// released before the instance member is destroyed.
class PatchDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        x7SetDebugMask(0);
    }
    void TearDown() override { x7SetDebugMask(0); }

    X7Patch* load(const std::string& text)
    {
        // The length is passed along with the text; the caller owns the returned patch and gives
        // it back through Released.
        return instance.loadPatch(text.data(), static_cast<int>(text.size()));
    }

    X7Instance instance;
};

} // namespace

TEST_F(PatchDocument, LoadsWhatIsValidAndRefusesTheRest)
{
    struct Case
    {
        const char* text;
        bool loads;
    } cases[] = {
        {"\n  \t<?xml version=\"1.0\"?><X7Patch><Level>0.3</Level></X7Patch>", true},
        {"<x7patch/>", true},
        {"x<X7Patch/>", false},
        {"<X7PatchX/>", false},
        {"<Other><X7Patch/></Other>", false},
        {"", false},
        {" \r\n", false},
    };
    // Leading white space and an XML declaration are skipped and the root name matches in any
    // case, but it must match whole and be the root: "X7PatchX" and a nested X7Patch are refused.
    for (const Case& c : cases) {
        std::unique_ptr<X7Patch, Released> patch(load(c.text));
        EXPECT_EQ(patch != nullptr, c.loads) << c.text;
        // The previous patch is released at the end of each round, so after a refused text the
        // instance must report null and not a stale pointer.
        EXPECT_EQ(instance.currentPatch(), patch.get()) << c.text;
    }
    EXPECT_EQ(instance.loadPatch(nullptr, 10), nullptr);
}

TEST_F(PatchDocument, PartsAttributesAndSourceNames)
{
    DebugCapture capture;
    // Messages about created parts and ignored items belong to the Loading level, so its bit is
    // set before the load.
    x7SetDebugMask(X7DebugLevel::Loading);
    std::unique_ptr<X7Patch, Released> patch(
        load("<X7Patch id=\"Kit\">"
             "<X7Part id=\"first\" Type=\"TestRecorder\" Name=\"A\" Mute=\"On\" Color=\"red\">"
             "<Amount>1,5</Amount><Blob>0A1B</Blob><Words>hello</Words></X7Part>"
             "<X7Part Type=\"NoSuchUnit\" Name=\"Mid\"><Amount>1</Amount></X7Part>"
             "<X7Part Type=\"TestRecorder\" Name=\"B\" Mute=\"True\" "
             "Solo=\"yes\"><Amount>.5e1</Amount><Blob>A</Blob></X7Part>"
             "<X7Part Type=\"TestRecorder\" Name=\"C\" Mute=\"yes\" Solo=\"0\"><Amount>none</Amount></X7Part>"
             "<X7Part Name=\"NoType\"/>"
             "<KnobName3>3</KnobName3><KnobName2>22</KnobName2><KnobName7>x</KnobName7>"
             "<CCName7>Volume</CCName7><CCName132>x</CCName132><KeyName32>Last</KeyName32>"
             "<Level>0.25</Level><Bogus>1</Bogus><Comment>notes</Comment>"
             "</X7Patch>"));
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->name(), "Kit");
    // Two of five parts fail: the table keeps its five slots and ends in terminators.
    EXPECT_EQ(patch->partCount(), 3);
    // Five X7Part elements give five slots and one terminator, 6 in all. The three created parts
    // close up to slots 0 to 2.
    ASSERT_EQ(patch->newestTable()->size, 6);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(patch->newestTable()->elements[i].record, nullptr) << i;
    EXPECT_TRUE(capture.contains("[X7]   failed to create NoSuchUnit \"Mid\""));
    // The type is missing, so its place in the message is empty and two spaces meet.
    EXPECT_TRUE(capture.contains("[X7]   failed to create  \"NoType\""));
    EXPECT_TRUE(capture.contains("[X7]  "));
    EXPECT_TRUE(capture.contains("[X7]   created TestRecorder \"A\""));
    EXPECT_TRUE(capture.contains("[X7]   ignored attribute: Color = red"));
    EXPECT_TRUE(capture.contains("[X7]   ignored: Bogus = 1"));

    const X7PartRecord* a = partNamed(*patch, "A");
    const X7PartRecord* b = partNamed(*patch, "B");
    const X7PartRecord* c = partNamed(*patch, "C");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->unit->name(), "first"); // id before Type still names the unit
    // "On" and "True" switch a flag on; "yes" does not, for Mute or for Solo, and neither does
    // "0".
    EXPECT_TRUE(a->muted);
    EXPECT_TRUE(b->muted);
    EXPECT_FALSE(b->soloed);
    EXPECT_FALSE(c->muted);
    // Number texts: "1,5" and ".5e1" reach the slot as read; the unit's value is clamped.
    EXPECT_FLOAT_EQ(patch->getPartParameter(0, 0), 1.5f);
    // 1.5 lies above the top of the 0 to 1 range, so the unit holds 1.0.
    EXPECT_EQ(a->unit->getParameterValue(0), 1.0f);
    EXPECT_FLOAT_EQ(patch->getPartParameter(1, 0), 5.0f);
    EXPECT_FLOAT_EQ(patch->getPartParameter(2, 0), 0.25f); // no digits: the default
    auto* recorderA = static_cast<Recorder*>(a->unit);
    auto* recorderB = static_cast<Recorder*>(b->unit);
    // Data parameters: hexadecimal pairs, text with its terminator, a one-character value
    // passes no data.
    EXPECT_EQ(recorderA->blobCalls, 2);
    EXPECT_EQ(std::string(recorderA->blob.begin(), recorderA->blob.end()), std::string("hello\0", 6));
    EXPECT_EQ(recorderB->blobCalls, 1);
    EXPECT_TRUE(recorderB->blob.empty());

    // The text of knob 3 equals its own number and reads back as empty, while "22" for knob 2 is
    // kept.
    EXPECT_EQ(patch->knobName(3), "");
    EXPECT_EQ(patch->knobName(2), "22");
    EXPECT_EQ(patch->ccName(7), "Volume");
    EXPECT_EQ(patch->keyName(32), "Last");
    EXPECT_FLOAT_EQ(patch->getParameterValue(X7Patch::Level), 0.25f);
    int size = 0;
    const void* comment = patch->getChunk(105, size);
    EXPECT_STREQ(static_cast<const char*>(comment), "notes");
    EXPECT_EQ(size, 6); // with its terminator
}

TEST_F(PatchDocument, HexDataIsDecodedByPairs)
{
    // Blob stands alone here because Words would overwrite the recorder's last data.
    std::unique_ptr<X7Patch, Released> patch(
        load("<X7Patch><X7Part Type=\"TestRecorder\" Name=\"A\"><Blob>0A1Bf</Blob></X7Part></X7Patch>"));
    auto* recorder = unitNamed<Recorder>(*patch, "A");
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->blob, (std::vector<uint8_t>{0x0A, 0x1B})); // the odd last digit is dropped
}

TEST_F(PatchDocument, DebugMaskFromTheDocument)
{
    struct Case
    {
        const char* system;
        uint32_t mask;
    } cases[] = {{"<X7System Debug=\"5\"/>", 5},
                 {"<X7System><Debug>abc</Debug></X7System>", 0xFFFF},
                 {"<X7System Debug=\"\"/>", 0xFFFF},
                 {"<X7System><Debug/></X7System>", 0}};
    for (const Case& c : cases) {
        // 123 differs from each expected mask, so a document that fails to set the mask is
        // noticed.
        x7SetDebugMask(123);
        DebugCapture capture;
        std::unique_ptr<X7Patch, Released> patch(load(std::string("<X7Patch>") + c.system + "</X7Patch>"));
        // The value may be an attribute or a child element. Text without a number and an empty
        // attribute both give 0xFFFF, whereas an empty element gives 0.
        EXPECT_EQ(x7DebugMask(), c.mask) << c.system;
        // The line is expected for a mask of 0 as well, and prints the level in decimal: 0xFFFF
        // appears as 65535.
        EXPECT_TRUE(
            capture.contains("[X7]   Enabled X7 debug text output (level " + std::to_string(c.mask) + ")"))
            << c.system;
    }
}

TEST_F(PatchDocument, SecondFullLoadIsRefusedAndParameterLoadsKeepRouting)
{
    std::unique_ptr<X7Patch, Released> patch(
        load("<X7Patch><X7Part Type=\"TestRecorder\" Name=\"A\"/><Octave>0.75</Octave></X7Patch>"));
    ASSERT_TRUE(patch);
    DebugCapture capture;
    const std::string again = "<X7Patch><X7Part Type=\"TestRecorder\" Name=\"B\"/></X7Patch>";
    EXPECT_FALSE(patch->setChunk(x7Tag("chnk"), again.data(), static_cast<int>(again.size())));
    // This message arrives although SetUp left the mask at 0, so it does not depend on a debug
    // level.
    EXPECT_TRUE(capture.contains("[X7] X7Patch::setState should not be called if parts already exist!"));
    EXPECT_EQ(patch->partCount(), 1);

    const std::string parameters = "<X7Patch><Level>0.2</Level><LevelTrim>0.3</LevelTrim></X7Patch>";
    // Read beforehand because a 'para' load leaves Level where it was, although the text asks for
    // 0.2.
    const float level = patch->getParameterValue(X7Patch::Level);
    EXPECT_TRUE(patch->setChunk(x7Tag("para"), parameters.data(), static_cast<int>(parameters.size())));
    EXPECT_EQ(patch->getParameterValue(X7Patch::Level), level);
    EXPECT_FLOAT_EQ(patch->getParameterValue(X7Patch::LevelTrim), 0.3f);
    // Octave was loaded as 0.75 and is missing from the second text; a 'para' load resets such a
    // parameter instead of keeping it.
    EXPECT_FLOAT_EQ(patch->getParameterValue(X7Patch::Octave), 0.5f); // back to its default
    EXPECT_EQ(patch->partCount(), 1);
}
