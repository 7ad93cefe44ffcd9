#pragma once

namespace librarian {

class DatabaseConnectionInterface;

// Stored triggers that keep "List" right without help from the program: the track count
// follows the entries, and a list inserted without an ordering goes last.
namespace ListView {
// "trigger_insert_order_update_List".
int createInsertOrderTrigger(DatabaseConnectionInterface& connection);
// "trigger_after_insert_List": a NULL track count becomes 0.
int createResetTrigger(DatabaseConnectionInterface& connection);
// The two count triggers on "ListTrackList".
int createTrackCountTriggers(DatabaseConnectionInterface& connection);
// The list triggers of a new main file, in order; stops at the first failure.
int createListViewTriggers(DatabaseConnectionInterface& connection);

// The former per-kind track tables as views over "ListTrackList", written through by
// INSTEAD OF triggers, so that readers and writers of the older layout keep working:
// "PlaylistTrackList", "HistorylistTrackList", "PreparelistTrackList", and with crates
// "CrateTrackList". Each operation stops at the first failure and returns its code.
int createTrackListViews(DatabaseConnectionInterface& connection, bool withCrates);
int createCrateTrackListView(DatabaseConnectionInterface& connection);
int createTrackListViewTriggers(DatabaseConnectionInterface& connection, bool withCrates);
int createPlaylistTrackListTriggers(DatabaseConnectionInterface& connection);
int createPreparelistTrackListTriggers(DatabaseConnectionInterface& connection);
int createCrateTrackListTriggers(DatabaseConnectionInterface& connection);
// The former crate tree tables as views over "ListParentList" and "ListHierarchy".
int createCrateParentListView(DatabaseConnectionInterface& connection);
int createCrateParentListTriggers(DatabaseConnectionInterface& connection);
int createCrateParentListDeleteTrigger(DatabaseConnectionInterface& connection);
int createCrateParentListInsertTrigger(DatabaseConnectionInterface& connection);
int createCrateHierarchyView(DatabaseConnectionInterface& connection);
int createCrateHierarchyTriggers(DatabaseConnectionInterface& connection);
} // namespace ListView

} // namespace librarian
