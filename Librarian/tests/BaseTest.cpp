/*
 * Checks the base pieces that other code reports through: the error category, the library
 * exception, Uuid validation and the logging objects. Expected texts are compared literally, so a
 * changed message has to be changed here too. The logging tests read back what LogCapture
 * collected, except for the fatal case, which needs a process of its own.
 */
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Uuid.h"

#include <stdexcept>

using namespace librarian;
using testsupport::LogCapture;

TEST(ErrorCategory, NameAndMessages)
{
    const std::error_category& category = tesselCategory();
    EXPECT_STREQ(category.name(), "Tessel Error");
    EXPECT_EQ(category.message(68),
              "Can't open a database from a newer version of Halcyon Zenith.\nPlease rename or "
              "delete your Halcyon Zenith Database and try again.");
    EXPECT_EQ(category.message(148),
              "Can't start Halcyon Zenith without updating your database.\nEither use an "
              "older version of Halcyon Zenith or update your database.");
    // Codes without a text of their own, including 0 and negative ones, fall back to the number:
    // -5 gives "Error -5".
    for (int code : {0, 3, 111, -5})
        EXPECT_EQ(category.message(code), "Error " + std::to_string(code));
    EXPECT_EQ(makeErrorCode(50).category(), category);
    // std::error_category compares by address, so two category objects would make equal codes
    // differ.
    EXPECT_EQ(&tesselCategory(), &category);
}

TEST(LibraryException, CarriesCodeAndMessage)
{
    try {
        throw exception(113, "Could not get connections from multi connection");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Could not get connections from multi connection");
        EXPECT_EQ(dynamic_cast<const exception&>(e).code(), 113);
    }
}

TEST(Uuid, AcceptsEmptyAnd36Characters)
{
    EXPECT_NO_THROW(Uuid(std::string()));
    EXPECT_NO_THROW(Uuid(std::string(36, 'a')));
    // One below and one above the accepted length of 36.
    for (std::size_t length : {35u, 37u}) {
        try {
            Uuid uuid(std::string(length, 'b'));
            FAIL() << "accepted " << length << " characters";
        } catch (const std::logic_error& e) {
            const std::string text = e.what();
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(text.rfind("isValid(_value)\nPrecondition failed\n", 0), 0u) << text;
            EXPECT_NE(text.find("\n_value = " + std::string(length, 'b')), std::string::npos) << text;
        }
    }
}

TEST(LoggingObject, OneCallbackPerLineWithPrefix)
{
    LogCapture log;
    LoggingObject statement(log.logger(), "");
    LoggingObject database(log.logger(), "database.");
    // The line is delivered when the temporary dies at the end of the statement. The std::endl
    // inside it only adds a line break to the same message.
    statement.logWarning() << "Error in StatementSqlite::executeForNextResult" << std::endl << "status";
    database.logCritical("context") << "x" << 5;
    {
        // Nothing is streamed, yet leaving the block still delivers a line, which is the third one
        // counted below.
        LoggingObject::debughelper<LoggingObject::Debug> empty(statement);
    }

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, LoggingObject::Warning);
    EXPECT_EQ(lines[0].prefix, "");
    EXPECT_EQ(lines[0].message, "Error in StatementSqlite::executeForNextResult\nstatus");
    EXPECT_EQ(lines[1].level, LoggingObject::Critical);
    EXPECT_EQ(lines[1].prefix, "database.context");
    EXPECT_EQ(lines[1].message, "x5");
    EXPECT_EQ(lines[2].level, LoggingObject::Debug);
    EXPECT_EQ(lines[2].message, "");
}

TEST(LoggingObjectDeathTest, FatalLineEndsTheProgram)
{
    // The death test runs the call in a child process and matches its stderr against a regular
    // expression, hence the escaped brackets.
    EXPECT_DEATH(librarianLogSink(LoggingObject::Fatal, "vfs.file", "Internal logic error!"),
                 "Librarian: \\(vfs.file\\) Internal logic error!");
}
