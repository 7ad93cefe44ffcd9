#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QJsonObject;
namespace librarian {
class Librarian;
}

// The list that a list-change broadcast between players names: by its database's uuid and its
// id there, or by its kind and path. Only a valid one is ever sent.
struct BroadcastListInfo
{
    enum NotificationType
    {
        Added = 0,
        Changed = 1,
        Removed = 2,
        Reordered = 3
    };

    QString databaseUuid;
    long long listId = -1;
    std::vector<std::string> path;
    int listType = 0;
    bool valid = false;

    BroadcastListInfo() = default;
    // The list of a library-wide list id, with its database's uuid, its id in that database and
    // its kind, and no path; not valid when no open database knows the id.
    BroadcastListInfo(librarian::Librarian& library, long long universalListId);

    // "engine.list.removed" (2), ".reordered" (3), ".changed" (1), ".added" (any other).
    static QString eventName(int type);
    // The whole broadcast as compact JSON: listType, then the id as decimal text, the uuid and
    // the path, each left out when it has none. Empty when the info is not valid.
    QString message(int type) const;

    // A peer's list description, read strictly: the path an array of at most MaxPathDepth
    // names, each at most MaxNameLength characters without control characters; the id and the
    // kind decimal (as text, or as an integral number); a missing id is -1, a missing kind 0.
    // Anything else gives an info that is not valid.
    static BroadcastListInfo fromMessage(const QJsonObject& data);
    // As deep as the importers take folders: each level is a list to find or make.
    static constexpr int MaxPathDepth = 64;
    static constexpr int MaxNameLength = 255;
    // Digits with an optional leading minus, nothing else (no blanks, no "+", no other base).
    static std::optional<long long> decimalId(const QString& text);
};
