/*
 * Checks how a string-list property behaves when it is stepped, selected, edited, saved and
 * damaged. Each test binds a StringListTranslator to a property holding a prepared value, calls
 * the translator and reads the result back through it, so a selection goes out as a command,
 * changes the property's bytes and comes back as an index or a text. Where it matters what was
 * sent, a command recorder is started after the binding and its commands are compared. The damaged
 * values are made by overwriting the offset table or the count through the Layout constants.
 */
#include "translators/tests/MappingTestSupport.h"

#include "translators/StringListTranslator.h"

#include <QJsonObject>

#include <cmath>
#include <functional>

namespace {

using namespace mappingtest;
namespace Layout = StringListLayout;

class StringListTest : public TranslatorTest
{
protected:
    // The default index is 0 whatever is selected. The check is an EXPECT because ASSERT macros
    // return without a value and do not compile in a function that returns one.
    vey::refptr<StringListTranslator> make(const QStringList& entries, int selected = 0, bool wrap = true)
    {
        auto t = bind<StringListTranslator>(StateValue::fromQStringListWithIndex(selected, 0, entries, wrap));
        EXPECT_TRUE(t);
        return t;
    }
    // One-letter entries from 'A' on, so that an index can be told from its text: letters(26) ends
    // with "Z" at index 25.
    static QStringList letters(int n)
    {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QString(QChar('A' + i));
        return list;
    }
};

// Positions run from 0 to 1 across the gaps between entries, so index i of n sits at i / (n - 1).
// A single entry has no gap and its position is 0.
TEST_F(StringListTest, Stepping)
{
    struct Case
    {
        const char* name;
        int entries, selected;
        // Stored in the value, while round robin is an argument of the step. Wrapping needs both:
        // the two "stays" rows with four entries clear one of them each.
        bool wrap;
        // Limits are passed as positions after the first argument, upper then lower for incValue
        // and lower then upper for decValue, with the round-robin flag last.
        std::function<void(StringListTranslator&)> step;
        // Positions round to the nearest index: with five entries 0.6 * 4 = 2.4 gives 2, and 0.63
        // * 4 = 2.52 gives 3. With four entries and an upper limit of 0.5, index 1 at 1/3 is
        // inside and index 2 at 2/3 is beyond, so a step from 0 moves and a step from 1 does not.
        int expected;
    } const cases[] = {
        {"one entry stays", 1, 0, true, [](StringListTranslator& t) { t.incValue(0, 1, 0, true); }, 0},
        {"wraps to the low limit", 4, 3, true, [](StringListTranslator& t) { t.incValue(0, 1, 0, true); }, 0},
        {"round robin off stays", 4, 3, true, [](StringListTranslator& t) { t.incValue(0, 1, 0, false); }, 3},
        {"wrap flag clear stays", 4, 3, false, [](StringListTranslator& t) { t.incValue(0, 1, 0, true); }, 3},
        {"upper limit", 4, 1, true, [](StringListTranslator& t) { t.incValue(0, 0.5f, 0, false); }, 1},
        {"below the upper limit", 4, 0, true, [](StringListTranslator& t) { t.incValue(0, 0.5f, 0, false); },
         1},
        {"down wraps to the high limit", 4, 0, true,
         [](StringListTranslator& t) { t.decValue(0, 0, 1, true); }, 3},
        {"down stops at the limit", 4, 0, true, [](StringListTranslator& t) { t.decValue(0, 0, 1, false); },
         0},
        {"position 0.6 of five", 5, 0, true, [](StringListTranslator& t) { t.setValue(0.6f); }, 2},
        {"position 0.63 of five", 5, 0, true, [](StringListTranslator& t) { t.setValue(0.63f); }, 3},
        {"position of one entry", 1, 0, true, [](StringListTranslator& t) { t.setValue(0.7f); }, 0},
        {"NaN is position 0", 5, 3, true, [](StringListTranslator& t) { t.setValue(std::nanf("")); }, 0},
        {"to default", 5, 3, true, [](StringListTranslator& t) { t.setValueToDefault(); }, 0},
        {"state flag", 5, 0, true, [](StringListTranslator& t) { t.setStateFlag(true); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bound anew for each row, so that no row starts from the index the previous one left.
        auto t = make(letters(c.entries), c.selected, c.wrap);
        c.step(*t);
        EXPECT_EQ(t->currentIndex(), c.expected);
    }
    auto one = make(letters(1));
    EXPECT_FLOAT_EQ(one->value(), 0.0f);
    auto four = make(letters(4), 2);
    EXPECT_FLOAT_EQ(four->value(), 2.0f / 3.0f);
    EXPECT_EQ(four->valueKind(), "DiscreteValue");
}

TEST_F(StringListTest, SelectingByIndexAndText)
{
    auto t = make({"Red", "Green", "Blue"});
    CommandRecorder& commands = record();
    t->setCurrentIndex(2);
    t->setCurrentIndex(3);  // outside: nothing
    t->setCurrentIndex(-1); // outside: nothing
    // Three calls but one command, since the valid indexes are 0 to 2.
    ASSERT_EQ(commands.tags(), std::vector<int32_t>{1046});
    EXPECT_EQ(t->string(), "Blue");
    EXPECT_EQ(t->lastChangeType(), -1); // select by index

    t->setString("Blue"); // already selected
    t->setString("Purple");
    t->setString("red"); // case matters
    // Still the single command from setCurrentIndex(2); none of the three texts above sent
    // another.
    EXPECT_EQ(commands.commands.size(), 1u);
    t->setString("Green");
    EXPECT_EQ(t->currentIndex(), 1);

    // A select that carries no take-over type changes only the index.
    t->setValue(0, 3, 4);
    // The payload is three 32-bit words: index 2, then -1 and 9. Neither of the last two reaches
    // the header, which keeps the 3 and the 4 of the setValue call above.
    property->write(rawValue(1046, bytesOf<int32_t>(2) + bytesOf<int32_t>(-1) + bytesOf<int32_t>(9)), false);
    EXPECT_EQ(t->currentIndex(), 2);
    EXPECT_EQ(t->lastChangeType(), 4);
    EXPECT_EQ(field<int32_t>(value(), ControllerHeader::TakeOver), 3);

    t->storeState();
    // Moves off the stored index 2, so that the restore has something to undo.
    t->setCurrentIndex(0);
    t->restoreState();
    EXPECT_EQ(t->currentIndex(), 2);
    t->setEditable(false);
    EXPECT_FALSE(t->editable());
}

TEST_F(StringListTest, EditingTheList)
{
    // The index starts at 2 on "C". Removing "A" lowers it to 1, and removing "C" leaves it at 1,
    // now on "D" in B, D, E. Selecting 2 takes "E", and removing that leaves B, D with the index
    // still 2.
    auto t = make({"A", "B", "C", "D"}, 2);
    t->appendString("E");
    EXPECT_EQ(t->entries(), (QStringList{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(t->string(), "C");
    EXPECT_EQ(t->joinedEntries(), "A,B,C,D,E");

    EXPECT_FALSE(t->removeString("Z"));
    EXPECT_TRUE(t->removeString("A")); // before the selection: the same text stays selected
    EXPECT_EQ(t->string(), "C");
    EXPECT_TRUE(t->removeString("C")); // the selection itself: the next entry moves under it
    EXPECT_EQ(t->string(), "D");
    EXPECT_EQ(t->currentIndex(), 1);
    t->setCurrentIndex(2);
    EXPECT_TRUE(t->removeString("E")); // the last entry: the index points past the end
    EXPECT_EQ(t->currentIndex(), 2);
    EXPECT_EQ(t->string(), "");

    // Replacing the entries resets the index to 0, so the index past the end does not carry over
    // into the new list.
    t->setEntries({"x", "y"});
    EXPECT_EQ(t->currentIndex(), 0);
    t->setQStringListWithIndex({"p", "q", "r"}, 2, 1);
    EXPECT_EQ(t->string(), "r");
    EXPECT_EQ(t->defaultIndex(), 1);
    EXPECT_EQ(t->numEntries(), 3);
    EXPECT_EQ(t->translatedString(), "StateTranslator");
    EXPECT_EQ(t->translatedEntries(), (QStringList{"PropertyValue", "PropertyValue", "PropertyValue"}));
}

// Edits copy the entries' bytes; a table whose entries are not stored in list order keeps the
// list order.
TEST_F(StringListTest, EditingAListStoredOutOfOrder)
{
    // The text bytes stay in the order one, two, six. Only the table at Layout::Extra changes,
    // which has a 4-byte offset for each entry, and swapping its first two offsets makes the list
    // read two, one, six.
    State shuffled = State::copy(StateValue::fromQStringList({"one", "two", "six"}));
    int32_t first = 0;
    int32_t second = 0;
    std::memcpy(&first, shuffled.data + Layout::Extra, 4);
    std::memcpy(&second, shuffled.data + Layout::Extra + 4, 4);
    std::memcpy(shuffled.data + Layout::Extra, &second, 4);
    std::memcpy(shuffled.data + Layout::Extra + 4, &first, 4);
    auto t = bind<StringListTranslator>(shuffled, "/Test/Shuffled");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->entries(), (QStringList{"two", "one", "six"}));
    t->appendString("ten");
    EXPECT_EQ(t->entries(), (QStringList{"two", "one", "six", "ten"}));
    // This text is second in the list but first in the stored bytes, so the removal has to follow
    // the table and not the byte order.
    EXPECT_TRUE(t->removeString("one"));
    EXPECT_EQ(t->entries(), (QStringList{"two", "six", "ten"}));
}

TEST_F(StringListTest, Json)
{
    auto t = make({"Off", "Slow", "Fast"}, 1);
    QJsonObject json;
    // The value passed in is written, not the bound one: the translator is at index 1 on "Slow",
    // the argument at index 2 on "Fast".
    t->toJson(json, StateValue::fromQStringListWithIndex(2, 0, {"Off", "Slow", "Fast"}, true));
    EXPECT_EQ(json.value("string").toString(), "Fast");

    CommandRecorder& commands = record();
    t->fromJson(QJsonObject{{"string", "Slow"}});
    t->fromJson(QJsonObject{{"string", "Turbo"}});
    // The first text is already selected and the second is not in the list, so neither sends a
    // command.
    EXPECT_TRUE(commands.commands.empty());
    t->fromJson(json);
    EXPECT_EQ(t->string(), "Fast");
}

TEST_F(StringListTest, EmptyAndBrokenValues)
{
    auto empty = bind<StringListTranslator>(StateValue::makeEmpty(StateTag::StringList), "/Test/Empty");
    ASSERT_TRUE(empty);
    {
        LogCapture log;
        EXPECT_EQ(empty->currentIndex(), -1);
        EXPECT_TRUE(empty->editable());
        EXPECT_TRUE(empty->entries().isEmpty());
        EXPECT_FALSE(log.contains("StringList: Wrong Type")); // empty is no wrong type
    }
    // There is no table or count to extend here, so the append has to build the list from nothing.
    empty->appendString("first");
    EXPECT_EQ(empty->entries(), QStringList{"first"});

    // An entry offset that points outside the value: the list reads as the wrong type and a
    // select of that entry reads nothing.
    State broken = State::copy(StateValue::fromQStringList({"one", "two"}));
    const int32_t outside = broken.size + 100;
    // Adding 4 reaches the second entry's offset. The first one stays intact, yet entries() below
    // returns nothing instead of half a list.
    std::memcpy(broken.data + Layout::Extra + 4, &outside, 4);
    auto t = bind<StringListTranslator>(broken, "/Test/Broken");
    ASSERT_TRUE(t);
    t->setCurrentIndex(1);
    EXPECT_EQ(t->string(), "");
    EXPECT_TRUE(t->entries().isEmpty());

    // A count beyond the table: every reader gives its neutral result, nothing is written.
    State counted = State::copy(StateValue::fromQStringList({"one", "two"}));
    const int32_t many = 1000000;
    // The table has room for two offsets, so a reader that believed this count would run far past
    // the end of the value.
    std::memcpy(counted.data + Layout::Count, &many, 4);
    auto u = bind<StringListTranslator>(counted, "/Test/Counted");
    CommandRecorder& commands = record();
    u->setCurrentIndex(1);
    u->incValue(0, 1, 0, true);
    u->setValue(1.0f);
    EXPECT_TRUE(commands.commands.empty());
    EXPECT_EQ(u->numEntries(), 0);
    EXPECT_EQ(u->currentIndex(), -1);
}

TEST_F(StringListTest, ThousandEntries)
{
    // 26 letters and 974 equal texts make 1000 entries, with "Z" at index 25 and the first "entry"
    // at 26.
    auto t = make(letters(26) + QStringList(QVector<QString>(974, QStringLiteral("entry")).toList()));
    ASSERT_EQ(t->numEntries(), 1000);
    t->setCurrentIndex(999);
    EXPECT_EQ(t->string(), "entry");
    t->setString("Z");
    EXPECT_EQ(t->currentIndex(), 25);
    // Neighbouring positions are only 1/999 apart here, and a step must still move by exactly one
    // index.
    t->incValue(0, 1, 0, true);
    EXPECT_EQ(t->currentIndex(), 26);
}

} // namespace
