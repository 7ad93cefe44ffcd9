/*
 * Pins down how column values behave: their dirty, null and key-pending flags after each kind of
 * write, their text form and search, and the loading and saving of values kept as rows of metadata
 * tables. The flag cases are data: each builds one value and runs its steps on it in order, so a
 * step starts from the state the previous one left. The database tests share a fixture that holds
 * one database and its main connection. The final test prepares two equal sets of rows, fills one
 * by direct column reads and the other by variant reads, and compares their states.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/Value.h"
#include "Librarian/schema/ValueReference.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/MetaData.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace librarian;

namespace {

struct Flags
{
    // The code the step's action returned; actions whose setter gives no code answer 0.
    int result;
    bool dirty;
    bool null;
    bool keyPending;
};

// One step of a flag-transition case: what is done to the value and what it answers
// afterwards.
struct Step
{
    const char* what;
    // Takes the base class so that one table can hold steps for values of different types; an
    // action that needs the concrete type casts down itself.
    std::function<int(ValueBase&)> action;
    Flags expected;
};

struct Case
{
    const char* name;
    // A factory and not a ready value, because the cases are copied out of an initializer list and
    // a unique_ptr cannot be copied.
    std::function<std::unique_ptr<ValueBase>()> make;
    std::vector<Step> steps;
};

// V has to be named at the call, and the argument is converted there: set<LongLongValue>(5) stores
// a long long. The downcast is unchecked, so V must be the type the case's factory builds.
template <class V> std::function<int(ValueBase&)> set(typename V::ValueType value)
{
    return [value](ValueBase& v) {
        static_cast<V&>(v).setValue(value);
        return 0;
    };
}

// The type of the argument is part of the case, since it picks the variant's alternative: 7 is an
// int and 9LL a long long, and a long long value accepts only the second.
std::function<int(ValueBase&)> fromVariant(ValueVariant value)
{
    return [value](ValueBase& v) { return v.setFromVariant(value); };
}

// On a fresh value this step changes nothing and serves to look at the initial flags, as in the
// automatic key case.
std::function<int(ValueBase&)> clearDirty()
{
    return [](ValueBase& v) {
        v.clearDirty();
        return 0;
    };
}

using LongLongValue = Value<long long, SchemaData, Track_fileBytes>;
using NullableInt = ValueNullable<int, SchemaData, Track_bitrate>;
using NullableText = ValueNullable<std::string, SchemaData, Track_uuidOfExternalDatabase>;
using NullableDouble = ValueNullable<double, SchemaData, Track_bpmAnalyzed>;
using DoubleValue = Value<double, SchemaData, Track_bpmAnalyzed>;
using Key = ValuePrimaryKey<long long, SchemaData, Track_id>;

// The key must exist before the value: keep it in a base.
struct KeyHolder
{
    Key key{true, [] {}};
};
// Bases are built in the order they are listed, so the key exists before V's constructor takes a
// reference to it; as a member it would come too late. Lying in the same object also keeps the key
// close to the value, which the reference types require.
template <class V> struct CategoryValue : KeyHolder, V
{
    template <class C> explicit CategoryValue(C category) : V(KeyHolder::key, category, [] {}) {}
    using ValueType = typename V::ValueType;
};

// V is named by the caller and C deduced. The category number is captured by copy, since the
// factory runs after this function has returned.
template <class V, class C> std::function<std::unique_ptr<ValueBase>()> category(C number)
{
    return [number] { return std::make_unique<CategoryValue<V>>(number); };
}

using IntCategory =
    ValueReferenceWithCategory<long long, MetaDataIntegerType, int, SchemaData, Track_id, Track_rating>;
using TextCategory =
    ValueReferenceWithCategory<long long, MetaDataType, std::string, SchemaData, Track_id, Track_title>;
using DateCategory =
    ValueDateReferenceWithCategory<MetaDataIntegerType, SchemaData, Track_id, Track_dateCreated>;

} // namespace

// Kinds that look alike differ in places. An empty text set on a fresh nullable text marks it
// dirty, on a fresh text category it does not. A null variant is accepted by the nullable kinds
// and categories tested, refused with 87 by the plain long long, and refused with 87 by the key
// while still making it null and pending again.
TEST(ValueFlags, TransitionTable)
{
    Track registration; // fills the registry of the columns borrowed below
    // NaN never equals itself, so setting it a second time counts as a change and raises dirty
    // again, whereas -0.0 equals 0.0 and leaves the flag down.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The braces hold result, dirty, null and keyPending. In the first case, setting 5 raises
    // dirty, clearing drops it, and setting 5 again is no change, so it stays down. An int variant
    // then answers 2 for the wrong type. Throughout the table setFromVariant leaves the dirty flag
    // as it was, and only setValue raises it. Setting 0 on a null number is a change even if the
    // held number is already 0, because the null flag goes.
    const std::vector<Case> cases = {
        {"long long",
         [] { return std::make_unique<LongLongValue>(); },
         {{"set 5", set<LongLongValue>(5), {0, true, false, false}},
          {"clear", clearDirty(), {0, false, false, false}},
          {"set 5 again", set<LongLongValue>(5), {0, false, false, false}},
          {"int variant", fromVariant(7), {2, false, false, false}},
          {"null variant", fromVariant(NullValue()), {87, false, false, false}},
          {"long long variant", fromVariant(9LL), {0, false, false, false}}}},
        {"nullable int",
         [] { return std::make_unique<NullableInt>(); },
         {{"fresh", fromVariant(NullValue()), {0, false, true, false}},
          {"set 0 on null", set<NullableInt>(0), {0, true, false, false}},
          {"null variant", fromVariant(NullValue()), {0, true, true, false}},
          {"text variant", fromVariant(std::string("x")), {2, true, false, false}}}},
        {"nullable text",
         [] { return std::make_unique<NullableText>(); },
         {{"set empty", set<NullableText>(""), {0, true, true, false}},
          {"clear", clearDirty(), {0, false, true, false}},
          {"set text", set<NullableText>("a"), {0, true, false, false}},
          {"set empty again", set<NullableText>(""), {0, true, true, false}},
          {"mismatch", fromVariant(3), {2, true, true, false}},
          {"empty variant", fromVariant(std::string()), {0, true, true, false}}}},
        {"nullable double",
         [] { return std::make_unique<NullableDouble>(); },
         {{"value", fromVariant(2.5), {0, false, false, false}},
          {"float is not double", fromVariant(2.5f), {2, false, false, false}},
          {"null", fromVariant(NullValue()), {0, false, true, false}}}},
        {"double NaN",
         [] { return std::make_unique<DoubleValue>(); },
         {{"NaN", set<DoubleValue>(nan), {0, true, false, false}},
          {"clear", clearDirty(), {0, false, false, false}},
          {"NaN again", set<DoubleValue>(nan), {0, true, false, false}},
          {"0.0", set<DoubleValue>(0.0), {0, true, false, false}},
          {"clear", clearDirty(), {0, false, false, false}},
          {"-0.0 equals 0.0", set<DoubleValue>(-0.0), {0, false, false, false}}}},
        {"automatic key",
         [] { return std::make_unique<Key>(true, [] {}); },
         {{"fresh", clearDirty(), {0, false, true, true}},
          {"long long", fromVariant(4LL), {0, false, false, false}},
          {"reset",
           [](ValueBase& v) {
               static_cast<Key&>(v).reset();
               // reset() makes the key null and pending but must keep the number, so toVariant()
               // still gives the 4 loaded in the step before; -1 would show up as a wrong result.
               return static_cast<int>(v.toVariant() == ValueVariant(4LL) ? 0 : -1);
           },
           {0, false, true, true}},
          {"text", fromVariant(std::string("x")), {2, false, true, false}},
          {"null", fromVariant(NullValue()), {87, false, true, true}},
          {"set", set<Key>(7), {0, true, false, false}}}},
        {"int category",
         category<IntCategory>(MetaDataIntegerType::Rating),
         {{"set 0 on null", set<CategoryValue<IntCategory>>(0), {0, true, false, false}},
          {"clear", clearDirty(), {0, false, false, false}},
          {"set 0 again", set<CategoryValue<IntCategory>>(0), {0, false, false, false}},
          {"null keeps value", fromVariant(NullValue()), {0, false, true, false}},
          {"long long refused", fromVariant(5LL), {2, false, true, false}},
          {"int", fromVariant(5), {0, false, false, false}}}},
        {"text category",
         category<TextCategory>(MetaDataType::Title),
         {{"set empty", set<CategoryValue<TextCategory>>(""), {0, false, true, false}},
          {"set text", set<CategoryValue<TextCategory>>("a"), {0, true, false, false}},
          {"empty variant", fromVariant(std::string()), {0, true, true, false}},
          {"int refused", fromVariant(1), {2, true, true, false}}}},
        {"date category",
         category<DateCategory>(MetaDataIntegerType::DateCreated),
         {{"set 0 on null", set<CategoryValue<DateCategory>>(0), {0, true, false, false}},
          {"date text",
           [](ValueBase& v) { return v.setAuxiliaryFromVariant(std::string("01/01/1970")); },
           {0, true, false, false}},
          {"int refused", fromVariant(1), {2, true, false, false}}}},
    };
    for (const Case& c : cases) {
        // One value serves the whole case, so reordering or removing a step changes what the later
        // ones expect.
        std::unique_ptr<ValueBase> value = c.make();
        for (const Step& step : c.steps) {
            const int result = step.action(*value);
            // All cases run in one test, so each message names the case and the step that failed.
            const std::string where = std::string(c.name) + ": " + step.what;
            EXPECT_EQ(result, step.expected.result) << where;
            EXPECT_EQ(value->isDirty(), step.expected.dirty) << where;
            EXPECT_EQ(value->isNull(), step.expected.null) << where;
            EXPECT_EQ(value->isKeyPending(), step.expected.keyPending) << where;
        }
    }
}

TEST(ValueFlags, CopiesAndCategories)
{
    Track track;
    track.m_title.setValue("A");
    Track copy(track);
    // A copy takes the values, not the edits.
    EXPECT_EQ(copy.m_title.value(), "A");
    EXPECT_FALSE(copy.m_title.isDirty());
    // The category travels with the copy and is reported as an int variant.
    EXPECT_EQ(copy.m_artist.referenceCategory(), ValueVariant(static_cast<int>(MetaDataType::Artist)));

    // List positions take a 64-bit list id as category; 32-bit categories do not.
    EXPECT_EQ(track.m_listTrackNumber1.setCategoryFromVariant(ValueVariant(1LL << 40)), 0);
    // The low 32 bits of 1LL << 40 are all zero, so a category squeezed through an int would come
    // back as 0.
    EXPECT_EQ(track.m_listTrackNumber1.referenceCategory(), ValueVariant(1LL << 40));
    EXPECT_EQ(track.m_listTrackNumber1.setCategoryFromVariant(ValueVariant(3)), 0);
    // The int 3 is widened on the way in and comes back as a long long.
    EXPECT_EQ(track.m_listTrackNumber1.referenceCategory(), ValueVariant(3LL));
    // The type decides and not the size: 6 would fit an int, but a long long variant is refused.
    EXPECT_EQ(track.m_rating.setCategoryFromVariant(ValueVariant(6LL)), 2);
    EXPECT_EQ(track.m_rating.setCategoryFromVariant(ValueVariant(NullValue())), 87);
    // Both refusals must leave the category as it was, at 5.
    EXPECT_EQ(track.m_rating.referenceCategory(), ValueVariant(5));

    // Every category value is keyed by its own row's id, in a copy too; a key held apart from
    // the value is refused rather than reached by a wrong distance.
    for (const Track* row : {&track, &copy}) {
        int references = 0;
        for (const ValueBase& value : row->valueIterator()) {
            if (value.isReference()) {
                ++references;
                EXPECT_EQ(value.categoryReferenceKey(), &row->m_id) << value.name();
            }
        }
        // Pins the number of reference values the iterator reaches; adding or removing such a
        // column in Track means changing it.
        EXPECT_EQ(references, 27);
        // These two are asked by name as well, so the check does not depend on the iterator
        // reaching them.
        EXPECT_EQ(row->m_listTrackNumber1.categoryReferenceKey(), &row->m_id);
        EXPECT_EQ(row->m_isInCopiedTrack.categoryReferenceKey(), &row->m_id);
    }
    // Static storage lies far from the temporary built on the next line, so the distance between
    // key and value is out of range and the constructor throws.
    static const Key distantKey{true, [] {}};
    EXPECT_THROW(TextCategory(distantKey, MetaDataType::Title), std::logic_error);

    // The initial state of a track is clean.
    Track fresh;
    // Defaults such as the track type 1 and the album art id -1 are set without counting as edits;
    // a dirty flag here would make an untouched track look changed.
    for (ValueBase& value : fresh.valueIterator())
        EXPECT_FALSE(value.isDirty());
    EXPECT_EQ(fresh.m_trackType.value(), 1);
    EXPECT_EQ(fresh.m_idAlbumArt.value(), -1);
    EXPECT_FALSE(fresh.m_key.isNull());

    // Foreign-key targets are built on demand and copied with their row.
    MetaData metaData;
    EXPECT_FALSE(metaData.m_id.hasBuiltTarget());
    // target() builds the track on first use, which is why hasBuiltTarget() has to be asked before
    // this line.
    metaData.m_id.target().m_path.setValue("/a.mp3");
    MetaData other(metaData);
    EXPECT_EQ(other.m_id.target().m_path.value(), "/a.mp3");
    MetaData third;
    // Copies through the foreign key alone, without copying the row around it.
    third.m_id.copyFrom(metaData.m_id);
    EXPECT_EQ(third.m_id.target().m_path.value(), "/a.mp3");
    // The source path is dirty from setValue, but the copy takes the value and not the edit, as a
    // copied Track does.
    EXPECT_FALSE(third.m_id.target().m_path.isDirty()) << "a track target copies column by column";
}

TEST(ValueText, ValueToStringAndSearch)
{
    // Each entry gives a kind, a variant and the expected text. Doubles keep six significant
    // digits, so 1234567.0 becomes 1.23457e+06. A variant that does not match the kind gives an
    // empty text, as the int 5 does for LongLong, and so does the unknown kind 0. The blob's text
    // needs an explicit length of 3, or the string would end before its zero byte.
    const std::vector<std::tuple<int, ValueVariant, std::string>> cases = {
        {ValueKind::Double, 2.0, "2"},
        {ValueKind::Double, 1234567.0, "1.23457e+06"},
        {ValueKind::Double, 0.1, "0.1"},
        {ValueKind::Double, 1e-07, "1e-07"},
        {ValueKind::Float, 0.5f, "0.5"},
        {ValueKind::Bool, true, "1"},
        {ValueKind::Int, -3, "-3"},
        {ValueKind::Int, NullValue(), ""},
        {ValueKind::LongLong, 5, ""},
        {ValueKind::String, std::string("a'b"), "a'b"},
        {ValueKind::Blob, Blob{0x41, 0x42, 0x00}, std::string("AB\0", 3)},
        {ValueKind::Date, 5LL, ""},
        {0, 5, ""},
    };
    for (const auto& [kind, value, text] : cases)
        EXPECT_EQ(valueToString(kind, value), text) << kind;

    // No search words at all means that any text matches.
    EXPECT_TRUE(containsAnyText("Deep House", {}, false));
    EXPECT_TRUE(containsAnyText("", {""}, false));
    // One matching word is enough, and the last argument turns on matching without regard to case.
    EXPECT_TRUE(containsAnyText("Deep House", {"techno", "HOUSE"}, true));
    EXPECT_FALSE(containsAnyText("Deep House", {"HOUSE"}, false));
    // Byte-wise: a multi-byte character is not folded.
    EXPECT_FALSE(containsAnyText("\xC3\xA9t\xC3\xA9", {"\xC3\x89T"}, true));
    // Only the plain letter is folded: T matches t, while the two bytes C3 A9 have to be equal.
    EXPECT_TRUE(containsAnyText("\xC3\xA9t\xC3\xA9", {"\xC3\xA9T"}, true));

    Track track;
    track.m_title.setValue("Lower Case");
    EXPECT_TRUE(track.m_title.containsAnyText({"CASE"}, true));
    EXPECT_TRUE(track.m_bitrate.containsAnyText({}, false));
    EXPECT_FALSE(track.m_bitrate.containsAnyText({"0"}, false)) << "null has the empty text";
    track.m_dateCreated.setValue(100);
    // A date is searched by its text and not by its number, so setting 100 gives the word 1
    // nothing to match.
    EXPECT_FALSE(track.m_dateCreated.containsAnyText({"1"}, false));
    // The bitrate is still null here, yet toString() shows the held 0; only the search treats null
    // as empty text.
    EXPECT_EQ(track.m_bitrate.toString(), "0");
    EXPECT_EQ(track.m_isExternalTrack.defaultValueText(), "");
    EXPECT_EQ(track.m_idAlbumArt.toString(), "-1");
    PerformanceData performance;
    EXPECT_EQ(performance.m_trackData.toString(), "");
}

// The texts are compared character by character, spaces included. The order of the question marks
// is what callers bind by.
TEST(ValueText, StatementTexts)
{
    std::ostringstream select, insert, update;
    RavudedoEntitiesStatements::printSelectId(select);
    RavudedoEntitiesStatements::printInsert(insert);
    // The new successor is bound first, then the list, the old successor and last the id of the
    // entity to leave out.
    RavudedoEntitiesStatements::printUpdateNext(update);
    EXPECT_EQ(select.str(),
              "SELECT id FROM RavudedoEntities WHERE listId = ? AND trackId = ? AND databaseUuid = ? ; ");
    EXPECT_EQ(insert.str(), "INSERT INTO RavudedoEntities( listId, trackId, databaseUuid, nextEntityId, "
                            "membershipReference) VALUES ( ? , ?, ?, ? , ? ) ");
    EXPECT_EQ(update.str(),
              "UPDATE RavudedoEntities SET nextEntityId = ? WHERE listId = ? AND nextEntityId = ? AND "
              "id != ? ;");
    // The first argument goes in as an SQL expression and the format as a quoted string. The value
    // counts seconds since 1970 and is shown in local time, so the resulting text depends on the
    // time zone of the machine.
    EXPECT_EQ(strftimeLocalExpression("value", "%d/%m/%Y"),
              "strftime('%d/%m/%Y',datetime(value,'unixepoch','localtime'))");
}

namespace {

class CategoryTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_database = makeDatabase("usb");
        // Kept for the whole test because prepared statements are cached per connection, and the
        // test looks them up on the same one.
        m_connection = m_database->connection();
    }

    std::shared_ptr<Database> m_database;
    std::shared_ptr<UniqueDatabaseConnection> m_connection;
};

} // namespace

TEST_F(CategoryTest, LoadAndSaveRoundTrip)
{
    const long long id = testsupport::insertTrackRow(*m_connection, "/a.mp3");
    Track track;
    // Category values find their rows by the track's own id, so it must be set before the first
    // loadReference or saveReference.
    track.m_id.setValue(id);

    // Missing rows: text empty and null, numbers 0 and not null, dates keep their state.
    EXPECT_EQ(track.m_title.loadReference(*m_connection), 0);
    EXPECT_EQ(track.m_title.value(), "");
    EXPECT_TRUE(track.m_title.isNull());
    EXPECT_EQ(track.m_metaDataText9.loadReference(*m_connection), 0);
    EXPECT_TRUE(track.m_metaDataText9.isNull());
    EXPECT_EQ(track.m_key.loadReference(*m_connection), 0);
    EXPECT_EQ(track.m_key.value(), 0);
    // For a number a missing row is no null: it reads as 0, unlike the row holding NULL further
    // down.
    EXPECT_FALSE(track.m_key.isNull());
    EXPECT_EQ(track.m_dateCreated.loadReference(*m_connection), 0);
    EXPECT_TRUE(track.m_dateCreated.isNull());
    EXPECT_EQ(track.m_dateCreated.toString(), "");

    // A NULL row loads as null.
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO MetaDataInteger (id, type, value) VALUES (?, 5, NULL)", {id}),
              0);
    // The row just inserted has type 5, the category of m_rating. Had it been missing, the rating
    // would load as 0 and not null.
    EXPECT_EQ(track.m_rating.loadReference(*m_connection), 0);
    EXPECT_TRUE(track.m_rating.isNull());

    // Saving twice leaves one row; a null text is written as NULL.
    track.m_title.setValue("House");
    EXPECT_EQ(track.m_title.saveReference(*m_connection), 0);
    track.m_title.setValue("Techno");
    // The save replaces the row with the same id and type, so the count below stays at 1.
    EXPECT_EQ(track.m_title.saveReference(*m_connection), 0);
    // Setting an empty text makes the value null, and the count of rows with a NULL text checks
    // that it is stored that way.
    track.m_artist.setValue("");
    EXPECT_EQ(track.m_artist.saveReference(*m_connection), 0);
    track.m_dateCreated.setValue(86400);
    EXPECT_EQ(track.m_dateCreated.saveReference(*m_connection), 0);
    EXPECT_EQ(testsupport::scalar<long long>(*m_connection, "SELECT COUNT(*) FROM MetaData WHERE type = 1"),
              1);
    EXPECT_EQ(testsupport::scalar<long long>(*m_connection,
                                             "SELECT COUNT(*) FROM MetaData WHERE type = 2 AND text IS NULL"),
              1);
    EXPECT_TRUE(track.m_title.isDirty()) << "saving leaves the dirty flag to the writers";

    // A second track with nothing but the id, so what it shows can only have come from the
    // database.
    Track loaded;
    loaded.m_id.setValue(id);
    EXPECT_EQ(loaded.m_title.loadReference(*m_connection), 0);
    EXPECT_EQ(loaded.m_title.value(), "Techno");
    EXPECT_FALSE(loaded.m_title.isDirty());
    EXPECT_EQ(loaded.m_dateCreated.loadReference(*m_connection), 0);
    EXPECT_EQ(loaded.m_dateCreated.value(), 86400);
    // Only checked for being filled: 86400 is 2 January 1970 in UTC but still 1 January in zones
    // west of it.
    EXPECT_FALSE(loaded.m_dateCreated.toString().empty()) << "the database formats the date";

    // The statements are prepared once per connection and shape.
    EXPECT_TRUE(m_connection->cachedStatement("ValueReferenceWithCategoryBase text MetaData id type", 34));
    // The key spells out the shape of the statement: a load names the column before the table and
    // key columns, a save names it after them.
    EXPECT_TRUE(m_connection->cachedStatement("ValueReferenceWithCategoryBase MetaData id type text", 37));
    const auto prepared =
        m_connection->cachedStatement("ValueReferenceWithCategoryBase text MetaData id type", 34);
    // Title and artist share table and columns and differ only in the bound type, so loading the
    // artist must find the very statement the title prepared.
    EXPECT_EQ(loaded.m_artist.loadReference(*m_connection), 0);
    EXPECT_EQ(m_connection->cachedStatement("ValueReferenceWithCategoryBase text MetaData id type", 34),
              prepared);
    EXPECT_EQ(static_cast<StatementSqlite&>(*prepared).sql(),
              "SELECT text FROM MetaData WHERE id = ? AND type = ?");
    EXPECT_EQ(static_cast<StatementSqlite&>(
                  *m_connection->cachedStatement("ValueReferenceWithCategoryBase MetaData id type text", 37))
                  .sql(),
              "INSERT OR REPLACE INTO MetaData ( id, type, text) VALUES (?, ?, ?)");
}

namespace {

// A held value of the value's own type, so that a read that keeps it shows.
ValueVariant heldSample(const ValueBase& value)
{
    // The variant must match the kind exactly, as setFromVariant refuses an int for a long long.
    // None of the samples is zero, empty or null, so a kept value can be told from a cleared one.
    switch (value.valueKind()) {
    case ValueKind::Int:
        return 3;
    case ValueKind::String:
        return std::string("held");
    case ValueKind::Double:
        return 2.5;
    case ValueKind::Bool:
        return true;
    case ValueKind::Blob:
        return Blob{7};
    // Dates and times are held as 64-bit numbers and fall in here.
    default:
        return 3LL;
    }
}

// Every value of the rows that the readers fill, in a state with a held value.
struct Rows
{
    Rows()
    {
        for (ValueBase* value : values()) {
            value->setFromVariant(heldSample(*value));
            value->setAuxiliaryFromVariant(std::string("held text"));
            // Comes last, so a dirty flag seen later can only stem from the read under test.
            value->clearDirty();
        }
    }
    // The pointers lead into this object and are valid only while it lives. The order is the same
    // for every Rows, so two of them can be compared index by index.
    std::vector<ValueBase*> values()
    {
        std::vector<ValueBase*> all = track.columns();
        for (MappingClassBase* row :
             std::initializer_list<MappingClassBase*>{&performance, &albumArt, &metaData}) {
            for (ValueBase* value : row->columns())
                all.push_back(value);
        }
        // columns() leaves these three out, so they are added by hand to be covered too.
        for (ValueBase* unlisted : std::initializer_list<ValueBase*>{&track.m_drive, &track.m_isInCopiedTrack,
                                                                     &track.m_listTrackNumber1})
            all.push_back(unlisted);
        return all;
    }

    Track track;
    PerformanceData performance;
    AlbumArt albumArt;
    MetaData metaData;
};

// Folds number, flags and text into one string, so that a single comparison covers the whole state
// and a failure prints it.
std::string stateOf(const ValueBase& value)
{
    // valueToString gives an empty text for a date, which would hide a wrong number; rendering
    // dates and times as long long makes it visible.
    return valueToString(value.valueKind() == ValueKind::Date || value.valueKind() == ValueKind::Time
                             ? static_cast<int>(ValueKind::LongLong)
                             : value.valueKind(),
                         value.toVariant()) +
           (value.isNull() ? " null" : "") + (value.isKeyPending() ? " pending" : "") +
           (value.isDirty() ? " dirty" : "") + " text " + value.toString();
}

} // namespace

// The row readers store a column straight into a value. That must leave every kind of value
// as the variant read of the column with the value's type followed by setFromVariant does,
// for every storage class (a NULL keeps or clears the held value as the kind says), and
// date texts as setAuxiliaryFromVariant does. A failed read leaves the value alone.
TEST_F(CategoryTest, ColumnReadsStoreAsTheVariantReads)
{
    std::shared_ptr<StatementInterface> select;
    // Beside the plain storage classes the row has edge cases: an empty text, an empty blob,
    // '12abc', which SQLite reads as 12 when asked for a number, and 9223372036854775807, the
    // largest 64-bit integer, which does not fit an int.
    ASSERT_EQ(m_connection->createStatement(
                  "SELECT 5, 1.5, 'text', '', NULL, x'41', x'', '12abc', 9223372036854775807, -7", select),
              0);
    constexpr int kColumns = 11; // the last one is past the end: read as NULL
    // Held to the end of the test, since the reads depend on the row the statement currently
    // stands on.
    std::lock_guard<StatementInterface> lock(*select);
    ASSERT_EQ(select->executeForNextResult(), 0);
    for (int column = 0; column < kColumns; ++column) {
        // Both sets are built anew for each column; otherwise a value left by the previous column
        // would take the place of the held sample.
        Rows expected;
        Rows read;
        const std::vector<ValueBase*> expectedValues = expected.values();
        const std::vector<ValueBase*> readValues = read.values();
        for (std::size_t i = 0; i < readValues.size(); ++i) {
            ValueBase& reference = *expectedValues[i];
            // Dates and times are stored as numbers, so the reference read asks for a long long.
            const int kind = reference.isDate() || reference.isTime() ? static_cast<int>(ValueKind::LongLong)
                                                                      : reference.valueKind();
            ValueVariant variant;
            // On a failed read the reference is not touched, so its held sample is the state the
            // direct read must leave as well.
            const int code = select->readColumn(kind, column, variant);
            if (code == 0)
                reference.setFromVariant(variant);
            const std::string where = reference.tableName() + "." + reference.columnName() + " (" +
                                      reference.name() + ") column " + std::to_string(column);
            EXPECT_EQ(readValues[i]->readFromColumn(*select, column), code) << where;
            EXPECT_EQ(stateOf(*readValues[i]), stateOf(reference)) << where;

            ValueVariant text;
            // Goes on with the same pair of values, so the text is laid over whatever the first
            // read left. It is asked for as a string whatever the kind of the value.
            const int textCode = select->readColumn(ValueKind::String, column, text);
            if (textCode == 0)
                reference.setAuxiliaryFromVariant(text);
            EXPECT_EQ(readValues[i]->readAuxiliaryFromColumn(*select, column), textCode) << where;
            EXPECT_EQ(stateOf(*readValues[i]), stateOf(reference)) << where << " with its text";
        }
    }

    // Past the last row nothing is read and nothing changes.
    ASSERT_EQ(select->executeForNextResult(), error::Done);
    Rows untouched;
    Rows read;
    const std::vector<ValueBase*> before = untouched.values();
    const std::vector<ValueBase*> after = read.values();
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Column 0 held 5 while the row was current and the samples hold 3, so a read that still
        // stored the old row would show in the state.
        EXPECT_EQ(after[i]->readFromColumn(*select, 0), error::Done);
        EXPECT_EQ(stateOf(*after[i]), stateOf(*before[i])) << after[i]->columnName();
    }
}
