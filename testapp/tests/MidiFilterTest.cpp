#include "QFFramework/MidiAndAudio/Midi/Juce/MidiFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace QF;
using Bytes = std::vector<uint8_t>;

Array<MidiMessage> Prefixes(const std::vector<Bytes>& list)
{
    Array<MidiMessage> out;
    for (const Bytes& p : list)
        out.Add(MidiMessage(p.data(), static_cast<uint32_t>(p.size())));
    return out;
}

bool Accepts(const LIMidiFilter& filter, const Bytes& message)
{
    return filter.Accept(message.data(), static_cast<uint32_t>(message.size()));
}

TEST(MidiMessage, InlineHeapAndHexText)
{
    MidiMessage note(0x90, 0x40, 0x7F);
    EXPECT_EQ(note.GetCount(), 3);
    EXPECT_FALSE(note.IsOnHeap());
    note.Add(0x01);
    EXPECT_TRUE(note.IsOnHeap());
    EXPECT_EQ(note.GetBytes()[3], 0x01);
    note.RemoveRange(3, 1);
    EXPECT_FALSE(note.IsOnHeap());
    EXPECT_TRUE(note.Equals(MidiMessage(String("90407F"))));

    EXPECT_EQ(MidiMessage(String("9040F")).GetCount(), 0) << "odd length";
    MidiMessage partial{String("90x03F")};
    ASSERT_EQ(partial.GetCount(), 3);
    EXPECT_EQ(partial.GetBytes()[0], 0x90);
    EXPECT_EQ(partial.GetBytes()[1], 0x00);
    EXPECT_EQ(partial.GetBytes()[2], 0x00);
}

TEST(MidiFilter, AcceptTable)
{
    struct Case
    {
        std::vector<Bytes> deny;
        std::vector<Bytes> allow;
        Bytes message;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{}, {}, {}, true},
        {{}, {}, {0x80, 0x40, 0x00}, true},
        {{{0xB0}}, {{0xB0, 0x10}}, {0xB0, 0x10, 0x7F}, false},
        {{}, {{0x90}}, {0x90, 0x40, 0x7F}, true},
        {{}, {{0x90}}, {0x80, 0x40, 0x00}, false},
        {{}, {{0x90}}, {0x90}, true},
        {{}, {{0xF0, 0x7E, 0x00, 0x06, 0x02}}, {0xF0, 0x7E}, false},
        {{}, {{0xF0, 0x7E, 0x00, 0x06, 0x02}}, {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0xF7}, true},
        {{{}}, {}, {0x90, 0x40, 0x7F}, false},
        {{{}}, {}, {}, false},
        {{{0xB0}}, {{}}, {0x90, 0x40, 0x7F}, true},
        {{{0xB0}}, {{}}, {0xB0, 0x01, 0x02}, false},
        {{}, {{0x90}, {0x90}}, {0x90, 0x01}, true},
        {{}, {{0x90}, {0x90}}, {0x80, 0x01}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto filter = LMidiFilterByDenyAllowPrefixLists::Create();
        filter->SetDenyPrefixes(Prefixes(cases[i].deny));
        filter->SetAllowPrefixes(Prefixes(cases[i].allow));
        EXPECT_EQ(Accepts(*filter, cases[i].message), cases[i].accepted) << "case " << i;
    }
}

TEST(MidiFilter, CopyIsUnaffectedByLaterChanges)
{
    auto filter = LMidiFilterByDenyAllowPrefixLists::Create();
    filter->SetAllowPrefixes(Prefixes({{0x90}}));
    RCPtr<LRefCountedObject> copyObject = filter->CreateCopy();
    auto* copy = dynamic_cast<LIMidiFilter*>(copyObject.Get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copyObject.Get(), static_cast<LRefCountedObject*>(filter.Get()));

    filter->SetAllowPrefixes(Prefixes({{0x80}}));
    filter->SetDenyPrefixes(Prefixes({{0x90}}));
    EXPECT_TRUE(Accepts(*copy, {0x90, 0x40, 0x7F}));
    EXPECT_FALSE(Accepts(*copy, {0x80, 0x40, 0x00}));
    EXPECT_FALSE(Accepts(*filter, {0x90, 0x40, 0x7F}));
}

} // namespace
