#pragma once

#include "Librarian/migration/DatabaseMigrationBase.h"
#include "Librarian/sqlite/ValueVariant.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace librarian {

// Schema 1.0.0 to 1.1.0: the loop regions of every track's performance data, stored in beats
// from the track's first beat, become sample positions. No table changes.
class DatabaseMigration1_0_0_to_1_1_0 : public DatabaseMigrationBase
{
public:
    // The beat data of schemas 1.0.0 and 1.1.0: a compressed stream of the first-beats flag,
    // the sample rate, the length in samples, the two first beats (only with the flag) and the
    // two tempos, each clamped to 30 to 240. Data that ends early reads as zeros.
    struct BeatDataHelper
    {
        double sampleRate = 0.0;
        double sampleCount = 0.0;
        double firstBeat = 0.0;
        double baseFirstBeat = 0.0;
        double bpm = 0.0;
        double baseBpm = 0.0;

        // The stored (compressed) blob; bytes that do not decompress read as no data.
        static BeatDataHelper read(const Blob& stored);
    };
    // The loops of schemas 1.0.0 and 1.1.0, raw little-endian: a 64-bit count, then per region
    // a name length byte, the name, two doubles and two flag bytes and four colour bytes.
    struct LoopDataHelper
    {
        struct LoopRegionHelper
        {
            std::string name;
            double loopIn = 0.0;
            double loopOut = 0.0;
            unsigned char loopInSet = 0;
            unsigned char loopOutSet = 0;
            std::array<unsigned char, 4> color{};
        };
        std::vector<LoopRegionHelper> regions;

        // Never past the bytes: only the regions that are there whole are read.
        static LoopDataHelper read(const Blob& stored);
        // The count of the regions, and names cut to 255 bytes.
        Blob write() const;
    };

    // A tempo of the old beat data: above 240 is 240; 30 and below, or no number, is 30.
    static double clampTempo(double bpm);
    // Positions of both ends set, in beats from the first beat, become samples.
    static void convertLoopsToSamples(LoopDataHelper& loops, const BeatDataHelper& beats);

    DatabaseMigration1_0_0_to_1_1_0();

    // 15 without a performance-data connection, else 14 without a main connection.
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite& manager) override;
};

// Every track with a file path of the database, in the order of its rows, as (main-file id);
// the work is called per track with the connection of the step's transaction over both files
// (MigrationTransaction: the performance-data file attached), so that an interruption or a
// kill leaves nothing half converted. 29 when interrupted.
int walkTracksForMigration(
    Database& database, const DatabaseInterruptor& interruptor,
    const std::function<void(DatabaseConnectionInterface& connection, long long id)>& work);

// Two blob columns of a track's performance-data row, through the step's connection; empty
// optionals for nulls; false when the row cannot be read.
bool readPerformanceDataBlobs(DatabaseConnectionInterface& connection, long long id, const char* first,
                              const char* second, std::optional<Blob>& firstValue,
                              std::optional<Blob>& secondValue);
// Writes one blob column of the row when it differs from what was stored.
void updatePerformanceDataBlob(DatabaseConnectionInterface& connection, long long id, const char* column,
                               const Blob& stored, const Blob& value);

} // namespace librarian
