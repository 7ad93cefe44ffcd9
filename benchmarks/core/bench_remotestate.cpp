// Decoding one remote-state packet of 1 000 messages (goal: 2 ms), next to a baseline that reads
// the same fields with QDataStream's own readers, without any checks, in the same run.

#include "core/remotestate/AdapterMessage.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMessages = 1000;

// The traffic of a subscription: value changes of deck properties.
QByteArray makePacket()
{
    QByteArray packet;
    QBuffer buffer(&packet);
    buffer.open(QIODevice::WriteOnly);
    for (int i = 0; i < kMessages; ++i) {
        const QString path = QStringLiteral("/Engine/Deck%1/Track/CurrentBPM").arg(i % 4 + 1);
        const QString value = QStringLiteral("{\"type\":0,\"value\":%1}").arg(0.25 + i);
        AdapterMessage::writeAdapterMessage(&buffer, AdapterMessage::Message::stateChanged(path, value));
    }
    return packet;
}

void BM_DecodePacket(benchmark::State& state)
{
    const QByteArray packet = makePacket();
    for (auto _ : state) {
        QVector<AdapterMessage::Message> messages = AdapterMessage::decodePacket(packet);
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_DecodePacket)->Unit(benchmark::kMicrosecond);

void BM_BaselineQDataStreamFields(benchmark::State& state)
{
    const QByteArray packet = makePacket();
    for (auto _ : state) {
        QVector<AdapterMessage::Message> messages;
        QDataStream in(packet);
        in.setVersion(16);
        while (!in.atEnd()) {
            AdapterMessage::Message m;
            qint32 magic = 0;
            in >> magic >> m.type >> m.path >> m.value;
            messages.append(m);
        }
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BaselineQDataStreamFields)->Unit(benchmark::kMicrosecond);

} // namespace
