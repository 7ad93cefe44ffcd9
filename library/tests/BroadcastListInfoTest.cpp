/*
 * Checks both directions of the list messages that players exchange. One test turns descriptions
 * into JSON text, parses that text again and expects the same list back, so writer and reader have
 * to agree on event names and field names. The other feeds hand-made JSON objects straight to the
 * reader and pins down which ids, types and paths it accepts. The tests share no state and can run
 * in any order.
 */
#include "library/controllers/BroadcastListInfo.h"

#include "core/util/OutsideJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

// What one player writes about a list, the other reads back as the same list.
TEST(BroadcastListInfo, AWrittenListDescriptionReadsBackAsTheSameList)
{
    BroadcastListInfo crate;
    crate.databaseUuid = "U-1";
    // The last name holds a non-ASCII letter as UTF-8 bytes, so the round trip also covers the
    // encoding.
    crate.path = {"Genres", "Caf\xC3\xA9"};
    crate.listType = 4;
    crate.valid = true;
    BroadcastListInfo byId;
    byId.databaseUuid = "U-2";
    // Above the 32-bit range, so an id narrowed to int on the way would not compare equal.
    byId.listId = 9000000000LL;
    byId.listType = 1;
    byId.valid = true;
    // The final row passes 7, which still has to be written as an added event.
    for (const auto& [info, type, event] :
         {std::make_tuple(crate, int(BroadcastListInfo::Removed), "engine.list.removed"),
          std::make_tuple(byId, int(BroadcastListInfo::Reordered), "engine.list.reordered"),
          std::make_tuple(byId, int(BroadcastListInfo::Changed), "engine.list.changed"),
          std::make_tuple(crate, int(BroadcastListInfo::Added), "engine.list.added"),
          std::make_tuple(crate, 7, "engine.list.added")}) {
        const QJsonObject message = parseOutsideJson(info.message(type).toUtf8()).object();
        ASSERT_EQ(message.keys(), QStringList{event});
        const BroadcastListInfo read = BroadcastListInfo::fromMessage(message.value(event).toObject());
        EXPECT_TRUE(read.valid) << event;
        EXPECT_EQ(read.databaseUuid, info.databaseUuid);
        // The crate sets no id and the other list no path, so these checks also require an unset
        // field to come back as its default.
        EXPECT_EQ(read.listId, info.listId);
        EXPECT_EQ(read.path, info.path);
        EXPECT_EQ(read.listType, info.listType);
    }
    EXPECT_EQ(BroadcastListInfo().message(BroadcastListInfo::Added), "") << "an unknown list is never sent";
}

TEST(BroadcastListInfo, APeersDescriptionIsReadStrictly)
{
    const auto levels = [](int count) {
        QJsonArray path;
        for (int level = 0; level < count; ++level)
            path.append(QStringLiteral("L%1").arg(level));
        return path;
    };
    const QString longest(BroadcastListInfo::MaxNameLength, QLatin1Char('n'));
    // Missing fields are accepted and read as id -1 and type 0, but one malformed field makes the
    // whole description invalid. The type 4294967297 is 2^32 + 1, which would pass as 1 if it were
    // cut to 32 bits.
    const struct
    {
        QJsonObject data;
        bool valid;
        long long listId;
        int listType;
    } cases[] = {
        {{{"listId", "42"}, {"listType", "1"}}, true, 42, 1},
        {{{"listId", 42.0}, {"listType", 4}}, true, 42, 4},
        {{{"listType", 4}}, true, -1, 4},
        {{}, true, -1, 0},
        {{{"listId", "4x"}}, false, -1, 0},
        {{{"listId", " 4"}}, false, -1, 0},
        {{{"listId", "+4"}}, false, -1, 0},
        {{{"listId", 1.5}}, false, -1, 0},
        {{{"listId", true}}, false, -1, 0},
        {{{"listId", "99999999999999999999"}}, false, -1, 0},
        {{{"listType", "one"}}, false, -1, 0},
        {{{"listType", 4294967297.0}}, false, -1, 0},
        {{{"path", "Sets"}}, false, -1, 0},
        {{{"path", QJsonArray{"Sets", 7}}}, false, -1, 0},
        {{{"path", levels(BroadcastListInfo::MaxPathDepth)}}, true, -1, 0},
        {{{"path", levels(BroadcastListInfo::MaxPathDepth + 1)}}, false, -1, 0},
        {{{"path", QJsonArray{longest}}}, true, -1, 0},
        {{{"path", QJsonArray{longest + "n"}}}, false, -1, 0},
        {{{"path", QJsonArray{QString(QChar(0)), "m"}}}, false, -1, 0},
        {{{"path", QJsonArray{"Fri\tday"}}}, false, -1, 0},
        {{{"path", QJsonArray{"Fri\x7f"}}}, false, -1, 0},
        {{{"path", QJsonArray{"Caf\u00e9 \u2013 Sets"}}}, true, -1, 0},
    };
    for (const auto& c : cases) {
        const BroadcastListInfo info = BroadcastListInfo::fromMessage(c.data);
        const QByteArray what = QJsonDocument(c.data).toJson(QJsonDocument::Compact);
        EXPECT_EQ(info.valid, c.valid) << what.constData();
        // For rejected rows only the valid flag counts; their -1 and 0 are fillers.
        if (c.valid) {
            EXPECT_EQ(info.listId, c.listId) << what.constData();
            EXPECT_EQ(info.listType, c.listType) << what.constData();
        }
    }
}
