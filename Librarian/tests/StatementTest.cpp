/*
 * Runs SQL statements against a database file and checks the codes, values and log lines that come
 * back. The fixture opens a connection and creates table t before each test, and tests take their
 * statements from its helper, or straight from the connection when creation is meant to fail. A
 * statement is bound, stepped onto a row and then read; it is reset, by clearAndReset or by
 * releasing its lock, before new values are bound. Code 0 means success or a row, and Done means
 * that no row is there. The later tests cover the REGEXP function and the escaping of LIKE
 * patterns.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/LikeEscape.h"
#include "Librarian/sqlite/Statement.h"

#include <sqlite3.h>

using namespace librarian;

namespace {

// Each test gets its own connection and a table t with one column per common storage class. The
// UNIQUE name column is what the constraint test relies on.
class StatementTest : public testsupport::LibraryTest
{
protected:
    // The base set-up comes first because the log, the database factory and the folders used below
    // are inherited from it. The assertions stop the set-up early, so a test does not run on a
    // closed connection or without its table.
    void SetUp() override
    {
        LibraryTest::SetUp();
        m_database = makeDatabase("usb1");
        m_connection = DatabaseConnectionSqlite::createDatabaseConnection(
            m_log.logger(), *m_database, folder("usb1") + "/m.db", 0, 1, false);
        ASSERT_FALSE(m_connection->isClosed());
        ASSERT_EQ(m_connection->executeWithValues(
                      "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, value REAL, data BLOB)", {}),
                  0);
        // Tests count log lines, so whatever opening the connection and creating the table wrote
        // must not be among them.
        m_log.clear();
    }

    // The connection is let go before the base class tears down, so the file is no longer held
    // open by this fixture at that point.
    void TearDown() override
    {
        m_connection.reset();
        LibraryTest::TearDown();
    }

    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one. A failed creation therefore gives the caller an empty pointer, so
    // SQL that is meant to fail goes to createStatement directly.
    std::shared_ptr<StatementInterface> statement(const std::string& sql)
    {
        std::shared_ptr<StatementInterface> created;
        EXPECT_EQ(m_connection->createStatement(sql, created), 0) << sql;
        return created;
    }

    std::shared_ptr<Database> m_database;
    std::unique_ptr<DatabaseConnectionSqlite> m_connection;
};

} // namespace

// Follows one statement through its life: before the first row, on a row, on a NULL column and
// after the last row. Reading needs a current row, so both ends give Done instead of a value.
TEST_F(StatementTest, ResultCodes)
{
    auto insert = statement("INSERT INTO t (id, name, value) VALUES (?, ?, ?)");
    ASSERT_EQ(insert->bindValues({1, std::string("a"), 1.5}), 0);
    EXPECT_EQ(insert->executeForNextResult(), error::Done);
    // SQLite takes new bindings only on a statement that has been reset since its last step, so
    // the second row needs this call first.
    insert->clearAndReset();
    ASSERT_EQ(insert->bindValues({2, std::string("b"), NullValue()}), 0);
    // An insert yields no rows: execute reports the finished run as 0, while executeForNextResult
    // above reports the same outcome as Done.
    EXPECT_EQ(insert->execute(), 0);

    auto select = statement("SELECT id, name, value FROM t ORDER BY id");
    int number = -1;
    EXPECT_EQ(select->readInt(0, number), error::Done) << "no row yet";
    ASSERT_EQ(select->executeForNextResult(), 0);
    EXPECT_EQ(select->readInt(0, number), 0);
    EXPECT_EQ(number, 1);
    // A wrong kind still writes to the output: number held 1 from the read above and is 0
    // afterwards. A NULL column behaves differently and leaves the variable as it was.
    EXPECT_EQ(select->readInt(1, number), error::WrongValueKind) << "text read as a number";
    EXPECT_EQ(number, 0);
    ASSERT_EQ(select->executeForNextResult(), 0);
    double value = 7.0;
    EXPECT_EQ(select->readDouble(2, value), error::NullValue);
    EXPECT_EQ(value, 7.0) << "a NULL column leaves the output alone";
    ValueVariant variant;
    // The statement stands on the second row here, so the refusal comes from the kind number and
    // not from a missing row.
    EXPECT_EQ(select->readColumn(8, 0, variant), error::UnreadableColumnKind);
    EXPECT_EQ(select->readColumn(11, 0, variant), error::UnreadableColumnKind);
    EXPECT_EQ(select->executeForNextResult(), error::Done);
    EXPECT_EQ(select->readInt(0, number), error::Done) << "after the last row";

    // SQL without any command, be it empty or just a comment, is no error at creation. It shows up
    // at the first step, as NoStatement, while a read reports Done as it does whenever no row is
    // there.
    auto empty = statement("");
    EXPECT_EQ(empty->executeForNextResult(), error::NoStatement);
    EXPECT_EQ(empty->readInt(0, number), error::Done);
    auto comment = statement("-- nothing");
    EXPECT_EQ(comment->executeForNextResult(), error::NoStatement);

    auto tooMany = statement("SELECT ?, ?");
    EXPECT_EQ(tooMany->bindValues({1, 2, 3}), error::BindFailed);
}

// Every typed read against every storage class: the stored kind (and integers read as
// doubles) is read, NULL leaves the output alone, anything else is the wrong kind.
TEST_F(StatementTest, TypedReadsByStorageClass)
{
    // One row holds all five storage classes, and it stays current for the whole test because
    // reads do not step the statement. The blob x'41' is the single byte of the letter A.
    auto select = statement("SELECT 5, 1.5, 'text', NULL, x'41'");
    ASSERT_EQ(select->executeForNextResult(), 0);
    const int ok = 0, null = error::NullValue, wrong = error::WrongValueKind;
    // Outputs start as 9; a wrong kind leaves the output empty.
    struct Case
    {
        // The expected outputs are kept as text so that one table serves every reader type.
        // std::to_string prints doubles with six decimals, hence 5.000000 for the integer 5 read
        // as a double.
        const char* reader;
        int codes[5]; // integer, real, text, NULL, blob
        const char* read[5];
    };
    const Case cases[] = {
        {"int", {ok, wrong, wrong, null, wrong}, {"5", "0", "0", "9", "0"}},
        {"int64", {ok, wrong, wrong, null, wrong}, {"5", "0", "0", "9", "0"}},
        {"double",
         {ok, ok, wrong, null, wrong},
         {"5.000000", "1.500000", "0.000000", "9.000000", "0.000000"}},
        // A blob's bytes are text to SQLite.
        {"string", {wrong, wrong, ok, null, ok}, {"", "", "text", "9", "A"}},
    };
    for (const Case& c : cases) {
        const std::string reader = c.reader;
        for (int column = 0; column < 5; ++column) {
            // Starting from -1 and 9 makes the three outcomes distinct: a good read gives the
            // column's value, a wrong kind gives 0 or an empty text, and NULL leaves the 9.
            int code = -1;
            std::string read;
            if (reader == "int") {
                int out = 9;
                code = select->readInt(column, out);
                read = std::to_string(out);
            } else if (reader == "int64") {
                long long out = 9;
                code = select->readInt64(column, out);
                read = std::to_string(out);
            } else if (reader == "double") {
                double out = 9;
                code = select->readDouble(column, out);
                read = std::to_string(out);
            } else {
                std::string out = "9";
                code = select->readString(column, out);
                read = out;
            }
            EXPECT_EQ(code, c.codes[column]) << reader << " column " << column;
            EXPECT_EQ(read, c.read[column]) << reader << " column " << column;
        }
    }
}

TEST_F(StatementTest, ConstraintAndReadOnly)
{
    // This first 'x' is what makes the next insert of the same name break the UNIQUE rule.
    ASSERT_EQ(m_connection->executeWithValues("INSERT INTO t (name) VALUES ('x')", {}), 0);
    m_log.clear();
    auto duplicate = statement("INSERT INTO t (name) VALUES ('x')");
    EXPECT_EQ(duplicate->executeForNextResult(), error::ConstraintViolation);
    // The failed step must log exactly one line, as a warning and not as a critical error, since
    // callers can meet a duplicate in normal use of a unique column.
    ASSERT_EQ(m_log.lines().size(), 1u);
    EXPECT_EQ(m_log.lines()[0].level, LoggingObject::Warning);
    EXPECT_NE(m_log.lines()[0].message.find("* Error: SQLITE_CONSTRAINT"), std::string::npos);

    // From here on the connection refuses writes. The name 'y' is new to the table, so the code
    // below cannot stem from the constraint, and unlike the duplicate this refusal must leave the
    // log empty.
    ASSERT_EQ(m_connection->executeWithValues("PRAGMA query_only = ON", {}), 0);
    m_log.clear();
    EXPECT_EQ(statement("INSERT INTO t (name) VALUES ('y')")->executeForNextResult(), error::ReadOnly);
    EXPECT_TRUE(m_log.lines().empty());
}

// The same bad SQL goes through both ways of making a statement: createStatement returns the code
// and logs, the constructor throws an exception that carries the code.
TEST_F(StatementTest, SyntaxErrorFailsCreation)
{
    // The output starts as a valid statement, not as an empty pointer; otherwise a call that
    // cleared it on failure would go unnoticed.
    std::shared_ptr<StatementInterface> kept = statement("SELECT 1");
    std::shared_ptr<StatementInterface> out = kept;
    EXPECT_EQ(m_connection->createStatement("SELEKT 1", out), error::StatementCreationFailed);
    EXPECT_EQ(out, kept) << "the output stays as it was";
    EXPECT_EQ(m_log.count("Error in StatementSqlite::initialize (1)", LoggingObject::Critical), 1);
    try {
        // The exception text is SQLite's general wording for the result code, not the detailed
        // message that names the offending word. FAIL is reached only when the constructor does
        // not throw.
        StatementSqlite direct(m_log.logger(), "SELEKT 1", m_connection.get());
        FAIL();
    } catch (const exception& e) {
        EXPECT_EQ(e.code(), error::StatementCreationFailed);
        EXPECT_STREQ(e.what(), "SQL logic error");
    }
    EXPECT_EQ(m_connection->checkStatement("SELECT 1"), 0);
    EXPECT_EQ(m_connection->checkStatement("SELEKT"), error::StatementCreationFailed);
}

TEST_F(StatementTest, ValuesRoundTrip)
{
    auto insert = statement("INSERT INTO t (id, value, data) VALUES (?, ?, ?)");
    // A float is widened to a double for the REAL column and narrowed again on reading. Widening
    // is exact, so 0.1f comes back as the very same float and can be compared with ==.
    ASSERT_EQ(insert->executeWithValues({1, 0.1f, Blob{1, 2, 3}}), 0);
    ASSERT_EQ(insert->executeWithValues({2, 2.0, Blob{}}), 0);

    auto select = statement("SELECT value, data, typeof(data) FROM t ORDER BY id");
    ASSERT_EQ(select->executeForNextResult(), 0);
    float single = 0;
    EXPECT_EQ(select->readFloat(0, single), 0);
    EXPECT_EQ(single, 0.1f);
    Blob blob;
    EXPECT_EQ(select->readBlob(1, blob), 0);
    EXPECT_EQ(blob, (Blob{1, 2, 3}));
    ASSERT_EQ(select->executeForNextResult(), 0);
    std::string storage;
    EXPECT_EQ(select->readString(2, storage), 0);
    EXPECT_EQ(storage, "null") << "an empty blob is bound as NULL";

    // Each column is an edge case: a blob of length zero, which reads back as Null, a text with a
    // NUL in the middle, and a comparison, which SQLite answers with the integer 1.
    auto zero = statement("SELECT zeroblob(0), 'a' || char(0) || 'b', 5 > 3");
    ASSERT_EQ(zero->executeForNextResult(), 0);
    ValueVariant value;
    EXPECT_EQ(zero->readColumn(ValueKind::Blob, 0, value), 0);
    EXPECT_EQ(value.index(), variant_index::Null);
    EXPECT_EQ(zero->readColumn(ValueKind::String, 1, value), 0);
    // The length 3 has to be given, because a std::string built from the bare literal would end at
    // the NUL and hold just "a".
    EXPECT_EQ(std::get<std::string>(value), std::string("a\0b", 3)) << "a NUL is part of the text";
    bool truth = false;
    EXPECT_EQ(zero->readBool(2, truth), 0);
    EXPECT_TRUE(truth);

    // A text with a NUL inside is stored and read back whole, by every reader.
    const std::string named("m\0x", 3);
    ASSERT_EQ(statement("INSERT INTO t (id, name) VALUES (3, ?)")->executeWithValues({named}), 0);
    // The cast to a blob is needed to count all three bytes, since SQLite's length() of a text
    // stops at the first NUL. The comparison with the bound copy shows that binding keeps the tail
    // as well.
    auto read = statement("SELECT name, length(CAST(name AS BLOB)), name = ? FROM t WHERE id = 3");
    ASSERT_EQ(read->bindValues({named}), 0);
    ASSERT_EQ(read->executeForNextResult(), 0);
    std::string text;
    EXPECT_EQ(read->readString(0, text), 0);
    EXPECT_EQ(text, named);
    bool null = true;
    text.clear();
    EXPECT_EQ(read->readCell(0, text, null), 0);
    EXPECT_EQ(text, named);
    EXPECT_EQ(read->readColumn(ValueKind::String, 0, value), 0);
    EXPECT_EQ(value, ValueVariant(named));
    long long bytes = 0;
    EXPECT_EQ(read->readInt64(1, bytes), 0);
    EXPECT_EQ(bytes, 3);
    EXPECT_EQ(read->readBool(2, truth), 0);
    EXPECT_TRUE(truth) << "compared whole, not up to the NUL";
}

// Shared statements are handed over by their lock: releasing it resets the statement and clears
// its parameters.
TEST_F(StatementTest, UnlockResetsForTheNextUser)
{
    ASSERT_EQ(m_connection->executeWithValues("INSERT INTO t (id) VALUES (1), (2)", {}), 0);
    auto select = statement("SELECT id FROM t WHERE id >= ? ORDER BY id");
    {
        std::lock_guard<StatementInterface> lock(*select);
        // Parameter positions start at 1. With 2 bound, the query finds row 2 and the block is
        // left while the statement still stands on it.
        select->bindValue(ValueVariant(2), 1);
        ASSERT_EQ(select->executeForNextResult(), 0);
    }
    // The next user starts before the first row with every parameter NULL.
    std::lock_guard<StatementInterface> lock(*select);
    // Nothing compares as greater than or equal to NULL, so no row is found. Had the 2 stayed
    // bound after the reset, row 2 would come again with code 0.
    EXPECT_EQ(select->executeForNextResult(), error::Done);
}

// The limit is tried from both sides: 100 characters are shown whole, 101 are cut to the first 97
// plus three dots, which again makes 100.
TEST_F(StatementTest, StatusBlockCutsLongSql)
{
    const std::string head = "SELECT * FROM missing_table WHERE ";
    for (std::size_t length : {100u, 101u}) {
        // The head is 34 characters long, so 66 or 67 times 'x' fill the rest. They form a single
        // column name, which keeps the syntax valid and leaves the missing table as the error.
        const std::string sql = head + std::string(length - head.size(), 'x');
        std::shared_ptr<StatementInterface> out;
        m_log.clear();
        m_connection->createStatement(sql, out);
        const std::string message = m_log.lines().at(0).message;
        const std::string shown = length == 100 ? sql : sql.substr(0, 97) + "...";
        // The line break after the shown text is part of the search, so a query printed longer
        // than expected does not pass.
        EXPECT_NE(message.find("* Query string: " + shown + "\n"), std::string::npos) << message;
        EXPECT_NE(message.find("* Error: SQLITE_ERROR ( no such table: missing_table)"), std::string::npos);
    }
}

TEST_F(StatementTest, ResultNames)
{
    EXPECT_EQ(sqliteResultName(SQLITE_CONSTRAINT_UNIQUE), "SQLITE_CONSTRAINT_UNIQUE");
    EXPECT_EQ(sqliteResultName(SQLITE_IOERR_SHORT_READ), "SQLITE_IOERR_SHORT_READ");
    // An extended code keeps its primary code in the low byte. An unknown extension of BUSY falls
    // back to the primary name, while 1234 has 210 in its low byte, which names nothing, so the
    // number itself is shown.
    EXPECT_EQ(sqliteResultName((99 << 8) | SQLITE_BUSY), "SQLITE_BUSY");
    EXPECT_EQ(sqliteResultName(1234), "SQLITE_UNKNOWN(1234)");
}

TEST_F(StatementTest, BusyPrepareRetriesTwentyTimes)
{
    testsupport::SleepRecorder sleeps;
    // Another connection holds the file exclusively; a fresh connection cannot even
    // read the schema.
    auto holder = DatabaseConnectionSqlite::createDatabaseConnection(m_log.logger(), *m_database,
                                                                     folder("usb1") + "/m.db", 0, 1, false);
    ASSERT_EQ(holder->executeWithValues("BEGIN EXCLUSIVE", {}), 0);
    ASSERT_EQ(holder->executeWithValues("INSERT INTO t (id) VALUES (9)", {}), 0);
    // The connection opens although the file is locked; the lock is met when a statement is
    // prepared. The log is cleared afterwards so that only that call is counted.
    auto blocked = DatabaseConnectionSqlite::createDatabaseConnection(m_log.logger(), *m_database,
                                                                      folder("usb1") + "/m.db", 0, 1, false);
    m_log.clear();
    std::shared_ptr<StatementInterface> out;
    EXPECT_EQ(blocked->createStatement("SELECT id FROM t", out), error::StatementCreationFailed);
    // Nineteen retry lines and one final busy line make twenty attempts: the last one reports the
    // failure instead of announcing another try.
    EXPECT_EQ(m_log.count("Got BUSY result from prepare, retrying ...", LoggingObject::Critical), 19);
    EXPECT_EQ(m_log.count("Error in StatementSqlite::initialize (busy)"), 1);
    EXPECT_EQ(holder->executeWithValues("COMMIT", {}), 0);
    // The same connection works once the holder has committed, so a failed busy wait leaves no
    // lasting damage.
    EXPECT_EQ(blocked->createStatement("SELECT id FROM t", out), 0);
}

// The pattern must cover the whole text, case counts, and matching goes by bytes: the two-byte
// letter in "caf\xc3\xa9" needs two dots.
TEST_F(StatementTest, Regexp)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        int expected;
    };
    const Case cases[] = {
        {"abc", "abc", 1},
        {"xabcx", "abc", 0},
        {"xabcx", ".*abc.*", 1},
        {"ABC", "abc", 0},
        {"", "", 1},
        {"a", "", 0},
        {"", "a*", 1},
        {"caf\xc3\xa9", "caf..", 1},
        {"caf\xc3\xa9", "caf.", 0},
    };
    auto select = statement("SELECT ? REGEXP ?");
    for (const Case& c : cases) {
        // The lock is taken anew for each case because its release resets the statement, which the
        // next bindValues depends on.
        std::lock_guard<StatementInterface> lock(*select);
        select->bindValues({std::string(c.text), std::string(c.pattern)});
        ASSERT_EQ(select->executeForNextResult(), 0) << c.text << " / " << c.pattern;
        int result = -1;
        select->readInt(0, result);
        EXPECT_EQ(result, c.expected) << c.text << " / " << c.pattern;
    }
    // The operator has the text on the left, but SQLite passes the pattern as the function's first
    // argument, so the direct call names the pattern first. Numbers are matched by their text.
    auto number = statement("SELECT 123 REGEXP '[0-9]+', regexp('[0-9]+', 12)");
    ASSERT_EQ(number->executeForNextResult(), 0);
    int a = 0, b = 0;
    number->readInt(0, a);
    number->readInt(1, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    // An embedded NUL is part of the text and of the pattern.
    auto nul = statement("SELECT CAST(X'61006263' AS TEXT) REGEXP 'a', CAST(X'61006263' AS TEXT) REGEXP ?");
    // The bytes 61 00 62 63 are an a, a NUL, then b and c. If the text were read only up to the
    // NUL, the pattern 'a' would match it and the first result would be 1.
    ASSERT_EQ(nul->bindValues({std::string("a\0bc", 4)}), 0);
    ASSERT_EQ(nul->executeForNextResult(), 0);
    nul->readInt(0, a);
    nul->readInt(1, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);

    // A long text is matched without the program running out of stack: a simple
    // pattern matches, one that would need too deep a search ends the statement.
    auto longText = statement("SELECT replace(hex(zeroblob(500000)), '0', 'a') REGEXP '[ab]*'");
    // 500000 zero bytes give one million hex digits, each then replaced by 'a'. A character class
    // can be repeated over them without a search level per character, unlike the alternation in
    // the next statement.
    ASSERT_EQ(longText->executeForNextResult(), 0);
    longText->readInt(0, a);
    EXPECT_EQ(a, 1);
    auto deep = statement("SELECT replace(hex(zeroblob(500000)), '0', 'a') REGEXP '(a|b)*'");
    EXPECT_EQ(deep->executeForNextResult(), error::StepFailed);
}

TEST_F(StatementTest, RegexpFailuresEndTheStatement)
{
    for (const char* sql : {"SELECT NULL REGEXP 'a'", "SELECT 'a' REGEXP NULL"}) {
        auto select = statement(sql);
        EXPECT_EQ(select->executeForNextResult(), error::StepFailed) << sql;
        // sqlite3_errmsg describes the latest call on the connection, so it is read straight after
        // the failing step, before anything else uses the connection.
        EXPECT_STREQ(sqlite3_errmsg(m_connection->handle()),
                     "SQL function regexp() called with invalid arguments.\n");
    }
    auto unbalanced = statement("SELECT 'a' REGEXP '(a'");
    EXPECT_EQ(unbalanced->executeForNextResult(), error::StepFailed);
    // rfind with position 0 can only match at the start, so this checks the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(std::string(sqlite3_errmsg(m_connection->handle())).rfind("SQL function regexp() failed", 0),
              0u);
}

TEST(LikeEscape, Table)
{
    struct Case
    {
        std::string text;
        std::string escaped;
        char escape;
    };
    // With all these characters in the text no unused one is left, and 'z' is taken although it
    // occurs. It must then escape itself: the final "z%" becomes "zz" for the z and "z%" for the
    // percent sign.
    const std::string everyCandidate = "\\!$&/()=*+?abcdefghijklmnopqrstuvwxyz";
    const Case cases[] = {
        {"50% off", "50\\% off", '\\'},
        {"a\\b_c", "a\\b!_c", '!'},
        {"back\\slash", "back\\slash", 0},
        {"", "", 0},
        {everyCandidate + "%", "\\!$&/()=*+?abcdefghijklmnopqrstuvwxyzzz%", 'z'},
    };
    for (const Case& c : cases) {
        // The start value is neither 0 nor an expected escape, so the cases without a wildcard
        // prove that 0 is really written. Their text stays unchanged, even a backslash in it.
        char escape = 'Q';
        EXPECT_EQ(escapeLikePattern(c.text, escape), c.escaped) << c.text;
        EXPECT_EQ(escape, c.escape) << c.text;
    }
}

// Each search text has a decoy that matches only if its wildcard stays active: '500 off' for "50%"
// and 'axb' for "a_b".
TEST_F(StatementTest, EscapedPatternMatchesLiterally)
{
    ASSERT_EQ(m_connection->executeWithValues(
                  "INSERT INTO t (name) VALUES ('50% off'), ('500 off'), ('a_b'), ('axb')", {}),
              0);
    for (const auto& [text, expected] : {std::pair<std::string, int>{"50%", 1}, {"a_b", 1}}) {
        char escape = 0;
        // The closing percent sign is added after escaping, so it remains a wildcard: "50%"
        // becomes "50\%%", which means a name that begins with 50%.
        const std::string pattern = m_connection->escapeLikePattern(text, escape) + "%";
        auto select = statement("SELECT COUNT(*) FROM t WHERE name LIKE ? ESCAPE ?");
        select->bindValues({pattern, std::string(1, escape)});
        ASSERT_EQ(select->executeForNextResult(), 0);
        int count = 0;
        select->readInt(0, count);
        EXPECT_EQ(count, expected) << text;
    }
}
