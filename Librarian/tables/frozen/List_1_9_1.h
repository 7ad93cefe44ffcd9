#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

#include <memory>
#include <string>

namespace librarian {

class Database;
class List;
class Track;

// "List" as it stood at schema 1.9.1, for the migrations.
class List_1_9_1 final : public MappingClass<List_1_9_1>, public std::enable_shared_from_this<List_1_9_1>
{
public:
    static constexpr bool kReferencedByOtherTables = true;
    static constexpr const char* kLayoutVersion = "1.9.1";

    List_1_9_1();
    List_1_9_1(const List_1_9_1& other);
    List_1_9_1& operator=(const List_1_9_1& other);
    ~List_1_9_1() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    // Fills an empty path with the title and ";", binds the row to the connection's
    // database (104 when there is none) and inserts it.
    int insert(DatabaseConnectionInterface& connection) override;
    // Inserts through the bound database's connection: 104 without database, 46
    // without connection.
    int save();
    // The Librarian is reached through the database.
    void setDatabase(const std::shared_ptr<Database>& database);
    std::shared_ptr<Database> database() const { return m_database.lock(); }
    // Takes every column of the other row; the database binding stays.
    void assign(const List_1_9_1& other);
    // Sets the title and renames the last component of the path; 115 for a path that
    // cannot be split or joined, and nothing changes then.
    int setTitle(const std::string& title);

    // The list's entries in "ListTrackList". The entry work is the current list's: the
    // table has not changed since, so the snapshot lends its key, title and path to a
    // current row bound to the same database and asks it.
    long long trackCount();
    int highestTrackNumber();
    int addTrack(const std::shared_ptr<Track>& track, int position, bool viaCratePath, bool shiftExisting);
    // Position -1 appends; p makes the first new entry number p + 1. A null track takes no
    // number but counts in the shift. A failure undoes this call's own writes only: the
    // caller's transaction goes on.
    int addTracks(const std::vector<std::shared_ptr<Track>>& tracks, int position, bool viaCratePath,
                  bool shiftExisting);
    int addTracksById(const std::vector<long long>& trackIds, int position);
    int writeTracksById(const std::vector<long long>& trackIds);
    int removeTracks(const std::vector<long long>& trackIds);
    int removeTracksAtPositions(const std::vector<int>& trackNumbers);
    int removeAllTracks();
    // The library-wide id of (id, type), the same on every call; -1 once the database is gone.
    long long librarianId() const;

    int remove();
    // Writes every column by the key (id, type); the statement is prepared once per connection.
    int update();

    ValuePrimaryKey<long long, SchemaData, List_1_9_1_id> m_id;
    ValuePrimaryKey<int, SchemaData, List_1_9_1_type> m_type;
    Value<bool, SchemaData, List_1_9_1_isFolder> m_isFolder;
    Value<std::string, SchemaData, List_1_9_1_title> m_title;
    Value<std::string, SchemaData, List_1_9_1_path> m_path;

private:
    std::shared_ptr<List> currentList(const std::shared_ptr<Database>& database) const;
    void defaultPath();

    std::weak_ptr<Database> m_database;
};

} // namespace librarian
