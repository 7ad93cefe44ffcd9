/*
 * Works out the sample offset of an imported analysis and loads a row's quick cues shifted by a
 * given offset. The offset is a plain parameter, so neither function calls the other.
 */
#include "library/trackdata/StoredPositions.h"

#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/track/CueData.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/tables/PerformanceData.h"
#include "library/trackdata/WaveformData.h"
#include "core/util/LoggingCategories.h"

#include <QLoggingCategory>
#include <QSignalBlocker>

#include <stdexcept>

int importedSampleOffset(veyAudioFormatReader* reader, const librarian::PerformanceData& row)
{
    if (!reader)
        return 0;
    if (row.m_hasSeratoValues.value())
        return reader->sampleOffsetForSerato();
    if (row.m_hasRekordboxValues.value())
        return reader->sampleOffsetForRekordbox();
    if (row.m_hasTraktorValues.value())
        return reader->sampleOffsetForTraktor();
    return 0;
}

void readStoredQuickCues(CueData& cues, const librarian::PerformanceData& row, int offset)
{
    if (row.m_quickCues.isNull() || row.m_quickCues.valueRef().empty())
        return;
    const librarian::Blob& blob = row.m_quickCues.valueRef();
    try {
        cues.deserialize(uncompressBlob(librarian::bytesOf(blob)));
    } catch (const std::length_error& error) {
        qCWarning(lcDatabase) << error.what();
        // Loads the serialized form of a default CueData, which resets the content while the
        // object stays the same.
        cues.deserialize(CueData().serialize());
    }
    if (offset == 0)
        return;
    // Blocks only the shifts below; the deserialize above runs with signals enabled.
    const QSignalBlocker blocker(&cues);
    for (uint32_t i = 0; i < uint32_t(CueData::QuickCueCount); ++i) {
        const double position = cues.quickCue(i).position;
        // -1.0 marks a cue without a position. Shifted by 100 it would become 99.0 and pass for a
        // real one.
        if (position != -1.0)
            cues.setQuickCuePosition(i, position + offset);
    }
}
