#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace librarian {

// Result code of the library: 0 is success, every other value names one failure.
using EErrorCode = int;

namespace error {
enum : EErrorCode
{
    Success = 0,
    MigrationStepException = 1,
    WrongValueKind = 2,
    StatementCreationFailed = 3,
    StepFailed = 4,
    UnknownVariantAlternative = 5,
    UnreadableColumnKind = 6,
    BindFailed = 7,
    Done = 9,
    CreateIndexFailed = 10,
    NoDatabaseForObject = 12,
    NotFound = 14,
    NoPerformanceDataConnection = 15,
    ReadOnly = 16,
    NoPrimaryConnection = 17,
    NoCurrentDevice = 18,
    UnsupportedConnectionType = 19,
    NoMultipleConnection = 20,
    DatabaseOfRowGone = 21,
    NoDatabase = 22,
    UnknownSearchTable = 23,
    NoStatement = 24,
    Busy = 25,
    AlreadyAttached = 28,
    Interrupted = 29,
    TrackRemovalFailed = 30,
    NoDatabaseHoldsTrack = 35,
    TrackNotFound = 38,
    NoLibrarianOfDatabase = 44,
    NoMainConnection = 46,
    NoPerformanceConnection = 47,
    ExternalTrackNotResolved = 48,
    NoDevice = 50,
    DatabaseVanished = 51,
    SameDatabase = 53,
    NoCollectionGiven = 54,
    NoHistoryDatabase = 57,
    TrackRowNotFound = 59,
    NotAListCollection = 62,
    NoCurrentHistoryList = 60,
    TableExists = 65,
    UnsupportedAlteration = 67,
    NewerDatabaseVersion = 68,
    NoMigrationDatabase = 73,
    LegacyCopyFailed = 79,
    UnsupportedFileKind = 81,
    NoMatchingDatabase = 82,
    NoTargetCollection = 86,
    NullValue = 87,
    NotSupported = 88,
    NoAttachedDatabase = 89,
    EmptyName = 90,
    ConstraintViolation = 92,
    MissingKey = 93,
    KeyNotGenerated = 94,
    IntegrityCheckFailed = 97,
    OpenFailed = 98,
    CloseFailed = 99,
    NotOpen = 100,
    TrackNotInDatabase = 103,
    NoDatabaseOfType = 104,
    NotThisListsCollection = 105,
    CreateDirectoryFailed = 109,
    NoLibrarian = 110,
    UnsupportedDatabaseType = 111,
    UnsupportedSchemaType = 112,
    NoConnectionsInMultiConnection = 113,
    NoUniqueConnection = 114,
    InvalidListPath = 115,
    NoLibrarianOfList = 117,
    WrongConnectionType = 118,
    AlreadyInMultiConnection = 119,
    RowNotFoundOnce = 121,
    NegativeSchemaVersion = 123,
    ConnectionCreationFailed = 142,
    ClearBindingsFailed = 145,
    RowIdBelowRowCount = 146,
    DatabaseNeedsUpdate = 148,
    MigrationNotRun = 149,
    // The crate tree and the track collection.
    ColumnNotJoinable = 23,
    MoveBeyondLastRow = 36,
    NothingToMove = 39,
    TitleUsedUnderParent = 116,
    BrokenSiblingChain = 143,
    RowNotFound = 144,
    MoveIntoOwnSubtree = 150,
    // A write waited for a lock that the calling thread holds through another connection.
    LockedByOwnThread = 151,
};
} // namespace error

// Thrown where an operation cannot return a code (constructors, nested operations);
// the library's boundary operations turn it back into its code.
class exception : public std::exception
{
public:
    exception(EErrorCode code, std::string message);
    const char* what() const noexcept override;
    EErrorCode code() const noexcept { return m_code; }

private:
    std::string m_message;
    EErrorCode m_code;
};

// The category through which result codes reach the application as std::error_code.
class Tessel_category_impl : public std::error_category
{
public:
    ~Tessel_category_impl() override;
    const char* name() const noexcept override;
    std::string message(int code) const override;
};

const std::error_category& tesselCategory();
std::error_code makeErrorCode(EErrorCode code);

// Text of a broken precondition: the expression, "Precondition failed", the source
// location and, when given, a detail line.
std::string preconditionText(const char* expression, const char* file, int line,
                             const std::string& detail = {});

} // namespace librarian
