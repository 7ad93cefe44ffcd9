/*
 * Checks how assignment scripts are read into records, where a failed parse reports its position,
 * and how records are written back as text. Most tests use a fresh Serializer for each script, so
 * no document carries over; the nesting test keeps one on purpose, to see that a failed parse
 * leaves the earlier document in place. Expected values are exact down to trailing blanks, because
 * expressions are stored as raw text. The last part of the writer test parses, writes and parses
 * again, then compares the two records.
 */
#include "assignments/QmlWriter.h"
#include "assignments/Serializer.h"

#include <gtest/gtest.h>

using veyAssignments::QmlWriter;
using veyAssignments::Serializer;

namespace {

// Runs both passes as the driver does; returns false and the rest of the input on failure.
bool parseText(const std::string& text, Serializer::Component& out, std::string& rest)
{
    Serializer serializer;
    if (!serializer.parse(text, rest))
        return false;
    // Copied because the document ends with the local serializer. On failure `out` keeps what it
    // held.
    out = serializer.document();
    return true;
}

Serializer::Component parseOk(const std::string& text)
{
    Serializer::Component c;
    std::string rest;
    // A function that returns a value cannot use ASSERT, so a failed parse goes on with an empty
    // record. Callers therefore check the size first or use at(), which throws instead of reading
    // past the end.
    EXPECT_TRUE(parseText(text, c, rest)) << text << " failed at: " << rest;
    return c;
}

// Has neither name nor type, just like a parsed list item, so the two can be compared as whole
// records.
Serializer::Property item(const std::string& value)
{
    Serializer::Property p;
    p.value = value;
    p.kind = Serializer::ExpressionValue;
    return p;
}

} // namespace

TEST(AssignmentGrammar, ImportsAndEmptyRoots)
{
    // An import is kept as the text after the keyword, with its quotes and inner blanks, so it can
    // be written back unchanged.
    const auto c = parseOk("import QtQuick 2.0\nimport \"Scripts.js\"\nItem {\n}");
    EXPECT_EQ(c.imports, (std::vector<std::string>{"QtQuick 2.0", "\"Scripts.js\""}));
    EXPECT_EQ(c.name, "Item");
    EXPECT_TRUE(c.properties.empty());
    EXPECT_EQ(parseOk("import QtQuick\t 2.12\nItem{}").imports.at(0), "QtQuick\t 2.12");
    EXPECT_EQ(parseOk("Item{}").name, "Item");
    // Text after the root object is ignored.
    EXPECT_EQ(parseOk("Item {}\nRectangle { x: 1 }").properties.size(), 0u);
}

TEST(AssignmentGrammar, FailuresReportTheRestOfTheInput)
{
    struct Case
    {
        const char* text;
        // Ends in a newline that the case text lacks, because one is added before the first pass.
        const char* rest; // the input from the failure position on
    };
    // The position shows what was expected. "functionality" is read as the keyword "function" and
    // the name "ality", so the failure is at the ":" where "(" should be. A root type needs a
    // capital followed by a letter, so "A", "item" and "A2" fail at their first character. An
    // unclosed "(" swallows everything up to the end and leaves no rest, whereas a list stops at
    // the "}" that cannot continue it.
    const Case cases[] = {
        {"import QtQuick 2\nItem {}", "2\nItem {}\n"},
        {"A {}", "A {}\n"},
        {"item {}", "item {}\n"},
        {"A2 {}", "A2 {}\n"},
        {"", ""},
        {"Item { functionality: 1 }", ": 1 }\n"},
        {"Item { signal foo }", "foo }\n"},
        {"Item {\n width\n}", "}\n"},
        {"Item { x: [1, 2 }", "}\n"},
        {"Item { x: (1 + 2 }", ""},
        {"Item { x: 1", ""},
        {"Item { Behavior on x }", "}\n"},
        {"Item { function () {} }", "() {} }\n"},
        {"import \"a.js\" as A\nItem {}", "as A\nItem {}\n"},
    };
    for (const Case& c : cases) {
        Serializer::Component out;
        std::string rest;
        EXPECT_FALSE(parseText(c.text, out, rest)) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

TEST(AssignmentGrammar, PropertiesAndValues)
{
    const auto c = parseOk("Item {\n"
                           "width: 100;\n"
                           "x: 5 }");
    ASSERT_EQ(c.properties.size(), 2u);
    EXPECT_EQ(c.properties[0].name, "width");
    EXPECT_EQ(c.properties[0].value, "100");
    EXPECT_EQ(c.properties[0].kind, Serializer::ExpressionValue);
    EXPECT_FALSE(c.properties[0].isDeclaration);
    // The closing brace ends this value, and the blank before it still belongs to the raw text.
    EXPECT_EQ(c.properties[1].value, "5 ");

    // Only the line feed ends a value; the carriage return before it stays in the text.
    EXPECT_EQ(parseOk("Item {\r\nx: 5\r\n}").properties.at(0).value, "5\r");
    const auto two = parseOk("Item { x: 5 ; y: 6\n}");
    ASSERT_EQ(two.properties.size(), 2u);
    EXPECT_EQ(two.properties[0].value, "5 ");
    EXPECT_EQ(two.properties[1].value, "6");

    const auto decl = parseOk("Item { readonly property int count: 4\nproperty var list\n}");
    ASSERT_EQ(decl.properties.size(), 2u);
    EXPECT_EQ(decl.properties[0].type, "int");
    EXPECT_EQ(decl.properties[0].name, "count");
    EXPECT_EQ(decl.properties[0].value, "4");
    EXPECT_TRUE(decl.properties[0].isReadonly);
    EXPECT_TRUE(decl.properties[0].isDeclaration);
    // NoValue tells a declaration without a value from one whose expression text happens to be
    // empty.
    EXPECT_EQ(decl.properties[1].kind, Serializer::NoValue);
    EXPECT_TRUE(decl.properties[1].value.empty());

    // An empty line after ":" takes the value from the next line; brackets span lines.
    const auto lines = parseOk("Item { a:\n\n  7\nb: f(1,\n 2)\n}");
    EXPECT_EQ(lines.properties.at(0).value, "7");
    // The line break lies inside the parentheses and so does not end the value.
    EXPECT_EQ(lines.properties.at(1).value, "f(1,\n 2)");
}

TEST(AssignmentGrammar, ArraysObjectsBlocksFunctionsBehaviors)
{
    const auto c = parseOk("Item {\n"
                           "model: [1, Item {}, x]\n"
                           "other: [1 ]\n"
                           "empty: []\n"
                           "trailing: [1, 2,]\n"
                           "nested: [1, 2, [3]]\n"
                           "onClicked: { if (a) { b() } }\n"
                           "delegate: ListModel { }\n"
                           "function f( a , b ) { return a; }\n"
                           "Behavior on opacity { NumberAnimation {} }\n"
                           "Rectangle { color: \"red\" }\n"
                           "}");
    // The function, the behavior and the bare Rectangle go into lists of their own and are not
    // counted here.
    ASSERT_EQ(c.properties.size(), 7u);
    const auto& model = c.properties[0];
    EXPECT_EQ(model.kind, Serializer::ArrayValue);
    ASSERT_EQ(model.arrayValue.items.size(), 3u);
    EXPECT_EQ(model.arrayValue.items[0], item("1"));
    EXPECT_EQ(model.arrayValue.items[1].kind, Serializer::ComponentValue);
    EXPECT_EQ(model.arrayValue.items[1].objectValue.name, "Item");
    EXPECT_EQ(model.arrayValue.items[2], item("x"));
    EXPECT_EQ(c.properties[1].arrayValue.items.at(0).value, "1 ");
    EXPECT_TRUE(c.properties[2].arrayValue.items.empty());
    EXPECT_EQ(c.properties[2].kind, Serializer::ArrayValue);
    // A trailing comma adds no empty item.
    EXPECT_EQ(c.properties[3].arrayValue.items.size(), 2u);
    EXPECT_EQ(c.properties[4].arrayValue.items.at(2).kind, Serializer::ArrayValue);
    // A bare "{" starts a block kept as raw text, braces included; a type name before the brace,
    // as in the delegate, makes it a parsed object.
    EXPECT_EQ(c.properties[5].value, "{ if (a) { b() } }");
    EXPECT_EQ(c.properties[6].kind, Serializer::ComponentValue);
    EXPECT_EQ(c.properties[6].objectValue.name, "ListModel");

    ASSERT_EQ(c.functions.size(), 1u);
    // Parameters are joined by commas without the blanks of the source.
    EXPECT_EQ(c.functions[0].parameters, "a,b");
    EXPECT_EQ(c.functions[0].body, "{ return a; }");
    ASSERT_EQ(c.behaviors.size(), 1u);
    EXPECT_EQ(c.behaviors[0].type, "Behavior");
    EXPECT_EQ(c.behaviors[0].propertyName, "opacity");
    EXPECT_EQ(c.behaviors[0].body, "{ NumberAnimation {} }");
    ASSERT_EQ(c.components.size(), 1u);
    EXPECT_EQ(c.components[0].properties.at(0).value, "\"red\" ");
}

TEST(AssignmentGrammar, CommentsStringsAndNonAscii)
{
    // The blanks before the comment go with it and the one after it stays. The line feed after "//
    // end" is kept too, since the second pass needs it to end values.
    EXPECT_EQ(Serializer::CommentGrammar().parse("  /* a */ Item {} // end\n"), " Item {} \n");
    EXPECT_EQ(Serializer::CommentGrammar().parse("a/*x*/b\n"), "ab\n");
    // An unterminated block comment is ordinary text.
    EXPECT_EQ(Serializer::CommentGrammar().parse("a /* b\n"), "a /* b\n");

    const auto c = parseOk("Item {\n"
                           "url: \"http://x\" // gone\n"
                           "single: 'a//b'\n"
                           "quoted: \"say \\\"hi\\\"\"\n"
                           "sum: 1 /* c */ + 2\n"
                           "} // last line");
    ASSERT_EQ(c.properties.size(), 4u);
    EXPECT_EQ(c.properties[0].value, "\"http://x\" ");
    // Only double quotes shield their content in the comment pass, so the // within single quotes
    // starts a comment.
    EXPECT_EQ(c.properties[1].value, "'a");
    EXPECT_EQ(c.properties[2].value, "\"say \\\"hi\\\"\"");
    EXPECT_EQ(c.properties[3].value, "1  + 2");

    Serializer::Component out;
    std::string rest;
    // A UTF-8 letter in a comment ends the copy there, so the root object is unclosed.
    EXPECT_FALSE(parseText("Item { // caf\xc3\xa9\n x: 1 }", out, rest));
    // The copy stops at the byte C3, before the comment is complete, so "//" remains in the text.
    // The second pass then fails there, where it expects a member or "}".
    EXPECT_EQ(rest, "// caf");
    // Inside a string literal it fails the comment pass itself.
    EXPECT_FALSE(parseText("Item { x: \"caf\xc3\xa9\" }", out, rest));
    // Here the first pass fails, so the rest comes from the input itself and begins with the byte
    // that stopped it.
    EXPECT_EQ(rest, "\xc3\xa9\" }\n");
    EXPECT_FALSE(parseText("Item { x: \"open }", out, rest));
    EXPECT_EQ(rest, "");
}

TEST(AssignmentGrammar, DeepNestingIsAParseFailureNotACrash)
{
    Serializer serializer;
    std::string rest;
    ASSERT_TRUE(serializer.parse("Item { x: 1 }", rest));
    // The four openers cover objects, lists, bracket groups and blocks. 1000 levels exceed
    // MaxNestingDepth, which is 256, so parse() has to return false and not run out of stack.
    for (const std::string open : {"Item { a: ", "[", "(", "{"}) {
        std::string text = "Item { x: ";
        for (int i = 0; i < 1000; ++i)
            text += open;
        EXPECT_FALSE(serializer.parse(text, rest)) << open;
    }
    // A failed parse keeps the previous document.
    EXPECT_EQ(serializer.document().properties.at(0).value, "1 ");
    // 200 levels stay below the limit and must still parse.
    std::string ok = "Item { x: ";
    for (int i = 0; i < 200; ++i)
        ok += "[";
    for (int i = 0; i < 200; ++i)
        ok += "]";
    EXPECT_TRUE(serializer.parse(ok + " }", rest)) << rest;
}

TEST(AssignmentGrammar, ValueTextAndWriterRoundTrip)
{
    Serializer::Property list;
    list.kind = Serializer::ArrayValue;
    EXPECT_EQ(QmlWriter::valueToString(list), "[ ]");
    list.arrayValue.items = {item("1"), item("2")};
    // One blank follows the opening bracket and none precedes the closing one; nested lists are
    // written by the same rule.
    EXPECT_EQ(QmlWriter::valueToString(list), "[ 1, 2]");
    Serializer::Property inner;
    inner.kind = Serializer::ArrayValue;
    inner.arrayValue.items = {item("1")};
    list.arrayValue.items = {inner, item("2")};
    EXPECT_EQ(QmlWriter::valueToString(list), "[ [ 1], 2]");
    EXPECT_EQ(QmlWriter::valueToString(Serializer::Property()), "");

    Serializer::Component object;
    object.name = "Item";
    object.imports = {"QtQuick 2.0"};
    Serializer::Property count;
    count.isDeclaration = true;
    count.type = "int";
    count.name = "count";
    // The item's empty name and type append nothing, its "3" becomes the value, and its kind is
    // taken because `count` has none yet. The declaration flag stays set.
    count += item("3");
    object.properties = {count};
    EXPECT_EQ(QmlWriter::writeObject(object, false),
              "import QtQuick 2.0\n\nItem {\nproperty int count: 3\n}\n");

    const std::string source = "import QtQuick 2.0\n"
                               "MidiAssignment {\n"
                               "  readonly property int n: 3\n"
                               "  property var v\n"
                               "  model: [1, Item { a: 2 }, [3]]\n"
                               "  onX: {\n    go()\n  }\n"
                               "  function f(a, b) { return a; }\n"
                               "  function g() {\n    h()\n  }\n"
                               "  Behavior on x { NumberAnimation {} }\n"
                               "  Item { Rectangle { z: 1 } }\n"
                               "}\n";
    const auto parsed = parseOk(source);
    const std::string written = QmlWriter::toString(parsed);
    // Each level adds one tab. The blank after "z: 1" comes from the source, where it stood before
    // the closing brace.
    EXPECT_NE(written.find("\n\tItem {\n\n\t\tRectangle {\n\t\t\tz: 1 \n\t\t}\n\t}\n}"), std::string::npos)
        << written;
    EXPECT_NE(written.find("function f(a,b) { return a; }"), std::string::npos) << written;
    // Writing and reading again gives the same records, block texts apart from indentation.
    auto reparsed = parseOk(written);
    auto expected = parsed;
    // The writer indents the lines of a block anew, so tabs and blanks are removed from both sides
    // before comparing. Line breaks stay and must still agree.
    for (auto* doc : {&reparsed, &expected})
        for (auto& f : doc->functions)
            f.body.erase(std::remove(f.body.begin(), f.body.end(), '\t'), f.body.end()),
                f.body.erase(std::remove(f.body.begin(), f.body.end(), ' '), f.body.end());
    for (auto* doc : {&reparsed, &expected})
        for (auto& p : doc->properties)
            p.value.erase(std::remove_if(p.value.begin(), p.value.end(),
                                         [](char ch) { return ch == ' ' || ch == '\t'; }),
                          p.value.end());
    // The comparison goes down into nested objects and lists, whose values were not stripped and
    // have to match exactly.
    EXPECT_EQ(reparsed, expected) << written;
}

TEST(AssignmentGrammar, KeywordsNeedNoWordBoundaryAndLinesEndValues)
{
    const auto c = parseOk("Item {\n"
                           "propertyint x\n"
                           "readonly property list<Item> items\n"
                           "anchors.fill: parent\n"
                           "Component.onCompleted: start()\n"
                           "function f(a, b) {\n  return a\n}\n"
                           "}");
    ASSERT_EQ(c.properties.size(), 4u);
    EXPECT_TRUE(c.properties[0].isDeclaration);
    // The keyword "property" matches as a mere prefix, and the remaining "int" is read as the
    // type.
    EXPECT_EQ(c.properties[0].type, "int");
    EXPECT_EQ(c.properties[0].name, "x");
    EXPECT_EQ(c.properties[1].type, "list<Item>");
    EXPECT_TRUE(c.properties[1].isReadonly);
    EXPECT_EQ(c.properties[2].name, "anchors.fill");
    EXPECT_EQ(c.properties[2].value, "parent");
    // A capital alone does not make an object: the dotted name is followed by ":" and is read as a
    // property.
    EXPECT_EQ(c.properties[3].name, "Component.onCompleted");
    ASSERT_EQ(c.functions.size(), 1u);
    EXPECT_EQ(c.functions[0].parameters, "a,b");
    EXPECT_EQ(c.functions[0].body, "{\n  return a\n}");

    // A module import needs its version; a one-letter type is not an object.
    Serializer::Component out;
    std::string rest;
    EXPECT_FALSE(parseText("import QtQuick\nItem {}", out, rest));
    EXPECT_FALSE(parseText("Item { X {} }", out, rest));
}
