/*
 * Supplies the ordered steps that build a new file's schema, one list for each file kind. A
 * replacement list set through setSchemaSteps wins over the built-in one as long as it is not
 * empty. The replacements are shared by the whole process and guarded by one mutex.
 */
#include "schema/SchemaSteps.h"

#include "base/Errors.h"
#include "schema/Information.h"
#include "sqlite/DatabaseConnection.h"

#include <mutex>

namespace librarian {

namespace {

int notYetBuilt(DatabaseConnectionInterface&)
{
    return error::Success;
}

int createListViews(DatabaseConnectionInterface& connection)
{
    static const char* const views[] = {
        "CREATE VIEW IF NOT EXISTS Playlist AS SELECT id, title FROM List WHERE type = 1",
        "CREATE VIEW IF NOT EXISTS Historylist AS SELECT id, title FROM List WHERE type = 2",
        "CREATE VIEW IF NOT EXISTS Preparelist AS SELECT id, title FROM List WHERE type = 3",
        "CREATE VIEW IF NOT EXISTS Crate AS SELECT id AS id, title AS title, path AS path FROM List WHERE "
        "type = 4",
    };
    // SQLite looks up the List table only when a view is used, so creating a view does not need
    // the table. The first failing statement ends the step with its code.
    for (const char* view : views) {
        if (const int result = connection.executeWithValues(view, {}))
            return result;
    }
    return error::Success;
}

std::vector<SchemaStep> builtInSteps(int fileKind)
{
    if (fileKind == 0) {
        std::vector<SchemaStep> steps(23, &notYetBuilt);
        // Indexes count from zero: steps[2] is the third step. The table must come before the row
        // that goes into it.
        steps[2] = &Information::createTableWhenMissing;
        steps[3] = &Information::ensureInformationRow;
        steps[9] = &createListViews;
        return steps;
    }
    if (fileKind == 1) {
        std::vector<SchemaStep> steps(5, &notYetBuilt);
        steps[1] = &Information::createTableWhenMissing;
        steps[2] = &Information::ensureInformationRow;
        return steps;
    }
    return {};
}

std::mutex& stepsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Call with stepsMutex held and a checked kind, since any kind but 0 lands in the second slot.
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
        // Returned by value, so the caller runs the steps without the lock.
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
