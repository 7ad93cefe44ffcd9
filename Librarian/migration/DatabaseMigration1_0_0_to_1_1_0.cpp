/*
 * Rewrites the loop positions of each track from beats to samples, using the tempo, first beat and
 * sample rate in its beat data. migrateData passes a per-track function to walkTracksForMigration,
 * which gathers the track ids and calls it inside one transaction. That function reads both blobs,
 * decodes them, converts the loops and writes them back if the bytes changed. Nothing in a
 * converted blob marks it as such, so a second pass would scale the positions again; the
 * conversions must therefore be committed together or not at all.
 */
#include "Librarian/migration/DatabaseMigration1_0_0_to_1_1_0.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/migration/MigrationTransaction.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/MappingClass.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/sqlite/Statement.h"

#include <QDataStream>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace librarian {

namespace {

// Reads raw little-endian values from a blob, never past its end.
class RawReader
{
public:
    // Keeps a reference, so the blob must outlive the reader.
    explicit RawReader(const Blob& blob) : m_blob(blob) {}
    // The position never passes the size, so the subtraction cannot wrap, whereas adding a huge
    // byte count to the position could.
    bool has(std::size_t bytes) const { return m_blob.size() - m_position >= bytes; }
    bool bytes(void* out, std::size_t count)
    {
        if (!has(count))
            return false;
        std::memcpy(out, m_blob.data() + m_position, count);
        m_position += count;
        return true;
    }
    // On failure both out and the position stay as they were.
    template <class T> bool value(T& out)
    {
        unsigned char raw[sizeof(T)];
        if (!bytes(raw, sizeof(T)))
            return false;
        out = qFromLittleEndian<T>(raw);
        return true;
    }
    // Goes through a 64-bit integer so that value() settles the byte order; memcpy then carries
    // the bits over unchanged.
    bool real(double& out)
    {
        quint64 bits = 0;
        if (!value(bits))
            return false;
        std::memcpy(&out, &bits, sizeof out);
        return true;
    }

private:
    const Blob& m_blob;
    std::size_t m_position = 0;
};

template <class T> void appendRaw(Blob& out, T value)
{
    unsigned char raw[sizeof(T)];
    qToLittleEndian<T>(value, raw);
    out.insert(out.end(), raw, raw + sizeof(T));
}

void appendReal(Blob& out, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendRaw(out, bits);
}

// The table lives in the attached file, so its name needs the schema in front, just as Track is
// read from main.
std::string performanceDataTable()
{
    return std::string(MigrationTransaction::kPerformanceData) + ".PerformanceData";
}

} // namespace

double DatabaseMigration1_0_0_to_1_1_0::clampTempo(double bpm)
{
    if (bpm > 240.0)
        return 240.0;
    // Written as a negation so that NaN, for which every comparison is false, also ends at 30. The
    // lower bound keeps the tempo usable as a divisor in convertLoopsToSamples.
    if (!(bpm > 30.0))
        return 30.0;
    return bpm;
}

DatabaseMigration1_0_0_to_1_1_0::BeatDataHelper
DatabaseMigration1_0_0_to_1_1_0::BeatDataHelper::read(const Blob& stored)
{
    BeatDataHelper beats;
    const QByteArray data = qUncompress(bytesOf(stored));
    QDataStream in(data);
    // Fixes the stream format, so that decoding does not change with the Qt version in use.
    // QDataStream reads big-endian by default, unlike the little-endian loops blob.
    in.setVersion(QDataStream::Qt_5_12);
    bool hasFirstBeats = false;
    qint32 sampleRate = 0;
    qint64 sampleCount = 0;
    qint64 firstBeat = 0;
    qint64 baseFirstBeat = 0;
    double bpm = 0.0;
    double baseBpm = 0.0;
    in >> hasFirstBeats >> sampleRate >> sampleCount;
    // Without the flag the two first beats are absent from the stream and the tempos follow
    // directly; reading them anyway would shift everything after.
    if (hasFirstBeats)
        in >> firstBeat >> baseFirstBeat;
    in >> bpm >> baseBpm;
    // A read past the end leaves the value it was given: zero.
    beats.sampleRate = sampleRate;
    beats.sampleCount = double(sampleCount);
    beats.firstBeat = double(firstBeat);
    beats.baseFirstBeat = double(baseFirstBeat);
    // A missing tempo arrives here as zero and leaves as 30.
    beats.bpm = clampTempo(bpm);
    beats.baseBpm = clampTempo(baseBpm);
    return beats;
}

DatabaseMigration1_0_0_to_1_1_0::LoopDataHelper
DatabaseMigration1_0_0_to_1_1_0::LoopDataHelper::read(const Blob& stored)
{
    LoopDataHelper loops;
    RawReader in(stored);
    quint64 count = 0;
    if (!in.value(count))
        return loops;
    // The count comes from the blob and may exceed what is there, so no memory is reserved from it
    // and the loop ends at the first incomplete region.
    for (quint64 region = 0; region < count; ++region) {
        LoopRegionHelper entry;
        unsigned char length = 0;
        // The 22 bytes after the name are two doubles (16), two flags (2) and the colour (4). A
        // name of 4 characters thus needs 26 bytes after its length byte. With the whole region
        // confirmed here, the reads below need no checks.
        if (!in.value(length) || !in.has(std::size_t(length) + 22))
            break;
        entry.name.resize(length);
        in.bytes(entry.name.data(), length);
        in.real(entry.loopIn);
        in.real(entry.loopOut);
        in.value(entry.loopInSet);
        in.value(entry.loopOutSet);
        in.bytes(entry.color.data(), entry.color.size());
        loops.regions.push_back(std::move(entry));
    }
    return loops;
}

// Mirrors read(). One region with a 4-character name takes 8 + 1 + 4 + 22 = 35 bytes. The count
// written is that of the regions held, which is lower than the stored one if read() stopped early.
Blob DatabaseMigration1_0_0_to_1_1_0::LoopDataHelper::write() const
{
    Blob out;
    appendRaw(out, quint64(regions.size()));
    for (const LoopRegionHelper& region : regions) {
        // The length is stored in a single byte, so a longer name would not match its own length.
        const std::size_t length = std::min<std::size_t>(region.name.size(), 255);
        out.push_back(static_cast<unsigned char>(length));
        out.insert(out.end(), region.name.begin(), region.name.begin() + std::ptrdiff_t(length));
        appendReal(out, region.loopIn);
        appendReal(out, region.loopOut);
        out.push_back(region.loopInSet);
        out.push_back(region.loopOutSet);
        out.insert(out.end(), region.color.begin(), region.color.end());
    }
    return out;
}

void DatabaseMigration1_0_0_to_1_1_0::convertLoopsToSamples(LoopDataHelper& loops,
                                                            const BeatDataHelper& beats)
{
    // Regions after the eighth keep their values, as do those with only one end set.
    const std::size_t looked = std::min<std::size_t>(loops.regions.size(), 8);
    for (std::size_t i = 0; i < looked; ++i) {
        LoopDataHelper::LoopRegionHelper& region = loops.regions[i];
        if (!region.loopInSet || !region.loopOutSet)
            continue;
        // Without a positive sample rate beats cannot be scaled, so both ends become zero while
        // their flags stay set.
        if (!(beats.sampleRate > 0.0)) {
            region.loopIn = region.loopOut = 0.0;
            continue;
        }
        // At 44100 Hz and 120 bpm a beat is 44100 * 60 / 120 = 22050 samples. With the first beat
        // at 1000, a loop from beat 4 to beat 8 becomes 89200 to 177400.
        const double samplesPerBeat = beats.sampleRate * 60.0 / beats.bpm;
        region.loopIn = beats.firstBeat + samplesPerBeat * region.loopIn;
        region.loopOut = beats.firstBeat + samplesPerBeat * region.loopOut;
    }
}

DatabaseMigration1_0_0_to_1_1_0::DatabaseMigration1_0_0_to_1_1_0()
    : DatabaseMigrationBase({1, 0, 0}, {1, 1, 0})
{
}

// Alters nothing; it only confirms that both connections exist.
int DatabaseMigration1_0_0_to_1_1_0::migrateSchema(Database& database, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&)
{
    const bool main = database.connection() != nullptr;
    if (!database.performanceDataConnection())
        return error::NoPerformanceDataConnection;
    return main ? error::Success : error::NotFound;
}

int DatabaseMigration1_0_0_to_1_1_0::migrateData(Database& database, const DatabaseInterruptor& interruptor, DatabaseMigrationManagerSqlite&)
{
    return walkTracksForMigration(
        database, interruptor, [](DatabaseConnectionInterface& performanceData, long long id) {
            std::optional<Blob> beatData;
            std::optional<Blob> loops;
            // A track lacking either blob is left as it is, and the walk goes on with the next
            // one.
            if (!readPerformanceDataBlobs(performanceData, id, "beatData", "loops", beatData, loops) ||
                !beatData || !loops)
                return;
            LoopDataHelper regions = LoopDataHelper::read(*loops);
            convertLoopsToSamples(regions, BeatDataHelper::read(*beatData));
            updatePerformanceDataBlob(performanceData, id, "loops", *loops, regions.write());
        });
}

int walkTracksForMigration(Database& database, const DatabaseInterruptor& interruptor,
                           const std::function<void(DatabaseConnectionInterface&, long long)>& work)
{
    // Inside a step the manager's transaction over both files holds the work; called alone,
    // the walk opens one of its own.
    MigrationTransaction* transaction = MigrationTransaction::current(database);
    // Owns the transaction that the raw pointer may refer to, so it has to live until the function
    // returns.
    std::unique_ptr<MigrationTransaction> own;
    if (!transaction) {
        own = std::make_unique<MigrationTransaction>(database);
        // With one of the two files missing there is nothing to convert, which is no failure of
        // the step.
        if (own->result() == error::NoMainConnection || own->result() == error::NoPerformanceDataConnection)
            return error::Success;
        if (own->result())
            return own->result();
        transaction = own.get();
    }
    DatabaseConnectionInterface& connection = transaction->connection();
    // The ids are collected first and the inner scope releases the select, so that no read of
    // Track is open while the work writes through the same connection.
    std::vector<long long> ids;
    {
        std::shared_ptr<StatementInterface> tracks;
        if (connection.createStatement("SELECT id FROM main.Track WHERE path NOT NULL ", tracks))
            return error::Success;
        while (tracks->executeForNextResult() == error::Success) {
            long long id = -1;
            if (tracks->readInt64(0, id) == error::Success)
                ids.push_back(id);
        }
    }
    // An interruption rolls the conversions back: run again, the step must meet old data only.
    for (const long long id : ids) {
        // Checked between tracks, and the return skips the commit below.
        if (interruptor.isInterrupted())
            return error::Interrupted;
        work(connection, id);
    }
    // Only a transaction opened here is committed here; one that was already running is left to
    // its owner.
    return own ? own->commit() : int(error::Success);
}

// False also when the track has no performance-data row. Both optionals are assigned only after
// all reads have succeeded, so on false they keep their earlier values.
bool readPerformanceDataBlobs(DatabaseConnectionInterface& performanceData, long long id, const char* first,
                              const char* second, std::optional<Blob>& firstValue,
                              std::optional<Blob>& secondValue)
{
    // Column names cannot be bound as SQL parameters and are joined into the text, so callers must
    // pass fixed names, never outside input.
    const std::string a(first);
    const std::string b(second);
    std::shared_ptr<StatementInterface> read;
    if (performanceData.createStatement("SELECT " + a + " IS NULL, " + b + " IS NULL, " + a + ", " + b +
                                            " FROM " + performanceDataTable() + " WHERE id = ?",
                                        read) ||
        read->bindValues({ValueVariant(id)}) || read->executeForNextResult())
        return false;
    // Asking for IS NULL separately keeps a null column apart from an empty blob.
    bool firstNull = true;
    bool secondNull = true;
    Blob firstBlob;
    Blob secondBlob;
    if (read->readBool(0, firstNull) || read->readBool(1, secondNull) ||
        (!firstNull && read->readBlob(2, firstBlob)) || (!secondNull && read->readBlob(3, secondBlob)))
        return false;
    firstValue = firstNull ? std::nullopt : std::optional<Blob>(std::move(firstBlob));
    secondValue = secondNull ? std::nullopt : std::optional<Blob>(std::move(secondBlob));
    return true;
}

// The column name becomes part of the statement text as well, while the blob and the id are bound.
// Comparing with the stored bytes spares tracks without set loops a needless write.
void updatePerformanceDataBlob(DatabaseConnectionInterface& performanceData, long long id, const char* column,
                               const Blob& stored, const Blob& value)
{
    // The outcome is not examined: a track that cannot be written keeps its old data.
    if (value != stored)
        performanceData.executeWithValues("UPDATE " + performanceDataTable() + " SET " + std::string(column) +
                                              " = ? WHERE id = ?",
                                          {ValueVariant(value), ValueVariant(id)});
}

} // namespace librarian
