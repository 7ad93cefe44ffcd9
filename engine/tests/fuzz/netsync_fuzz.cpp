// What another player sends on the "BeatInfo", "TimeSynchronization" and "Syncing" services:
// beat records, the pings and pongs of the clock comparison, and the master election's messages,
// read as this player reads them, each pong at a local time the input gives.

#include "core/tests/fuzz/FuzzSupport.h"

#include "engine/services/BeatInfoMessage.h"
#include "engine/services/NetworkTimeController.h"
#include "engine/sync/NetworkSyncControl.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

using networkService::BeatInfoMessage;
using networkService::HostTimeController;
using networkService::TimeSyncMessage;

namespace {

// An input: records of (service byte, 8-byte big-endian local time, 2-byte length, packet).
// Service 0 is beat information, 2 the master election, any other the time synchronisation.
struct Records
{
    // Each add() appends a whole record here. Nothing separates records, because every header
    // carries the length of its packet.
    QByteArray bytes;
    // Writes the 11-byte header that LLVMFuzzerTestOneInput takes apart: the service at byte 0,
    // the time at 1 to 8, the length at 9 and 10. A packet must stay below 65536 bytes to fit the
    // length. Returning the record list lets calls chain on a temporary.
    Records& add(uint8_t service, int64_t now, const QByteArray& packet)
    {
        bytes.append(char(service));
        uchar time[8];
        qToBigEndian<qint64>(now, time);
        bytes.append(reinterpret_cast<const char*>(time), 8);
        // High byte first: 300 bytes are written as 1 and 44 and read back as (1 << 8) | 44.
        bytes.append(char(packet.size() >> 8));
        bytes.append(char(packet.size() & 0xFF));
        bytes.append(packet);
        return *this;
    }
};

// The type is a plain number, so a seed can also carry one such as 3 directly.
QByteArray timeSync(int32_t type, int64_t t0, int64_t t1)
{
    TimeSyncMessage message;
    message.type = type;
    message.t0 = t0;
    message.t1 = t1;
    return message.write();
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    BeatInfoMessage beats;
    beats.time = 123456789;
    beats.entries = {{1.5, 500.0, 120.0, 44100.0}, {7.25, 468.75, 128.0, 88200.0}};
    BeatInfoMessage subscribe;
    subscribe.type = BeatInfoMessage::Subscribe;
    BeatInfoMessage four;
    four.time = 5;
    four.entries.assign(4, {0.0, 500.0, 128.0, -1.0});
    seeds.add(Records().add(0, 0, beats.write()).add(0, 0, subscribe.write()).add(0, 0, four.write()).bytes);
    // The record itself is sound, since its length says 40; only the packet inside is short. Two
    // entries of four doubles need 64 bytes, so they cannot both be there.
    seeds.add(Records().add(0, 0, beats.write().left(40)).bytes);
    // A ping answered, then pongs that settle and age the offset, and one from a clock gone back.
    const int64_t t = 1000000000;
    // One clock takes all four records, so their order counts. The first pong carries t and
    // arrives at t + 40, a gap of 40; the gaps of the later two are 599040 and 100000.
    seeds.add(Records()
                  .add(1, t, timeSync(TimeSyncMessage::Ping, 77, 0))
                  .add(1, t + 40, timeSync(TimeSyncMessage::Pong, t, t + 500))
                  .add(1, t + 600040, timeSync(TimeSyncMessage::Pong, t + 1000, t + 5000))
                  .add(1, t + 700000, timeSync(TimeSyncMessage::Pong, t + 600000, t + 4000))
                  .bytes);
    SyncMessage declared;
    declared.type = SyncMessage::MasterDeclared;
    declared.time = t;
    declared.beat = 2.5;
    declared.tempo = 128.0;
    SyncMessage state;
    state.type = SyncMessage::State;
    state.time = t;
    // 2 is the highest state the target accepts from the reader.
    state.state = 2;
    SyncMessage request;
    request.type = SyncMessage::RequestMaster;
    seeds.add(Records()
                  .add(2, t, declared.write())
                  .add(2, t, state.write())
                  .add(2, t, request.write())
                  .add(2, t, declared.write().left(13))
                  .bytes);
    seeds.add(Records()
                  .add(1, t, timeSync(3, 0, 0))
                  .add(1, t, timeSync(TimeSyncMessage::Pong, 1, 2).left(8))
                  .bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

// Walks through the records and gives each packet to the reader of its service. A broken rule ends
// in a failed check; refused packets are a normal outcome and the walk goes on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Made anew for each input, so a result depends on that input alone, but outside the loop, so
    // the offset left by one pong is still there for the next record.
    HostTimeController clock(nullptr, nullptr);
    size_t at = 0;
    // A rest shorter than a header is ignored. Each turn moves on by at least 11 bytes, so the
    // loop ends.
    while (at + 11 <= size) {
        const uint8_t service = data[at];
        const int64_t now = qFromBigEndian<qint64>(data + at + 1);
        const size_t length = (size_t(data[at + 9]) << 8) | data[at + 10];
        at += 11;
        // The length is cut to what is left: 500 announced with 20 bytes remaining gives a packet
        // of 20. This also keeps the position from passing the end.
        const QByteArray packet(reinterpret_cast<const char*>(data + at), int(std::min(length, size - at)));
        at += size_t(packet.size());
        if (service == 0) {
            bool ok = false;
            const BeatInfoMessage message = BeatInfoMessage::read(packet, &ok);
            // An entry is four doubles, 32 bytes, so a packet of 100 bytes can back 3 entries at
            // most, whatever it claims to hold.
            qm25fuzz::check(message.entries.size() <= size_t(packet.size()) / 32, "entries fit the packet");
            qm25fuzz::check(ok || message.entries.empty(), "a malformed message holds no entries");
            // The round trip below needs this too: a NaN is not equal to itself, so equal lists
            // would compare as different.
            for (const BeatRecord& entry : message.entries)
                for (double value : entry)
                    qm25fuzz::check(std::isfinite(value), "accepted values are finite");
            if (ok && message.type == BeatInfoMessage::BeatInfo) {
                bool again = false;
                const BeatInfoMessage back = BeatInfoMessage::read(message.write(), &again);
                qm25fuzz::check(again && back.time == message.time && back.entries == message.entries,
                                "accepted beat information round-trips");
            }
        } else if (service == 2) {
            const SyncMessage message = SyncMessage::read(packet);
            if (message.type == SyncMessage::BeatInfo || message.type == SyncMessage::MasterDeclared) {
                // The tempo needs no isfinite(): a NaN fails both comparisons.
                qm25fuzz::check(std::isfinite(message.beat) && message.tempo > 0.0 &&
                                    message.tempo <= SyncMessage::MaxTempo,
                                "an accepted beat is a number at a tempo above 0");
                qm25fuzz::check(message.time >= 0 && message.time <= SyncMessage::MaxTime,
                                "an accepted time leaves room for the clock offset");
            }
            if (message.type == SyncMessage::State)
                qm25fuzz::check(message.state >= 0 && message.state <= 2, "states are 0, 1 or 2");
            if (message.type != SyncMessage::Ignored) {
                const SyncMessage back = SyncMessage::read(message.write());
                qm25fuzz::check(back.type == message.type && back.time == message.time &&
                                    back.state == message.state,
                                "accepted messages round-trip");
            }
        } else {
            // Taken before receive(), which may move the offset; the last check compares with it.
            const int64_t before = clock.offset();
            const TimeSyncMessage message = TimeSyncMessage::read(packet);
            const QByteArray answer = clock.receive(packet, now);
            // Comparing the two truth values checks both directions: a ping must get an answer,
            // and anything else must get none.
            qm25fuzz::check(answer.isEmpty() == (message.type != TimeSyncMessage::Ping),
                            "only pings are answered");
            // Only pongs that fail the test are held to a result. One that passes may move the
            // offset or leave it.
            if (message.type == TimeSyncMessage::Pong &&
                !HostTimeController::isPlausiblePong(message.t0, message.t1, now))
                qm25fuzz::check(clock.offset() == before, "a pong out of range changes nothing");
        }
    }
    return 0;
}
