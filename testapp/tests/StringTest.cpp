/*
 * Checks the string classes through their public calls: editing, buffer sharing between copies,
 * number formatting, binary text and Unicode conversion. Two helpers turn results into standard
 * strings, so a failed comparison prints readable text, and every test builds its own strings. The
 * buffer test depends on its order, because it follows one handed-out pointer through a refused
 * second request, a copy and the release. An AssertionRecorder is created ahead of the calls that
 * are expected to raise an assertion.
 */
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QF::String;
using QF::WString;

// Copies up to the first zero character, so text behind an embedded zero takes no part in a
// comparison.
std::string S(const String& s)
{
    return s.GetCString();
}

std::vector<std::string> SplitAll(const char* text)
{
    QF::StringArrayT parts;
    String(text).Split(parts, ",");
    std::vector<std::string> out;
    for (int32_t i = 0; i < parts.GetCount(); ++i)
        out.push_back(S(parts[i]));
    return out;
}

TEST(String, EditingEdgeCases)
{
    const String abcdef("abcdef");
    // A negative start counts from the end: -2 in a length of 6 begins at 4 and gives "ef". With
    // -8 the range begins at -2 and covers -2 to 0, of which just position 0 exists, hence "a". A
    // count of -1 runs to the end, and a start equal to the length gives empty text.
    struct Sub
    {
        int32_t start, count;
        const char* expected;
    } subs[] = {{-2, 5, "ef"}, {-8, 3, "a"}, {2, -1, "cdef"}, {6, 1, ""}, {0, 0, ""}};
    for (const Sub& c : subs)
        EXPECT_EQ(S(abcdef.SubString(c.start, c.count)), c.expected) << c.start << "," << c.count;

    // Empty parts at the front and in the middle are kept, but a separator at the very end adds no
    // last empty part. Empty text still gives one empty part, not zero parts.
    EXPECT_EQ(SplitAll("a,,b,"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitAll(",a"), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(SplitAll(""), (std::vector<std::string>{""}));
    EXPECT_EQ(SplitAll("abc"), (std::vector<std::string>{"abc"}));

    EXPECT_EQ(S(String(" \tx \r\n").Trim()), "x");
    EXPECT_TRUE(String("   ").Trim().IsEmpty());
    // The argument is a set of characters, not a suffix: taking ".;" off once as a suffix would
    // leave "a.".
    EXPECT_EQ(S(String("a..;").TrimRight(".;")), "a");
    // With false the case is ignored. With true the character codes decide, and 'A' (0x41) sorts
    // before 'a' (0x61).
    EXPECT_EQ(String("ABC").Compare(String("abc"), false), 0);
    EXPECT_LT(String("ABC").Compare(String("abc"), true), 0);
    EXPECT_EQ(String("hello").Find(String("ll")), 2);
    EXPECT_EQ(String("hello").Find(String("x")), -1);

    qm25ta::AssertionRecorder assertions;
    String text("ace");
    EXPECT_EQ(text.Insert(1, String("b")), QF::QF_S_OK);
    // The count limits how much of the source goes in: "abce" takes just the "d" of "dxx" at
    // position 3.
    EXPECT_EQ(text.Insert(3, "dxx", 1), QF::QF_S_OK);
    EXPECT_EQ(S(text), "abcde");
    // Position 9 lies past the length of 5, so the call is refused and the text must stay as it
    // was.
    EXPECT_EQ(text.Insert(9, String("z")), QF::QF_E_INVALIDARG);
    EXPECT_EQ(S(text), "abcde");
    // Source and target are the same string here, so the old characters must still be readable
    // while the text grows.
    text.Append(text);
    EXPECT_EQ(S(text), "abcdeabcde");
    EXPECT_EQ(S(String("a") + String("b")), "ab");
}

TEST(String, CopiesShareUntilAWritablePointerIsTaken)
{
    String original("shared");
    String copy(original);
    EXPECT_TRUE(copy.SharesBufferWith(original));
    // Taking a writable pointer gives the copy a block of its own. Without that, the write below
    // would show up in the original too.
    char* writable = copy.GetBuffer(0);
    ASSERT_NE(writable, nullptr);
    writable[0] = 'S';
    EXPECT_EQ(S(original), "shared");
    EXPECT_FALSE(copy.SharesBufferWith(original));

    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(copy.GetBuffer(0), nullptr) << "one writable pointer per string";
    EXPECT_TRUE(assertions.Has("StringT.cpp", 742));

    String third(copy); // copying an unshareable block copies the characters
    EXPECT_FALSE(third.SharesBufferWith(copy));
    // The first release ends the hand-out and returns 0; the second finds no pointer handed out
    // and returns 1. What was written through the pointer stays in the string.
    EXPECT_EQ(copy.ReleaseBuffer(), 0);
    EXPECT_EQ(S(copy), "Shared");
    EXPECT_EQ(copy.ReleaseBuffer(), 1);

    String cleared("xyz");
    // Writing a terminator at index 0 makes the text empty behind the string's back. The release
    // has to notice the new length, after which the string uses the common empty buffer again.
    cleared.GetBuffer(0)[0] = 0;
    cleared.ReleaseBuffer();
    EXPECT_TRUE(cleared.SharesBufferWith(String::GetEmptyString()));
    EXPECT_TRUE(QF::gEmptyString == "");
    EXPECT_EQ(QF::gEmptyString.GetLength(), 0);
    EXPECT_TRUE(QF::gEmptyString.SharesBufferWith(cleared)) << "the process-wide empty string shares that buffer";
    EXPECT_EQ(QF::gEmptyWideString.GetLength(), 0);
    EXPECT_EQ(QF::gEmptyWideString.GetCString()[0], 0);

    String inPlace("0123456789a");
    char* block = inPlace.GetBuffer(0);
    // The new text is shorter than the block, so it fits, and the pointer taken before stays the
    // string's own.
    inPlace.Assign("xy");
    EXPECT_EQ(inPlace.GetCString(), block) << "assignment writes into the handed-out block";
    EXPECT_EQ(S(inPlace), "xy");
    inPlace.ReleaseBuffer();
}

TEST(String, NumberConversionsAndFormatting)
{
    // For the integer conversions the second argument sets how many digits stand behind the point:
    // 1234 with 2 gives 12.34, and 7 with 3 is padded to .007 with no zero in front. For the
    // floating ones the first argument is the number of decimals, and -1 gives six.
    struct Case
    {
        String text;
        const char* expected;
    } cases[] = {
        {String::FromUInt(7, 3), ".007"},
        {String::FromInt(-5, 1), "-.5"},
        {String::FromUInt(42, 0), "42"},
        {String::FromUInt(1234, 2), "12.34"},
        {String::FromFloat(-1, 0.5f), "0.500000"},
        {String::FromDouble(2, 1.25), "1.25"},
        {String::FromInt64(-9000000000LL, 0), "-9000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(c.text), c.expected);

    // Formatted text that is too long is cut to 16383 characters instead of failing.
    const std::string longText(20000, 'x');
    EXPECT_EQ(String::FormatString("%s", longText.c_str()).GetLength(), 16383);
    String formatted;
    formatted.Format("%d-%s", 4, "b");
    EXPECT_EQ(S(formatted), "4-b");
    EXPECT_THROW(WString::FormatString("%d", 1), std::domain_error);
}

TEST(String, BinaryText)
{
    // Mode 1 is Base64: 4D 61 splits into 010011, 010110 and 0001 filled up with 00, that is 19,
    // 22 and 4, or "TWE", plus one "=" for the absent third byte. Mode 0 writes two upper-case hex
    // digits per byte, and an unknown mode gives empty text.
    const unsigned char ma[] = {0x4D, 0x61};
    const unsigned char f[] = {0x0F};
    EXPECT_EQ(S(String::EncodeBinaryData(1, ma, 2)), "TWE=");
    EXPECT_EQ(S(String::EncodeBinaryData(0, f, 1)), "0F");
    EXPECT_EQ(S(String::EncodeBinaryData(7, f, 1)), "");

    // A failed decode still hands back a block of the full size, in which the bytes from the fault
    // on are zero: "ab0g" gives AB 00. Padding shortens the block, so "TWE=" gives two bytes and
    // "TWFu" three.
    struct Case
    {
        int mode;
        const char* text;
        QF::QFRESULT result;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {0, "0f", QF::QF_S_OK, {0x0F}},           {0, "0g", QF::QF_E_FAIL, {0x00}},
        {0, "ab0g", QF::QF_E_FAIL, {0xAB, 0x00}}, // decoded bytes stay
        {1, "TWE=", QF::QF_S_OK, {0x4D, 0x61}},   {1, "TWFu", QF::QF_S_OK, {0x4D, 0x61, 0x6E}},
    };
    for (const Case& c : cases) {
        QF::RCPtr<QF::LIBuffer> block;
        testing::internal::CaptureStderr();
        EXPECT_EQ(String(c.text).DecodeBinaryData(c.mode, block, 0), c.result) << c.text;
        // The capture ends before the fatal check below can leave the test, since a capture left
        // open would clash with the next one.
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(block) << c.text;
        const auto* data = static_cast<const unsigned char*>(block->GetData());
        EXPECT_EQ(std::vector<unsigned char>(data, data + block->GetSize()), c.bytes) << c.text;
        EXPECT_EQ(err.find("Invalid String passed to StringT::DecodeBinaryData") != std::string::npos,
                  c.result == QF::QF_E_FAIL)
            << c.text;
    }
    QF::RCPtr<QF::LIBuffer> none;
    EXPECT_EQ(String("abc").DecodeBinaryData(0, none, 0), QF::QF_E_FAIL) << "odd length";
    EXPECT_EQ(String("TWE").DecodeBinaryData(1, none, 0), QF::QF_E_FAIL) << "not a multiple of 4";
    // "00" is well-formed hex, so it is the unknown mode that is refused, and with a different
    // code than bad text gets.
    EXPECT_EQ(String("00").DecodeBinaryData(3, none, 0), QF::QF_E_INVALIDARG);
}

TEST(String, UnicodeConversionsAreLenient)
{
    // A high surrogate without its partner is encoded like an ordinary character: D800 becomes the
    // three bytes ED A0 80, which strict UTF-8 forbids. The length -1 means that the source runs
    // to its terminating zero.
    const unsigned short loneHigh[] = {0xD800, 'A', 0};
    String narrow;
    EXPECT_EQ(narrow.FromWide(loneHigh, -1), QF::QF_S_OK);
    // The literal is split because "A" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(S(narrow), "\xED\xA0\x80"
                         "A");

    // The two halves join to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes in
    // UTF-8.
    const unsigned short pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(S(String(WString(pair))), "\xF0\x9F\x98\x80");
    WString wide(String("h\xC3\xA9"));
    EXPECT_EQ(wide.GetLength(), 2);
    EXPECT_EQ(wide.GetCString()[1], 0xE9);

    WString cut;
    EXPECT_EQ(cut.FromNarrow("ab\xC3", -1), QF::QF_E_FAIL) << "source ends inside a sequence";
    EXPECT_EQ(cut.GetLength(), 2) << "what was converted before the fault stays";
    EXPECT_EQ(S(String("abc").Reverse()), "cba");
    String token("  one two");
    // The call changes the token string itself: leading separators are skipped, the first word
    // stays in it, and the remainder is returned.
    String rest = token.ExtractToken(" ");
    EXPECT_EQ(S(token), "one");
    EXPECT_EQ(S(rest), "two");
}

} // namespace
