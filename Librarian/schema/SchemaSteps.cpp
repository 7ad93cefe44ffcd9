#include "Librarian/schema/SchemaSteps.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/Information.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListHierarchy.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/ListView.h"
#include "Librarian/tables/MetaData.h"
#include "Librarian/tables/Pack.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Ravudedos.h"
#include "Librarian/tables/Track.h"

#include <mutex>

namespace librarian {

namespace {

int notYetBuilt(DatabaseConnectionInterface&)
{
    return error::Success;
}

// Packs and the change log belong to databases that keep one; a file opened without a
// database object (tools, tests) has neither.
int changeLogStep(DatabaseConnectionInterface& connection, int (*step)(DatabaseConnectionInterface&))
{
    if (!connection.database())
        return error::Success;
    try {
        return step(connection);
    } catch (const exception& failure) {
        return failure.code();
    }
}

int createPackTable(DatabaseConnectionInterface& connection)
{
    return changeLogStep(connection, &Pack::createTable);
}

int createChangeLogTable(DatabaseConnectionInterface& connection)
{
    return changeLogStep(connection, &ChangeLog::createTable);
}

int createChangeLogTriggers(DatabaseConnectionInterface& connection)
{
    return changeLogStep(connection, &ChangeLog::createTriggers);
}

// The id-numbering guards of the track table; a failure ends the schema creation with its
// code.
int createTrackTriggers(DatabaseConnectionInterface& connection)
{
    try {
        return Track::createTriggers(connection);
    } catch (const exception& failure) {
        return failure.code();
    }
}

int createListViews(DatabaseConnectionInterface& connection)
{
    static const char* const views[] = {
        "CREATE VIEW IF NOT EXISTS Playlist AS SELECT id, title FROM List WHERE type = 1",
        "CREATE VIEW IF NOT EXISTS Historylist AS SELECT id, title FROM List WHERE type = 2",
        "CREATE VIEW IF NOT EXISTS Preparelist AS SELECT id, title FROM List WHERE type = 3",
        ("CREATE VIEW IF NOT EXISTS Crate AS SELECT id AS id, title AS title, path AS path FROM List WHERE "
         "type = 4"),
    };
    for (const char* view : views) {
        if (const int result = connection.executeWithValues(view, {}))
            return result;
    }
    return error::Success;
}

std::vector<SchemaStep> builtInSteps(int fileKind)
{
    if (fileKind == 0) {
        std::vector<SchemaStep> steps(25, &notYetBuilt);
        steps[0] = &createTableWhenMissing<Track>;
        steps[1] = &createTrackTriggers;
        steps[2] = &Information::createTableWhenMissing;
        steps[3] = &Information::ensureInformationRow;
        steps[4] = &createTableWhenMissing<MetaData>;
        steps[5] = &createTableWhenMissing<MetaDataInteger>;
        steps[6] = &createTableWhenMissing<AlbumArt>;
        steps[7] = &createTableWhenMissing<CopiedTrack>;
        steps[8] = &createTableWhenMissing<List>;
        steps[9] = &createListViews;
        steps[10] = &createTableWhenMissing<ListTrackList>;
        // The per-kind track and crate tree tables of older files live on as views.
        steps[11] = [](DatabaseConnectionInterface& c) { return ListView::createTrackListViews(c, true); };
        steps[12] = &ListView::createListViewTriggers;
        steps[13] = [](DatabaseConnectionInterface& c) {
            return ListView::createTrackListViewTriggers(c, true);
        };
        steps[14] = &createTableWhenMissing<ListHierarchy>;
        steps[15] = &ListView::createCrateHierarchyView;
        steps[16] = &ListView::createCrateHierarchyTriggers;
        steps[17] = &createTableWhenMissing<ListParentList>;
        steps[18] = &ListView::createCrateParentListView;
        steps[19] = &ListView::createCrateParentListTriggers;
        steps[20] = &createPackTable;
        steps[21] = &createChangeLogTable;
        steps[22] = &createChangeLogTriggers;
        // The crate tree; the entries cascade away with their node.
        steps[23] = &createTableWhenMissing<RavudedosMappingClass>;
        steps[24] = &createTableWhenMissing<RavudedoEntitiesMappingClass>;
        return steps;
    }
    if (fileKind == 1) {
        std::vector<SchemaStep> steps(5, &notYetBuilt);
        steps[0] = &createTableWhenMissing<PerformanceData>;
        steps[1] = &Information::createTableWhenMissing;
        steps[2] = &Information::ensureInformationRow;
        steps[3] = &createChangeLogTable;
        steps[4] = &createChangeLogTriggers;
        return steps;
    }
    return {};
}

std::mutex& stepsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<SchemaStep>& overridden(int fileKind)
{
    static std::vector<SchemaStep> steps[2];
    return steps[fileKind == 0 ? 0 : 1];
}

} // namespace

std::vector<SchemaStep> schemaSteps(int fileKind)
{
    if (fileKind == 0 || fileKind == 1) {
        std::lock_guard<std::mutex> lock(stepsMutex());
        if (!overridden(fileKind).empty())
            return overridden(fileKind);
    }
    return builtInSteps(fileKind);
}

void setSchemaSteps(int fileKind, std::vector<SchemaStep> steps)
{
    if (fileKind != 0 && fileKind != 1)
        return;
    std::lock_guard<std::mutex> lock(stepsMutex());
    overridden(fileKind) = std::move(steps);
}

} // namespace librarian
