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
} // namespace ListView

} // namespace librarian
