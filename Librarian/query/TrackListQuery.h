#pragma once

#include "Librarian/sqlite/ValueVariant.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class Librarian;
class Track;
class TrackCollection;
class ValueBase;

// Sort keys: (track column number, order: 0 ascending, else descending).
using SortKeys = std::vector<std::pair<int, int>>;
using SortColumns = std::vector<std::pair<ValueBase*, int>>;

// Each key as the prototype's value of its column.
SortColumns sortColumnsOf(Track& prototype, const SortKeys& keys);
// For a collection that shows a list: none without a list; the play-order keys read the
// list's positions (the prepare list's second position).
SortColumns sortColumnsOfListCollection(Track& prototype, const SortKeys& keys,
                                        const TrackCollection& collection);

// The key under which a query over list entries joins the column's table once: the table,
// the category and value columns and the category's number, so that sort items and search
// conditions of one statement share their joins.
std::string joinKeyOf(const ValueBase& value);

// The text between the quotes, each quote in it doubled: one token of a statement whatever
// the text holds (a drive's root, for example).
std::string quotedText(const std::string& text, const std::string& quote);

// Search SQL pieces of the collection's builders.
// " = ?" when exact, else " LIKE ? " with an ESCAPE clause for a non-zero escape.
std::string searchComparisonText(bool exact, const std::string& quote, char escape);
// The display text of a date or time column; other expressions unchanged.
std::string dateTextExpression(const std::string& expression, const ValueBase& value, Librarian& librarian);

// The display preferences a search compares with.
struct SearchDisplaySettings
{
    std::string dateFormat = "%d/%m/%Y";
    int keyNotation = 5;
    unsigned bpmDecimals = 1;
};

// One word against one column reached as `expression`: dates in the display format, the
// length as minutes:seconds, the analysed tempo rounded to the shown decimals, the key
// through its names. The word is bound as a LIKE pattern with its wildcards escaped.
void searchCondition(const std::string& word, const ValueBase& column, const std::string& expression,
                     const SearchDisplaySettings& settings, std::ostream& out,
                     std::vector<ValueVariant>& parameters);

// The text around a sort value in a SELECT list: dates and times as compact date texts,
// texts upper-cased, others as stored.
std::string sortValueOpener(const ValueBase& value, DatabaseConnectionInterface& connection);
std::string sortValueCloser(const ValueBase& value, DatabaseConnectionInterface& connection);

struct SearchTerm
{
    char escapeCharacter = 0;
    std::string text;
};

// The condition of a date (mode 0), time (1) or key (2) category value against a term,
// with alias "m" over its side table; its bind values are appended.
std::string searchConditionForColumn(const ValueBase& value, const SearchTerm& term,
                                     const SearchTerm& pattern, int mode, const std::string& quote,
                                     Librarian& librarian, std::vector<ValueVariant>& binds);

} // namespace librarian
