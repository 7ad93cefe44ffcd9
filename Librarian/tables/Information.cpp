/*
 * Sets up the table that identifies a library file and checks its schema version against the one
 * this code knows. The table has to exist before the row is ensured, because that step begins by
 * selecting from it. What the select finds then decides between inserting a row, filling in a
 * uuid, accepting the file as it is and refusing it. New uuids come from the kernel's random
 * source.
 */
#include "Librarian/tables/Information.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <sys/random.h>

namespace librarian {

namespace {
// Result for a file that this code must not use because of its schema version; the other results
// here come from the error codes or the connection.
constexpr int kNewerVersion = 11;
} // namespace

const std::string& Information::staticTableName()
{
    static const std::string name = "Information";
    return name;
}

Information::Information()
    : m_id(true,
           [] {
               SchemaData::registerPrimaryKey(Information_id, staticTableName(), "id", true, true, {},
                                              "PRIMARY KEY");
           }),
      m_uuid([] { SchemaData::registerColumn(Information_uuid, staticTableName(), "uuid"); }),
      m_schemaVersionMajor([] {
          SchemaData::registerColumn(Information_schemaVersionMajor, staticTableName(), "schemaVersionMajor");
      }),
      m_schemaVersionMinor([] {
          SchemaData::registerColumn(Information_schemaVersionMinor, staticTableName(), "schemaVersionMinor");
      }),
      m_schemaVersionPatch([] {
          SchemaData::registerColumn(Information_schemaVersionPatch, staticTableName(), "schemaVersionPatch");
      }),
      m_currentPlayedIndiciator([] {
          SchemaData::registerColumn(Information_currentPlayedIndiciator, staticTableName(),
                                     "currentPlayedIndiciator");
      }),
      m_lastRekordBoxLibraryImportReadCounter([] {
          SchemaData::registerColumn(Information_lastRekordBoxLibraryImportReadCounter, staticTableName(),
                                     "lastRekordBoxLibraryImportReadCounter");
      })
{
}

Information::Information(const Information& other) = default;
Information& Information::operator=(const Information& other) = default;
Information::~Information() = default;

const Information::ColumnList& Information::columnList()
{
    using R = Information;
    static const ColumnList columns = {&memberValue<R, &R::m_id>,
                                       &memberValue<R, &R::m_uuid>,
                                       &memberValue<R, &R::m_schemaVersionMajor>,
                                       &memberValue<R, &R::m_schemaVersionMinor>,
                                       &memberValue<R, &R::m_schemaVersionPatch>,
                                       &memberValue<R, &R::m_currentPlayedIndiciator>,
                                       &memberValue<R, &R::m_lastRekordBoxLibraryImportReadCounter>};
    return columns;
}

// Safe to repeat on an existing file: a table is only given its indexes, and a view of that name
// is left alone, since SQLite does not allow a table and a view to share a name.
int Information::createTableWhenMissing(DatabaseConnectionInterface& connection)
{
    Information row;
    // An existing table may lack its indexes after a creation that did not finish.
    if (connection.tableExists(staticTableName()))
        return connection.createIndexes(row.columns());
    if (connection.viewExists(staticTableName()))
        return error::Success;
    return connection.createTable(staticTableName(), row.columns());
}

// Works on the row with id 1 alone. Failures of the database come back as result codes, but a
// failure to get random bytes for a new uuid leaves as an exception.
int Information::ensureInformationRow(DatabaseConnectionInterface& connection)
{
    std::shared_ptr<StatementInterface> select;
    if (const int result = connection.createStatement("SELECT uuid, schemaVersionMajor, schemaVersionMinor, "
                                                      "schemaVersionPatch FROM Information WHERE id = ?",
                                                      select))
        return result;

    std::string uuid;
    int major = 0, minor = 0, patch = 0;
    int loaded;
    {
        std::lock_guard<StatementInterface> lock(*select);
        select->bindValue(ValueVariant(1), 1);
        loaded = select->executeForNextResult();
        if (loaded == error::Success) {
            ValueVariant value;
            // A null uuid does not arrive as a string. The index test keeps std::get from
            // throwing, and the uuid stays empty, which is treated below as missing.
            if (select->readColumn(ValueKind::String, 0, value) == error::Success &&
                value.index() == variant_index::String)
                uuid = std::get<std::string>(value);
            select->readInt(1, major);
            select->readInt(2, minor);
            select->readInt(3, patch);
        }
    }
    // Done is not a failure here: it means that the table has no row yet.
    if (loaded != error::Success && loaded != error::Done)
        return loaded;

    const auto newer = [&] {
        return major > kCurrentMajor || minor > kCurrentMinor || patch > kCurrentPatch;
    };
    if (loaded == error::Done) {
        // The version is written only with a new row, here as 1, 17, 0. The values must keep the
        // order of the named columns.
        return connection.executeWithValues(
            "INSERT INTO Information (id, uuid, schemaVersionMajor, schemaVersionMinor, schemaVersionPatch, "
            "currentPlayedIndiciator, lastRekordBoxLibraryImportReadCounter) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {1, createUuidString(), kCurrentMajor, kCurrentMinor, kCurrentPatch, 0LL, 0});
    }
    // An equal major version is enough, whatever the minor: a file of 1.18.0 is accepted, while
    // one of 2.0.0 is answered with 11. Nothing is written in either case.
    if (!uuid.empty())
        return major == kCurrentMajor || !newer() ? error::Success : kNewerVersion;
    // Checked before the update, so a file that is refused does not get a uuid first.
    if (major != kCurrentMajor && newer())
        return kNewerVersion;
    // Leaves the stored version numbers alone, so an older file still tells which schema it was
    // written with.
    return connection.executeWithValues("UPDATE Information SET uuid = ? WHERE id = ?",
                                        {createUuidString(), 1});
}

std::string createUuidString()
{
    unsigned char bytes[16];
    std::size_t filled = 0;
    // The call may deliver fewer bytes than asked for, so each round requests only the rest. A
    // signal that interrupts it leads to another try; other errors end in an exception.
    while (filled < sizeof bytes) {
        const ssize_t count = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(count);
    }
    // Marks the value as a random (version 4) uuid: the upper half of byte 6 becomes 4, so 0xAB
    // turns into 0x4B, and the top two bits of byte 8 become 10, so 0xFF turns into 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // Room for 32 digits, 4 hyphens and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

} // namespace librarian
