/*
 * Checks the patch format's XML layer from both ends: trees built by hand and written out, and
 * text parsed into trees, whole or damaged. The helper parse owns the tree it returns and write
 * turns the writer's character array into a string, so the tests compare plain values. Attributes
 * and child elements share one linked list per node, so firstChild and next reach both. The last
 * cases cover the number, boolean and string-buffer helpers.
 */
#include "dsp/patch/X7Xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Tree = std::unique_ptr<X7XmlNode>;

// Passes no end pointer, so parsing stops after the first element. The tree is null when the text
// holds no element.
Tree parse(const std::string& text)
{
    return Tree(x7ParseXmlText(text.data(), text.size(), nullptr));
}

std::string write(const X7XmlNode* root, const char* encoding = "UTF-8")
{
    std::size_t length = 0;
    std::unique_ptr<char[]> text(x7WriteXmlDocument(root, length, encoding));
    // A null result becomes "<null>" here, since a std::string must not be built from a null
    // pointer.
    return text ? std::string(text.get(), length) : std::string("<null>");
}

} // namespace

TEST(PatchXml, WriterProducesTheExactForm)
{
    X7XmlNode root("X7Patch", nullptr, false);
    X7XmlNode::add(&root, "Version", "1.0", X7XmlNode::Attribute | X7XmlNode::Append);
    X7XmlNode* part = X7XmlNode::add(&root, "X7Part", nullptr, X7XmlNode::Append);
    X7XmlNode::add(part, "Type", "Sampler", X7XmlNode::Attribute | X7XmlNode::Append);
    X7XmlNode::add(part, "Name", "Lead \"1\" & <2>", X7XmlNode::Attribute | X7XmlNode::Append);
    X7XmlNode* level = X7XmlNode::addChildf(part, "Level", 0, "%.1f", 0.5);
    X7XmlNode::add(&root, "Comment", "it's", X7XmlNode::Append);
    X7XmlNode::add(&root, "Empty", nullptr, X7XmlNode::Append);
    // A value-less attribute is written as an empty child element.
    X7XmlNode::add(&root, "Flag", nullptr, X7XmlNode::Attribute | X7XmlNode::Append);
    ASSERT_NE(level, nullptr);
    // addChildf without Append puts the element after the given node: part's next sibling.
    EXPECT_EQ(part->next, level);

    // Attributes go on their element's own line and child elements one tab deeper; an element with
    // neither text nor child elements closes itself.
    EXPECT_EQ(write(&root), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                            "<X7Patch Version=\"1.0\">\r\n"
                            "\t<X7Part Type=\"Sampler\" Name=\"Lead &quot;1&quot; &amp; &lt;2&gt;\"/>\r\n"
                            "\t<Level>0.5</Level>\r\n"
                            "\t<Comment>it&apos;s</Comment>\r\n"
                            "\t<Empty/>\r\n"
                            "\t<Flag/>\r\n"
                            "</X7Patch>\r\n");
    // With a null encoding the declaration leaves that attribute out: 21 characters plus CR LF
    // make the 23 compared.
    EXPECT_EQ(write(&root, nullptr).substr(0, 23), "<?xml version=\"1.0\"?>\r\n");
    X7XmlNode nameless(nullptr, nullptr, false);
    EXPECT_EQ(write(&nameless), "<null>");
}

TEST(PatchXml, ReadsWhatItWritesAndOddInput)
{
    // The > inside the comment must not end it, and c is an attribute with no value at all.
    const std::string text = "<?xml version=\"1.0\"?>\r\n<!-- a > comment -->"
                             "<Root a=\"x &quot;y&quot;\" b='1=2' c>\r\n\tText &amp; more\r\n\t"
                             "<Child>v&lt;</Child><Unknown>&nbsp;</Unknown></Root><Second/>";
    Tree root = parse(text);
    ASSERT_TRUE(root);
    EXPECT_STREQ(root->name, "Root");
    EXPECT_EQ(root->next, nullptr); // without an end pointer only the first element
    const X7XmlNode* a = root->firstChild;
    ASSERT_TRUE(a && a->isAttribute);
    EXPECT_STREQ(a->value, "x \"y\"");
    EXPECT_STREQ(a->next->value, "1=2"); // a quoted value keeps its "="
    EXPECT_TRUE(a->next->next->isAttribute);
    EXPECT_EQ(a->next->next->value, nullptr);
    EXPECT_STREQ(root->value, "Text & more\r\n\t"); // trailing break and indentation kept
    // The lookup finds "Child" from "child": with false as second argument, case does not matter.
    const X7XmlNode* child = root->child("child", false);
    ASSERT_TRUE(child);
    EXPECT_STREQ(child->value, "v<");
    EXPECT_STREQ(child->next->value, "&nbsp;"); // unknown entities stay

    // Round trip of a tree without mixed content (text beside child elements gains the
    // writer's line break on every pass, as the format has it): the text comes back whole.
    Tree plain = parse("<Root a=\"x &quot;y&quot;\" b='1=2'><Child>v&lt;</Child><E/></Root>");
    const std::string once = write(plain.get());
    Tree again = parse(once);
    // Equal text alone would also pass if the first parse had lost a value, so the attribute is
    // checked on its own afterwards.
    EXPECT_EQ(write(again.get()), once);
    EXPECT_STREQ(again->firstChild->value, "x \"y\"");

    // Given an end pointer, the parser goes on past the first element and links the next one as
    // its sibling.
    const char* end = nullptr;
    std::unique_ptr<X7XmlNode> both(x7ParseXmlText(text.data(), text.size(), &end));
    ASSERT_TRUE(both && both->next);
    EXPECT_STREQ(both->next->name, "Second");
}

TEST(PatchXml, BadInputYieldsWhatWasComplete)
{
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("no element here"));
    Tree open = parse("<A x=\"1\"><B>text");
    ASSERT_TRUE(open);
    EXPECT_STREQ(open->child("B", false)->value, "text");
    Tree unterminated = parse("<A x=\"unterminated");
    ASSERT_TRUE(unterminated);
    EXPECT_STREQ(unterminated->firstChild->value, "unterminated");

    // The reader never reads past the length it was given.
    const char buffer[] = {'<', 'A', '>', 'h', 'i', '<', '/', 'A', '>', 'X', 'X'};
    // Five bytes cover <A>hi. The array has no terminating zero, so the length is the reader's
    // only limit.
    std::unique_ptr<X7XmlNode> bounded(x7ParseXmlText(buffer, 5, nullptr));
    ASSERT_TRUE(bounded);
    EXPECT_STREQ(bounded->value, "hi");

    // Very deep nesting stops at the bound with the partial tree.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<n>";
    Tree nested = parse(deep);
    int depth = 0;
    // Each level holds a single child, so following firstChild counts every level, the root
    // included.
    for (const X7XmlNode* n = nested.get(); n; n = n->firstChild)
        ++depth;
    EXPECT_EQ(depth, X7XmlMaxDepth);
}

TEST(PatchXml, DocumentEntryAndPartNames)
{
    EXPECT_TRUE(Tree(x7ParseDocument(" \n\t\r<a/>", 8)));
    EXPECT_FALSE(Tree(x7ParseDocument("x<a/>", 5)));
    EXPECT_FALSE(Tree(x7ParseDocument(" \n", 2)));

    // Element and attribute names match in any case here: x7part and name are both recognised.
    Tree part = parse("<x7part Type=\"Sampler\" name=\"Lead\"><Level>1</Level></x7part>");
    const char* name = nullptr;
    EXPECT_STREQ(x7PartTypeAndName(part.get(), &name), "Sampler");
    EXPECT_STREQ(name, "Lead");
    Tree other = parse("<X7Assign Type=\"x\"/>");
    EXPECT_EQ(x7PartTypeAndName(other.get(), &name), nullptr);
    // A missing Type returns null, yet the name is still filled in, so a null result does not mean
    // name was left alone.
    Tree noType = parse("<X7Part Name=\"n\"/>");
    EXPECT_EQ(x7PartTypeAndName(noType.get(), &name), nullptr);
    EXPECT_STREQ(name, "n");
}

TEST(PatchXml, NumbersAndBooleans)
{
    // Comma and point both work as decimal separator, and text after the number is ignored: "+3x"
    // reads as 3.
    struct Case
    {
        const char* text;
        float expected;
    } numbers[] = {{"1,5", 1.5f}, {"1.5", 1.5f},  {".5e1", 5.0f},  {" -2", -2.0f},
                   {"+3x", 3.0f}, {",25", 0.25f}, {"1e-2", 0.01f}, {"7.", 7.0f}};
    for (const Case& c : numbers) {
        float v = -99.0f;
        EXPECT_TRUE(x7ParseNumber(c.text, v)) << c.text;
        EXPECT_FLOAT_EQ(v, c.expected) << c.text;
    }
    // None of these has a digit before an exponent or other text, so there is no number to read.
    for (const char* junk : {"", "abc", ".", "-", "e5"}) {
        float v = 0.75f;
        EXPECT_FALSE(x7ParseNumber(junk, v)) << junk;
        EXPECT_EQ(v, 0.75f) << junk; // the caller's default stays
    }
    for (const char* yes : {"1", "True", "true", "On", "oN", "ONE"})
        EXPECT_TRUE(x7TextIsTrue(yes)) << yes;
    for (const char* no : {"0", "yes", "off", "", "o"})
        EXPECT_FALSE(x7TextIsTrue(no)) << no;
    EXPECT_FALSE(x7TextIsTrue(static_cast<const char*>(nullptr)));
}

TEST(PatchXml, StringBufferGrowsAndStaysTerminated)
{
    X7StringBuffer buffer(4);
    // Three characters and then the first three of "defgh" make six, more than the 4 given at
    // construction.
    buffer.append("abc");
    buffer.append("defgh", 3);
    EXPECT_EQ(buffer.length(), 6);
    EXPECT_STREQ(buffer.data(), "abcdef");
    // The caller owns the taken array and frees it with delete[]; the buffer is left with length
    // 0.
    std::unique_ptr<char[]> taken(buffer.take());
    EXPECT_STREQ(taken.get(), "abcdef");
    EXPECT_EQ(buffer.length(), 0);
}
