#include "PatchFixtures.h"

#include "units/sequencers/MonoPianoRoll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace PatchTest;

namespace {

using Roll = MonoPianoRoll;

// A piano roll created by type name in a patch, edited through its chunks as the editor does.
class PianoRoll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerUnits();
        patch = std::make_unique<X7Patch>(nullptr, &stream.info);
        const std::string document = "<X7Patch><X7Part Type=\"MonoPianoRoll\" Name=\"Roll\"/></X7Patch>";
        ASSERT_TRUE(patch->setChunk(x7Tag("chnk"), document.data(), int(document.size())));
        patch->setStreamInfo(&stream.info);
        patch->commitPendingParts();
        roll = unitNamed<Roll>(*patch, "Roll");
        ASSERT_TRUE(roll);
    }
    void edit(int command, int index, int value, int flags = 0)
    {
        const int32_t m[4] = {command, index, value, flags};
        ASSERT_TRUE(roll->setChunk(78, m, sizeof m));
    }
    bool chunk(uint32_t id, float x) { return roll->setChunk(id, &x, 4); }
    const Roll::Phrase& phrase() const { return roll->phrase(roll->editPhrase()); }

    Stream stream{44100.0f, 256};
    std::unique_ptr<X7Patch> patch;
    Roll* roll = nullptr;
};

} // namespace

TEST_F(PianoRoll, LoopAndResetChunks)
{
    EXPECT_EQ(phrase().loopEnd, 8.0f);
    ASSERT_TRUE(chunk(88, 0.3f));
    EXPECT_EQ(phrase().loopEnd, 5.0f);
    ASSERT_TRUE(chunk(88, 1.0f));
    ASSERT_TRUE(chunk(89, 5.0f / 16.0f));
    EXPECT_EQ(phrase().loopStart, 5.0f);
    ASSERT_TRUE(chunk(88, 0.3f)); // not below loopStart + 1
    EXPECT_EQ(phrase().loopEnd, 6.0f);

    struct
    {
        float asked, phraseLength;
    } resets[] = {{10.6f, 12.0f}, {2.0f, 4.0f}, {40.0f, 16.0f}};
    for (const auto& r : resets) {
        ASSERT_TRUE(chunk(90, r.asked));
        for (int i = 0; i < Roll::NumPhrases; ++i) {
            const auto& p = roll->phrase(i);
            EXPECT_EQ(p.loopEnd, r.phraseLength) << r.asked;
            ASSERT_EQ(p.noteCount, 1);
            EXPECT_EQ(p.notes[0].pitch, 12);
            EXPECT_EQ(p.notes[0].length, roll->grid());
        }
    }
}

TEST_F(PianoRoll, AddingANoteKeepsThePhraseMonophonic)
{
    ASSERT_EQ(roll->grid(), 0.25f);
    edit(Roll::AddNote, 0, 60);
    edit(Roll::ResizeNote, 0, 8); // two beats long
    ASSERT_EQ(phrase().noteCount, 1);
    ASSERT_EQ(phrase().notes[0].length, 2.0f);
    // Over its second half: the older note now ends where the new one starts.
    edit(Roll::AddNote, 4, 64);
    ASSERT_EQ(phrase().noteCount, 2);
    EXPECT_EQ(phrase().notes[0].length, 1.0f);
    EXPECT_EQ(phrase().notes[1].start, 1.0f);
    EXPECT_EQ(phrase().notes[1].pitch, 64);

    // Less than one grid unit after a note's start: that note goes.
    edit(Roll::ResizeNote, 1, 8); // 1.0 .. 2.0
    edit(Roll::AddNote, 4, 67);
    ASSERT_EQ(phrase().noteCount, 2);
    EXPECT_EQ(phrase().notes[1].pitch, 67);

    const Roll::Phrase before = phrase();
    edit(Roll::DeleteNote, 1, 0);
    EXPECT_EQ(phrase().noteCount, 1);
    ASSERT_TRUE(roll->undoEditPhrase());
    EXPECT_EQ(std::memcmp(&phrase(), &before, sizeof before), 0);

    // Indexes at or above the note count change nothing.
    for (int c : {Roll::DeleteNote, Roll::ResizeNote, Roll::ToggleMute})
        edit(c, 2, 4);
    edit(Roll::DeleteNote, -1, 0);
    EXPECT_EQ(std::memcmp(&phrase(), &before, sizeof before), 0);
}

TEST_F(PianoRoll, PhraseChunksAreBounded)
{
    std::vector<uint8_t> image(12 + 36 * 3, 0);
    Roll::Phrase p{};
    p.noteCount = 3;
    p.loopEnd = 4.0f;
    for (int k = 0; k < 3; ++k)
        p.notes[k] = {k * 1.0f, 0.5f, 60 + k, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};
    std::memcpy(image.data(), &p, image.size());
    ASSERT_TRUE(roll->setChunk(28, image.data(), int(image.size())));
    EXPECT_EQ(roll->phrase(1).noteCount, 3);
    int size = 0;
    const void* out = roll->getChunk(28, size);
    ASSERT_EQ(size, int(image.size()));
    EXPECT_EQ(std::memcmp(out, image.data(), image.size()), 0);

    // A count beyond the notes carried, or beyond 64, is cut to what the payload holds.
    p.noteCount = 1000;
    std::memcpy(image.data(), &p, 4);
    ASSERT_TRUE(roll->setChunk(29, image.data(), int(image.size())));
    EXPECT_EQ(roll->phrase(2).noteCount, 3);
    std::vector<uint8_t> big(sizeof(Roll::Phrase) + 1, 0);
    EXPECT_FALSE(roll->setChunk(30, big.data(), int(big.size())));
    EXPECT_FALSE(roll->setChunk(30, big.data(), 11));

    const std::string name(126, 'n');
    EXPECT_FALSE(roll->setChunk(39, name.c_str(), int(name.size()) + 1));
    EXPECT_TRUE(roll->setChunk(39, "Bass", 5));
    EXPECT_STREQ(roll->phraseName(0), "Bass");
}
