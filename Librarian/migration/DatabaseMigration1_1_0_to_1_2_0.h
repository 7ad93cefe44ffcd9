#pragma once

#include "Librarian/migration/DatabaseMigrationBase.h"
#include "Librarian/sqlite/ValueVariant.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace librarian {

// Schema 1.1.0 to 1.2.0: every track's beat data (tempo and first beat) becomes a beat grid of
// two anchor lists, and its quick-cue and main-cue positions, stored as whole samples, become
// doubles.
class DatabaseMigration1_1_0_to_1_2_0 : public DatabaseMigrationBase
{
public:
    // An anchor of the 1.2.0 beat grid, written raw (16 bytes, little-endian).
    struct Anchor
    {
        double samplePosition = 0.0;
        std::uint32_t beatsToNextAnchor = 0;
        std::uint32_t beatIndex = 0;
    };
    // The quick cues of schema 1.1.0 (positions as 64-bit integers), to be written in the
    // 1.2.0 layout (positions as doubles).
    struct CueDataHelper
    {
        struct QuickCueHelper
        {
            std::string name;
            double position = 0.0;
            std::array<unsigned char, 4> color{};
        };
        std::vector<QuickCueHelper> cues;
        double mainCuePosition = 0.0;
        double secondMainCuePosition = 0.0;
        bool mainCueFlag = false;

        // Only the cues whose bytes are there are read; a short tail reads as zeros.
        static CueDataHelper read(const Blob& stored);
        // Names cut to 255 bytes.
        Blob write() const;
    };

    // The two anchors of a grid of the tempo whose first beat is at firstBeat, fitted so that
    // the last anchor lies at or after the length by less than a beat; none for a sample
    // rate that is not positive or a result that is no number.
    static bool buildGrid(double bpm, double firstBeat, double sampleRate, double length,
                          std::array<Anchor, 2>& anchors);
    // The 1.2.0 beat data of the old one, compressed; empty when no grid can be built.
    static Blob convertBeatData(const Blob& stored);

    DatabaseMigration1_1_0_to_1_2_0();

    // The version itself is written once the data phase has succeeded.
    int migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                      DatabaseMigrationManagerSqlite& manager) override;
    int migrateData(Database& database, const DatabaseInterruptor& interruptor,
                    DatabaseMigrationManagerSqlite& manager) override;
};

} // namespace librarian
