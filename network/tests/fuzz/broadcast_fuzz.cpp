// Packets of the broadcast service as a peer sends them.

#include "core/tests/fuzz/FuzzSupport.h"

#include "network/controllers/BroadcastController.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // What this player sends: one compact object, the id first.
    const auto sent = [](const QString& id, const QJsonObject& data) {
        return QJsonDocument(QJsonObject{{id, data}}).toJson(QJsonDocument::Compact);
    };
    // Built by the controller itself, so this seed follows the real message if its form changes.
    seeds.add(BroadcastController::performanceDataChangedMessage(QStringLiteral("3f1c5e52-0d4e-4c4b-9f0e-5b1c"),
                                                                 42)
                  .toUtf8());
    seeds.add(sent(QStringLiteral("engine.device.ejected"), {{"deviceName", "USB1"}}));
    seeds.add(sent(QStringLiteral("engine.list.added"),
                   {{"listType", "1"}, {"listId", "7"}, {"databaseUuid", "u"}, {"path", QJsonArray{"a", "b"}}}));
    // Two keys where the sent messages have one, and the first holds a number instead of an
    // object. A QJsonObject keeps its keys sorted, so there "a" comes before "b".
    seeds.add(R"({"b":1,"a":{"k":"v"}})");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are not copied: the packet points into the fuzzer's buffer, which is valid only
    // during this call. The results are not compared, so an input fails only by a crash or a
    // sanitizer report.
    const QByteArray packet = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QString broadcastId, error;
    QJsonObject object;
    parseBroadcast(packet, broadcastId, object, error);
    return 0;
}
