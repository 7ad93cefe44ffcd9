#include "network/controllers/BroadcastController.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <vector>

TEST(BroadcastController, ListenersGetConsecutiveIdsAndAreCalledInOrder)
{
    auto controller = vey::makeRefcounted<BroadcastController>();
    std::vector<int> calls;
    const int first =
        controller->addListener("engine.track.changed", [&](const QJsonObject&) { calls.push_back(1); });
    const int second = controller->addListener(
        "engine.track.changed", [&](const QJsonObject& p) { calls.push_back(p["n"].toInt()); });
    const int other =
        controller->addListener("engine.list.added", [&](const QJsonObject&) { calls.push_back(3); });
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(other, first + 2);

    controller->deliver("engine.track.changed", QJsonObject{{"n", 2}});
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    controller->removeListener(first);
    controller->deliver("engine.track.changed", QJsonObject{{"n", 5}});
    controller->deliver("engine.device.ejected", {});
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(controller->addListener("engine.track.changed", {}), first + 3) << "ids are never given twice";
}

TEST(BroadcastController, MessagesAreReadByTheirFirstKeyOnly)
{
    struct Case
    {
        const char* json;
        bool split;
        const char* name;
        const char* payload;
    } const cases[] = {
        {R"({"b.second": {"x": 1}, "a.first": {"y": 2}})", true, "a.first", R"({"y":2})"},
        {R"({"engine.list.added": 5})", true, "engine.list.added", "{}"},
        {R"({})", false, "", "{}"},
        {R"({"": {"y": 2}})", false, "", "{}"},
    };
    for (const Case& c : cases) {
        QString name;
        QJsonObject payload;
        const QJsonObject message = QJsonDocument::fromJson(c.json).object();
        EXPECT_EQ(splitBroadcastMessage(message, name, payload), c.split) << c.json;
        EXPECT_EQ(name, QString(c.name)) << c.json;
        EXPECT_EQ(QJsonDocument(payload).toJson(QJsonDocument::Compact), QByteArray(c.payload)) << c.json;
    }
}
