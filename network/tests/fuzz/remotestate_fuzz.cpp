// Packets of the remote-state service as a peer sends them, and the value texts they carry.

#include "core/tests/fuzz/FuzzSupport.h"

#include "network/remotestate/AdapterHost.h"
#include "core/remotestate/AdapterMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

using AdapterMessage::Message;

namespace {

// A value text as the sending side builds it: the translator's object plus its type, compact.
QString valueText(QJsonObject object, int type)
{
    object.insert(QStringLiteral("type"), type);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const QString string = valueText({{"string", "Intro"}}, 8);
    const QString twoState = valueText({{"state", true}}, 5);
    const QString number = valueText({{"value", 0.75}}, 0);
    seeds.add(AdapterMessage::encode(Message::stateChanged("/Engine/Deck1/Track/SongName", string)));
    seeds.add(AdapterMessage::encode(Message::setState("/Engine/Deck1/Play", twoState)));
    seeds.add(AdapterMessage::encode(Message::registerPath("/Engine/Master/Volume", 50)));
    seeds.add(AdapterMessage::encode(Message::unregisterPath("/Engine/Master/Volume")));
    // Several messages in one packet.
    seeds.add(AdapterMessage::encode(Message::stateChanged("/Engine/Master/Volume", number)) +
              AdapterMessage::encode(Message::registerPath("/Client/Preferences/Player", -1)));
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
    const QByteArray packet = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QJsonObject object;
    for (const Message& message : AdapterMessage::decodePacket(packet)) {
        if (message.type == AdapterMessage::eStateChanged || message.type == AdapterMessage::eSetState)
            AdapterHost::parseValueText(message.value, object);
    }
    // The same bytes as a value text on their own, so that texts are searched directly too.
    AdapterHost::parseValueText(QString::fromUtf8(packet), object);
    return 0;
}
