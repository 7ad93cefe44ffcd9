/*
 * Describes one list for the change messages between players and converts that description to and
 * from JSON. On the way out, the constructor looks the list up and message() wraps its fields
 * under the event name. On the way in, fromMessage() takes the inner object alone and fills the
 * result only after its checks have passed, so a refused message comes back as a default info.
 * Both ways set the valid flag last.
 */
#include "library/controllers/BroadcastListInfo.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "core/util/OutsideJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// An id as a peer sends it; a number with a fraction names no list.
std::optional<long long> idOfValue(const QJsonValue& value, long long missing)
{
    // Only an absent key takes the default; a JSON null goes on to the text conversion.
    if (value.isUndefined())
        return missing;
    // 12.5 is refused here, 12.0 goes on.
    if (value.isDouble() && std::trunc(value.toDouble()) != value.toDouble())
        return std::nullopt;
    return BroadcastListInfo::decimalId(jsonValueToString(value));
}

// A name as the lists show it; a control character (a NUL above all, which would cut the
// name short on its way to the database) has no meaning in one.
bool isListName(const QString& name)
{
    // Counted in UTF-16 units: 255 pass, 256 do not. An empty name passes both tests.
    if (name.size() > BroadcastListInfo::MaxNameLength)
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

BroadcastListInfo::BroadcastListInfo(librarian::Librarian& library, long long universalListId)
{
    // Each step gives null if the one before did, so one test at the end covers an unknown list, a
    // missing database and a missing connection.
    const std::shared_ptr<librarian::List> list = library.list(universalListId);
    const std::shared_ptr<librarian::Database> database = list ? list->database() : nullptr;
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database ? database->connection() : nullptr;
    if (!connection)
        return;
    databaseUuid = QString::fromStdString(connection->uuid());
    // This is the id inside the list's own database, not the library-wide one passed in.
    listId = list->m_id.value();
    listType = list->m_type.value();
    valid = true;
}

QString BroadcastListInfo::eventName(int type)
{
    switch (type) {
    case Removed:
        return QStringLiteral("engine.list.removed");
    case Reordered:
        return QStringLiteral("engine.list.reordered");
    case Changed:
        return QStringLiteral("engine.list.changed");
    default:
        return QStringLiteral("engine.list.added");
    }
}

QString BroadcastListInfo::message(int type) const
{
    if (!valid)
        return QString();
    QJsonObject body;
    body.insert(QStringLiteral("listType"), listType);
    // -1 stands for no id. As text, an id above 2^53 keeps all its digits, which a JSON number
    // read as a double would not.
    if (listId != -1)
        body.insert(QStringLiteral("listId"), QString::number(listId));
    if (!databaseUuid.isEmpty())
        body.insert(QStringLiteral("databaseUuid"), databaseUuid);
    if (!path.empty()) {
        QJsonArray components;
        for (const std::string& component : path)
            components.append(QString::fromStdString(component));
        body.insert(QStringLiteral("path"), components);
    }
    // Type 1 with listId 7, listType 2 and nothing else gives
    // {"engine.list.changed":{"listId":"7","listType":2}}.
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{eventName(type), body}}).toJson(QJsonDocument::Compact));
}

BroadcastListInfo BroadcastListInfo::fromMessage(const QJsonObject& data)
{
    BroadcastListInfo info;
    const QJsonValue pathValue = data.value(QStringLiteral("path"));
    // A missing path is allowed and becomes an empty one; any other non-array is refused.
    if (!pathValue.isUndefined() && !pathValue.isArray())
        return info;
    const QJsonArray components = pathValue.toArray();
    if (components.size() > MaxPathDepth)
        return info;
    std::vector<std::string> path;
    for (const QJsonValue& component : components) {
        if (!component.isString() || !isListName(component.toString()))
            return info;
        path.push_back(component.toString().toStdString());
    }
    const std::optional<long long> listId = idOfValue(data.value(QStringLiteral("listId")), -1);
    const std::optional<long long> listType = idOfValue(data.value(QStringLiteral("listType")), 0);
    // The kind is kept as an int, so a value outside its range is refused instead of cut:
    // 4294967297 would otherwise turn into 1.
    if (!listId || !listType || *listType < INT_MIN || *listType > INT_MAX)
        return info;
    // Not checked like the rest: a value that is no string gives an empty uuid.
    info.databaseUuid = data.value(QStringLiteral("databaseUuid")).toString();
    info.listId = *listId;
    info.path = std::move(path);
    info.listType = int(*listType);
    info.valid = true;
    return info;
}

std::optional<long long> BroadcastListInfo::decimalId(const QString& text)
{
    // Refuses the empty text and a lone "-", where no digit follows.
    const int digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() <= digitsFrom)
        return std::nullopt;
    // Compares with the ASCII digits, so digits of other scripts fail. The conversion below would
    // by itself accept surrounding blanks and a "+".
    for (int i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    // Still needed after the digit test, for overflow: 9223372036854775808 is one too large and
    // gives no id.
    bool ok = false;
    const long long id = text.toLongLong(&ok, 10);
    return ok ? std::optional<long long>(id) : std::nullopt;
}
