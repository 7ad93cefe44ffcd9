/*
 * Checks a string list that carries a second choice: beside the one current index there is a set
 * of chosen entries, kept as bits inside the same state. The tests write the set through setters,
 * JSON or hand-made commands and read it back through the translator and at raw offsets. A flag in
 * the state decides whether the set may become empty. Current index and chosen set change
 * independently of each other.
 */
#include "translators/tests/MappingTestSupport.h"

#include "translators/SelectableStringListTranslator.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace mappingtest;

class SelectableStringListTest : public TranslatorTest
{
protected:
    // Entries are named E0, E1 and so on, so a name tells its index. The chosen set is selection,
    // while selected is the current index.
    vey::refptr<SelectableStringListTranslator> make(int n, const QList<int>& selection = {},
                                                     bool canBeEmpty = false, int selected = 0)
    {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QStringLiteral("E%1").arg(i);
        auto t = bind<SelectableStringListTranslator>(
            StateValue::makeSelectableStringList(list, selected, 0, selection, canBeEmpty));
        EXPECT_TRUE(t);
        return t;
    }
};

TEST_F(SelectableStringListTest, SelectionIsABitSetBehindTheFlag)
{
    auto t = make(10);
    // The order and the repeated 8 have no effect, since an index just sets its bit: 0 and 7 give
    // 0x81 in the first byte, 8 and 9 give 0x03 in the second.
    t->setSelection({9, 0, 8, 7, 8});
    const State v = value();
    ASSERT_EQ(v.type, StateTag::SelectableStringList);
    const int32_t offset = field<int32_t>(v, SelectableStringListLayout::SelectionOffset);
    EXPECT_EQ(offset, 56);
    EXPECT_EQ(field<uint8_t>(v, offset), 0x81);
    EXPECT_EQ(field<uint8_t>(v, offset + 1), 0x03);
    // The entry table starts behind the two bytes of the set.
    EXPECT_EQ(field<int32_t>(v, StringListLayout::TableOffset), 58);
    EXPECT_EQ(t->selection(), (QList<int>{0, 7, 8, 9}));
    EXPECT_EQ(t->selectedEntries(), (QStringList{"E0", "E7", "E8", "E9"}));
    EXPECT_EQ(t->entries().size(), 10);

    auto five = make(5);
    // Five entries allow indices 0 to 4. The -1 and the 42 are dropped one by one; they do not
    // make the whole call fail.
    five->setSelection({-1, 3, 42});
    EXPECT_EQ(five->selection(), QList<int>{3});
}

TEST_F(SelectableStringListTest, AnEmptySelectionNeedsTheFlag)
{
    auto t = make(5, {1, 2});
    CommandRecorder& commands = record();
    // The flag is off, so the request is refused before a command is sent and the old set stays.
    t->setSelection({});
    EXPECT_EQ(t->selection(), (QList<int>{1, 2}));
    EXPECT_TRUE(commands.commands.empty());

    t->setSelectionCanBeEmpty(false); // unchanged: nothing is sent
    EXPECT_TRUE(commands.commands.empty());
    SignalCounter emitted(t.get(), &SelectableStringListTranslator::selectionChanged,
                          &SelectableStringListTranslator::valueChanged);
    t->setSelectionCanBeEmpty(true);
    EXPECT_EQ(commands.tags(), std::vector<int32_t>{1054});
    EXPECT_TRUE(t->selectionCanBeEmpty());
    t->setSelection({});
    EXPECT_TRUE(t->selection().isEmpty());
    EXPECT_TRUE(t->selectedEntries().isEmpty());
    // The selection first, then the string list's own signals.
    ASSERT_FALSE(emitted.order().empty());
    EXPECT_EQ(emitted.order().front(), 0);
    // One signal comes from the changed flag and one from the emptied set.
    EXPECT_EQ(emitted.count(0), 2);
}

TEST_F(SelectableStringListTest, TheStringListOperationsKeepWorking)
{
    auto t = make(4, {2}, false, 1);
    EXPECT_EQ(t->string(), "E1");
    // A step of 0 still moves on by one entry, from 1 to 2.
    t->incValue(0, 1, 0, true);
    EXPECT_EQ(t->currentIndex(), 2);
    t->setString("E0");
    EXPECT_EQ(t->currentIndex(), 0);
    // Selecting an index leaves the chosen set alone.
    EXPECT_EQ(t->selection(), QList<int>{2});
    t->setEditable(false);
    EXPECT_FALSE(t->editable());
    EXPECT_EQ(value().type, StateTag::SelectableStringList);

    // A plain list is not this translator's kind: its readers give neutral results.
    auto plain = bind<StringListTranslator>(StateValue::fromQStringList({"A", "B"}), "/Test/Plain");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(qobject_cast<SelectableStringListTranslator*>(plain.get()));
}

TEST_F(SelectableStringListTest, JsonCarriesSelectionAndSelectedEntry)
{
    auto t = make(5, {0}, false, 0);
    QJsonObject in;
    // Numbers lose their fraction and text counts as 0, so this array reads as 1, 2 and 0.
    in["selection"] = QJsonArray{1, 2.9, QStringLiteral("text")};
    in["string"] = QStringLiteral("E3");
    t->fromJson(in);
    EXPECT_EQ(t->selection(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(t->currentIndex(), 3);

    QJsonObject out;
    t->toJson(out, value());
    EXPECT_EQ(out["string"].toString(), "E3");
    EXPECT_EQ(out["selection"].toArray(), (QJsonArray{0, 1, 2}));

    // Starts with 4 chosen, to show that reading JSON replaces the set instead of adding to it.
    auto other = make(5, {4}, false, 0);
    other->fromJson(out);
    EXPECT_EQ(other->selection(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(other->string(), "E3");
}

TEST_F(SelectableStringListTest, BrokenCommandsAndValuesChangeNothing)
{
    auto t = make(10, {3});
    // A short selection command clears what it does not cover instead of reading past its end.
    const State current = value();
    // One byte covers entries 0 to 7 of the ten; 8 and 9 have no bits in it and must come out as
    // not chosen.
    const State shortCommand = rawValue(1053, QByteArray(1, char(0x01)));
    const State applied = t->transformValue(current, shortCommand);
    // Entry 3 was chosen before and is gone, because the command carries the whole set and not a
    // change to it.
    EXPECT_EQ(t->selectionOf(applied), QList<int>{0});
    // On another kind every command leaves the value as it is.
    const State plain = StateValue::fromQStringList({"A"});
    // The shared buffer shows that the same state came back, not an equal copy.
    EXPECT_TRUE(t->transformValue(plain, shortCommand).sharesBufferWith(plain));
    // A bit set that points outside the value reads as no selection.
    State broken = State::copy(current);
    // Works on a copy, so the bound state keeps its bytes. The offset becomes 0x7f7f7f7f, far
    // behind the end of the state, so the reader has to check it before following it.
    std::memset(broken.data + SelectableStringListLayout::SelectionOffset, 0x7f, 4);
    EXPECT_TRUE(t->selectionOf(broken).isEmpty());
}

} // namespace
