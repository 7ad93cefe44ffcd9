#pragma once

class CueData;
class veyAudioFormatReader;

namespace librarian {
class PerformanceData;
}

// Analyses imported from other DJ programs place their positions a reader-dependent number of
// samples off: the offset for the first program the row names (Serato, Rekordbox, Traktor), 0
// without a reader or an import.
int importedSampleOffset(veyAudioFormatReader* reader, const librarian::PerformanceData& row);

// Reads the row's quick cues (when it holds any) into the cues, moved by the offset without
// signals. A blob of the wrong record count resets the cues in place, after a warning: views
// and decks keep their connections to the object.
void readStoredQuickCues(CueData& cues, const librarian::PerformanceData& row, int offset);
