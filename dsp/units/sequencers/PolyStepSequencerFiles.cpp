// The step sequencer's files: patterns to and from Standard MIDI files, foreign pattern
// files, and loops whose hits are placed on the lanes.

#include "dsp/units/sequencers/PolyStepSequencer.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/PolyStepSequencerDetail.h"
#include "dsp/units/sequencers/StepTiming.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// ---- Standard MIDI files ----

const void* PolyStepSequencer::exportMidi(int& size)
{
    // The lanes are merged by time: each holds a cursor, and each round of the loop takes the
    // earliest pending step across the lanes, so the writer, which is fed time differences, gets
    // its events in order.
    const PolyPattern& p = m_patterns[m_playPattern];
    m_writer.begin("QM25 pattern", "QM25");
    // Without stream info, or with a tempo of zero or less, the file is written at 120 beats per
    // minute.
    const double bpm = streamInfo() && streamInfo()->tempo() > 0.0 ? streamInfo()->tempo() : 120.0;
    m_writer.tempo(bpm);
    m_writer.newTrack("DrumSequencer exported MIDI");
    int cursor[NumLanes];
    bool sounding[NumLanes] = {};
    for (int l = 0; l < NumLanes; ++l)
        cursor[l] = clampInt(p.lanes[l].loopStart, 0, NumSteps);
    double last = 0.0;
    for (;;) {
        int best = -1;
        double bestTime = 0.0;
        for (int l = 0; l < NumLanes; ++l) {
            const PolyLane& lane = p.lanes[l];
            // A lane leaves the merge when its cursor reaches loopEnd or the end of the step
            // array, so a loopEnd beyond NumSteps cannot read outside the steps.
            if (!lane.active || cursor[l] >= lane.loopEnd || cursor[l] >= NumSteps)
                continue;
            // Times are in beats, and timing is a fraction of a step: cursor 4 with timing 0.25
            // and a step of 0.125 gives 4.25 * 0.125 = 0.53125. Steps without a hit take part too,
            // because the cursor has to pass them.
            const double t = (cursor[l] + lane.steps[cursor[l]].timing) * lane.stepLength;
            // The strict comparison lets the lower lane go first when two steps fall on the same
            // time.
            if (best < 0 || t < bestTime) {
                best = l;
                bestTime = t;
            }
        }
        if (best < 0)
            break;
        const PolyLane& lane = p.lanes[best];
        const PolyStep& st = lane.steps[cursor[best]];
        // Odd steps sound only in a lane with fineSteps set. A hit left on an odd step of a coarse
        // lane is passed over here, which is why the importers set fineSteps whenever they place
        // one.
        if ((st.flags & 1) && ((cursor[best] & 1) == 0 || lane.fineSteps)) {
            // A first step with negative timing would start before the file does, so it is held at
            // zero.
            const double t = bestTime > 0.0 ? bestTime : 0.0;
            // A note lasts until the next hit of its lane: the old note is closed at the moment
            // the new one starts, and no length is stored anywhere.
            if (t > 0.0 && sounding[best]) {
                m_writer.advance(t - last);
                m_writer.noteOff(48 + best);
            } else if (t > last) {
                m_writer.advance(t - last);
            }
            m_writer.noteOn(48 + best, clampInt(st.velocity, 1, 127));
            sounding[best] = true;
            last = t > last ? t : last;
        }
        ++cursor[best];
    }
    // The end is counted in groups of four beats, with a tolerance of a tenth of a group. A last
    // hit at beat 5 gives q = 1.25 and an end at 8; one at 4.25 gives q = 1.0625 and an end at 4,
    // which lies before the hit, so nothing is advanced below.
    const double q = last * 0.25;
    const double end = (q - std::trunc(q) > 0.1 ? std::trunc(q) + 1.0 : std::trunc(q)) * 4.0;
    bool first = true;
    for (int l = 0; l < NumLanes; ++l) {
        if (!sounding[l])
            continue;
        // Only the first closing note moves the time forward; the others end at the same moment.
        if (first && end > last)
            m_writer.advance(end - last);
        first = false;
        m_writer.noteOff(48 + l);
    }
    const uint8_t* file = m_writer.finish(size);
    if (!file || size <= 0) {
        size = 0;
        return nullptr;
    }
    return file;
}

// Reads from the path when one is given and from the memory image otherwise; an empty path fails
// and does not fall back to the image. Both cases end in one merged track that is read twice,
// first to choose lanes and grids, then to collect the hits for placeHits. The target is the
// playing pattern, not the edited one.
bool PolyStepSequencer::importMidi(const uint8_t* image, int size, const char* path, bool everyPattern)
{
    X7MidiFile file;
    if (path) {
        if (!*path || !file.load(path))
            return false;
    } else {
        if (!image || size <= 0)
            return false;
        file = X7MidiFile(image, size);
    }
    file.mergeTracks();
    if (file.trackCount() == 0)
        return false; // not a MIDI file: the patterns stay
    const auto& events = file.track(0);
    PolyPattern& p = m_patterns[m_playPattern];
    // The undo step is opened before the lanes are cleared and pushed after the last change.
    // Opening it later would record the emptied pattern as the state to return to.
    newUndoStep();
    beginUndoStep(m_playPattern);
    for (auto& lane : p.lanes) {
        // Eight steps to the beat is the starting grid; placeHits changes it to the triplet step
        // for lanes whose votes come out positive.
        lane.stepLength = 0.125f;
        lane.fineSteps = 0;
        lane.active = 0;
        for (auto& st : lane.steps)
            st = DefaultStep;
    }
    // Pass 1: which lane each note goes to, the grid each lane votes for, the span.
    std::vector<int> laneOf;
    int vote[NumLanes] = {};
    double latest = 0.0;
    // A mask of -1 means that no controller 119 value is waiting, which differs from a received
    // mask of 0: that one puts the next note on no lane.
    int mask = -1;
    for (const X7MidiFileEvent& e : events) {
        if (e.extra == X7MidiFile::MetaFlag || !std::isfinite(e.time))
            continue;
        const int kind = e.status & 0xF0;
        if (kind == 0xB0 && e.data1 == 119) {
            mask = e.data2;
            continue;
        }
        // Note-offs place nothing but extend the span, so a note held past the last hit can
        // lengthen the loop.
        if (kind == 0x80) {
            latest = e.time > latest ? e.time : latest;
            continue;
        }
        if (kind != 0x90)
            continue;
        // A note-on with velocity 0 is a note-off in MIDI. It gets no entry in laneOf, and pass 2
        // skips it by the same test.
        if (e.data2 == 0) {
            mask = -1;
            continue;
        }
        int lane = -1;
        // Without a mask the key picks the lane, as exportMidi writes it: key 50 goes to lane 2,
        // and keys outside the range go to lane 0. With a mask the order of the tests decides: 3
        // goes to lane 1, because bit 2 is tested first.
        if (mask < 0)
            lane = (e.data1 - 48 >= 0 && e.data1 - 48 < NumLanes) ? e.data1 - 48 : 0;
        else if (mask & 2)
            lane = 1;
        else if ((mask & 3) == 1)
            lane = 0;
        else if (mask & 4)
            lane = 2;
        else if (mask & 8)
            lane = 3;
        // A mask serves one note and is then spent.
        mask = -1;
        // The entry is added even for lane -1. Pass 2 counts the same notes in the same order, so
        // skipping one here would shift the lanes of all later notes.
        laneOf.push_back(lane);
        latest = e.time > latest ? e.time : latest;
        if (lane >= 0)
            vote[lane] += classifyStepGrid(e.time);
    }
    // Pass 2: the notes in order, each on the lane pass 1 gave it.
    std::vector<PlacedHit> hits;
    int n = 0;
    for (const X7MidiFileEvent& e : events) {
        if (e.extra == X7MidiFile::MetaFlag || !std::isfinite(e.time) || (e.status & 0xF0) != 0x90 ||
            e.data2 == 0)
            continue;
        const int which = n++;
        hits.push_back({e.time, which < int(laneOf.size()) ? laneOf[which] : -1, e.data2});
    }
    placeHits(m_playPattern, hits, vote, latest);
    applyLoop(m_playPattern);
    updateSimplifyThresholds(p);
    pushUndoStep(m_playPattern);
    if (everyPattern) {
        // copyEditToAll copies from the edit pattern, so the playing pattern stands in for it
        // during the call and the user's choice is put back afterwards.
        const int keep = m_editPattern;
        m_editPattern = m_playPattern;
        copyEditToAll();
        m_editPattern = keep;
    }
    restartIfPlaying();
    notifyTag("lnct");
    return true;
}

// ---- foreign pattern files ----

namespace {

constexpr int kWorkArea = 1832448;
constexpr int kImportArea = 1810996;
constexpr int kPadStride = 4192;
constexpr int kPadHeader = 96;
constexpr int kPadEvent = 64;
// (4192 - 96) / 64 = 64 events fit in one pad block.
constexpr int kPadEvents = (kPadStride - kPadHeader) / kPadEvent;
// The two versions of the format this reader knows.
constexpr uint32_t kForeignVersions[2] = {1, 2};
// Pads of the file onto lanes of the edit pattern.
constexpr int kPadToLane[12][2] = {{1, 3},  {7, 2},  {13, 1}, {19, 0},  {2, 7},  {8, 6},
                                   {14, 5}, {20, 4}, {4, 11}, {10, 10}, {16, 9}, {22, 8}};

uint32_t readBig(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

uint32_t readWord(const uint8_t* at, bool swap)
{
    // The copy through memcpy allows a word at any byte offset. With swap set the bytes are
    // reversed, so 0x11223344 becomes 0x44332211.
    uint32_t v;
    std::memcpy(&v, at, 4);
    return swap ? ((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24)) : v;
}

} // namespace

// Works in three stages: find and check the chunk, unpack it into pad blocks of fixed size in
// native byte order, then turn the pads' events into steps. The failure returns all lie in the
// first stage, before any pattern is touched.
bool PolyStepSequencer::importForeignFile(const char* path)
{
    std::unique_ptr<X7File> f(path && *path ? x7OpenFile(path, 0) : nullptr);
    if (!f)
        return false;
    const int64_t fileSize = f->size();
    if (fileSize < 64 || fileSize > (int64_t(1) << 30))
        return false;
    std::vector<uint8_t> file(static_cast<std::size_t>(fileSize));
    if (f->read(file.data(), fileSize) != fileSize)
        return false;
    // Find the pattern chunk before anything changes: a walk that stops advancing or leaves
    // the file finds nothing.
    const std::size_t end = file.size();
    std::size_t at = 0, found = end;
    // The tag sits at bytes 20 to 23 of a chunk, so at least 24 bytes must remain before it is
    // compared.
    while (at + 24 <= end) {
        const uint32_t chunk = readBig(&file[at]);
        if (std::memcmp(&file[at + 20], "Zedu", 4) == 0) {
            found = at;
            break;
        }
        if (chunk == 0 || chunk > end - at)
            break;
        at += chunk;
    }
    if (found == end || found + 64 > end)
        return false;
    // Zero reads as zero in either byte order, so this word can be tested before the order is
    // known; the version that follows needs the answer.
    const bool swap = readWord(&file[found + 56], false) != 0;
    const uint32_t version = readWord(&file[found + 60], swap);
    if (version != kForeignVersions[0] && version != kForeignVersions[1])
        return false;

    // The data from byte 56, at most the work area, unpacked into pad blocks.
    const std::size_t dataSize = std::min<std::size_t>(end - (found + 56), kWorkArea);
    std::vector<uint8_t> work(file.begin() + std::ptrdiff_t(found + 56),
                              file.begin() + std::ptrdiff_t(found + 56 + dataSize));
    // Zero filling gives pads the file does not reach an event count of 0, so the loop over the
    // lanes finds nothing in them.
    std::vector<uint8_t> area(kImportArea, 0);
    std::size_t read = 8; // the byte-order and version words
    for (std::size_t block = 0; (block + 1) * kPadStride <= area.size(); ++block) {
        if (read + kPadHeader > work.size())
            break;
        const uint32_t declared = readWord(&work[read + 12], swap);
        const std::size_t present = (work.size() - read - kPadHeader) / kPadEvent;
        // The count is held to what the file declares, what a block can take and what is really
        // present. With 100 declared and 80 present, 64 are kept, while the read position still
        // moves past all 80.
        const std::size_t n = std::min<std::size_t>({declared, std::size_t(kPadEvents), present});
        uint8_t* out = &area[block * kPadStride];
        for (int w = 0; w < kPadHeader / 4; ++w) {
            const uint32_t v = readWord(&work[read + 4 * std::size_t(w)], swap);
            std::memcpy(out + 4 * w, &v, 4);
        }
        const uint32_t count = static_cast<uint32_t>(n);
        // The limited count replaces the declared one in the copied header. The later loop trusts
        // this field, and the declared value could lead it out of the block.
        std::memcpy(out + 12, &count, 4);
        for (std::size_t e = 0; e < n; ++e)
            for (int w = 0; w < kPadEvent / 4; ++w) {
                const uint32_t v =
                    readWord(&work[read + kPadHeader + e * kPadEvent + 4 * std::size_t(w)], swap);
                std::memcpy(out + kPadHeader + e * kPadEvent + 4 * std::size_t(w), &v, 4);
            }
        // The next block follows the events the file declared, when they are there.
        const std::size_t span = kPadHeader + std::size_t(std::min<uint64_t>(declared, present)) * kPadEvent;
        read += span;
    }

    // The import proceeds: now the patterns are cleared.
    m_stopRequest.store(true);
    newUndoStep();
    for (int q = 0; q < NumPatterns; ++q) {
        beginUndoStep(q); // undo brings them back
        emptyPattern(m_patterns[q], 8.0f, 64);
    }
    PolyPattern& p = m_patterns[m_editPattern];
    double longest = 4.0;
    for (const auto& map : kPadToLane) {
        const uint8_t* pad = &area[std::size_t(map[0]) * kPadStride];
        uint32_t n;
        std::memcpy(&n, pad + 12, 4);
        PolyLane& lane = p.lanes[map[1]];
        for (uint32_t e = 0; e < n; ++e) {
            // An event: its position in beats and its velocity.
            float beat;
            int32_t velocity;
            std::memcpy(&beat, pad + kPadHeader + e * kPadEvent, 4);
            std::memcpy(&velocity, pad + kPadHeader + e * kPadEvent + 4, 4);
            // Written as a negated range so that a beat that is not a number is rejected as well.
            if (!(beat >= 0.0f && beat < 16.0f))
                continue;
            // Rounds to the nearest step and keeps the rest as timing. With a step of 0.125, beat
            // 1.07 gives k = 9 and timing (1.07 - 1.125) / 0.125 = -0.44. Rounding up can also
            // carry a late event past the last step, hence the test below.
            const int k = static_cast<int>(beat / lane.stepLength + 0.5f);
            if (k >= NumSteps)
                continue;
            // Two events that round to the same step share it, and the later one in the file sets
            // velocity and timing.
            lane.steps[k].flags |= 1;
            lane.steps[k].velocity = clampInt(velocity, 1, 127);
            lane.steps[k].timing = static_cast<float>((beat - k * lane.stepLength) / lane.stepLength);
            if (k & 1)
                lane.fineSteps = 1;
            lane.active = 1;
            // The small addition gives an event exactly on a four-beat line the group that it
            // starts: beat 4.0 makes the length 8, beat 3.9 leaves it at 4.
            longest = std::max(longest, 4.0 * std::ceil((beat + 0.001) / 4.0));
        }
    }
    setParameterValue(16 + m_editPattern, 0.0f);
    setParameterValue(28 + m_editPattern, static_cast<float>(std::min(longest, 16.0) / 16.0));
    applyLoop(m_editPattern);
    updateSimplifyThresholds(p);
    // Every emptied pattern holds its result too, so that its undo returns what it was.
    for (int q = 0; q < NumPatterns; ++q)
        pushUndoStep(q);
    notifyTag("lnct");
    return true;
}

// Expects lanes already reset to the straight grid, since it only adds to them. The caller opens
// the undo step before and runs applyLoop, the thresholds and the undo push after.
void PolyStepSequencer::placeHits(int index, const std::vector<PlacedHit>& hits, const int* votes,
                                  double latest)
{
    PolyPattern& p = m_patterns[index];
    double earliest = -1.0;
    int notes[NumLanes] = {};
    // Hits without a lane still count towards the earliest time, so a hit that is later dropped
    // can hold the pattern's start in its bar.
    for (const PlacedHit& h : hits) {
        if (earliest < 0.0 || h.time < earliest)
            earliest = h.time;
        if (h.lane >= 0 && h.lane < NumLanes)
            ++notes[h.lane];
    }
    // Whole empty bars in front are removed and the place within the bar is kept: with four beats
    // to the bar, an earliest hit at 9.5 shifts everything by 8 and lands on 1.5.
    const double shift = earliest > 0.0 ? std::floor(earliest / m_beatsPerBar) * m_beatsPerBar : 0.0;
    // The length is rounded up to four beats and held between 4 and 16; a span of 6 beats gives 8,
    // stored below as 0.5.
    double length = hits.empty() ? 4.0 : 4.0 * std::ceil((latest - shift) / 4.0);
    length = length < 4.0 ? 4.0 : length > 16.0 ? 16.0 : length;
    for (int l = 0; l < NumLanes; ++l) {
        if (votes[l] > 0)
            p.lanes[l].stepLength = kTripletStep;
        if (notes[l] > 0)
            p.lanes[l].active = 1;
    }
    setParameterValue(16 + index, 0.0f);
    setParameterValue(28 + index, static_cast<float>(length / 16.0));
    // With as many trigger records as hits, each hit takes its record's sound settings.
    const bool matched = m_recordCount > 0 && int(hits.size()) == m_recordCount;
    for (std::size_t which = 0; which < hits.size(); ++which) {
        const PlacedHit& h = hits[which];
        if (h.lane < 0 || h.lane >= NumLanes)
            continue;
        PolyLane& lane = p.lanes[h.lane];
        const double g = lane.stepLength;
        // Step choice must follow the grid change above, since g differs for triplet lanes. On a
        // grid of 0.125, a shifted time of 1.1 gives k = 9 and timing -0.2.
        const int k = static_cast<int>((h.time - shift + g / 2.0) / g);
        if (k < 0 || k >= NumSteps)
            continue;
        PolyStep& st = lane.steps[k];
        st.flags |= 1;
        st.velocity = clampInt(h.velocity, 1, 127);
        st.timing = static_cast<float>((h.time - shift - k * g) / g);
        if (k & 1)
            lane.fineSteps = 1;
        if (matched) {
            float record[11];
            std::memcpy(record, m_records[which], sizeof record);
            // Values that are not finite take the fallback; the others are held between lo and 1,
            // so a damaged record cannot put a step out of range.
            auto unit = [](float v, float lo, float fallback) {
                return std::isfinite(v) ? (v < lo ? lo : v > 1.0f ? 1.0f : v) : fallback;
            };
            st.pitch = unit(record[0], -1.0f, 0.0f);
            st.decay = unit(record[1], 0.0f, 1.0f);
            st.filter = unit(record[2], 0.0f, 1.0f);
            st.pan = unit(record[4], -1.0f, 0.0f);
        }
    }
}

// Turns the slices of a sample's beat analysis into hits and hands them to placeHits, as
// importMidi does with notes, but for the edit pattern. Once loaded, the item is released on every
// way out.
bool PolyStepSequencer::importLoop(const char* path, bool everyPattern)
{
    // Cleared so that the next randomise takes the pattern as it then stands for its base, not the
    // one from before the import.
    m_randomSnapshotTaken = false;
    X7ContentCache* cache = m_contentCache ? m_contentCache : m_patch ? m_patch->contentCache() : nullptr;
    X7ContentItem* item = cache && path && *path ? content::load(cache, path, true, false) : nullptr;
    Sample* s = item && item->isSample ? static_cast<Sample*>(item) : nullptr;
    if (!s || !s->data || s->frames <= 0 || s->channels <= 0 || s->sampleRate <= 0.0f ||
        (s->bitDepth != 16 && s->bitDepth != 32)) {
        if (item)
            X7ContentItem::release(item);
        return false; // not a sample: the patterns stay
    }
    // The analysis is kept in the sample's metadata list, so a later import that finds the same
    // sample loaded can reuse it. A new one receives the old head of the list and then becomes the
    // head.
    auto* analysis = dynamic_cast<BeatAnalysis*>(s->findMetadata(0x42337461)); // 'B3ta'
    if (!analysis) {
        const std::vector<float> mono = mixToMono(s->data, s->bitDepth, s->channels, s->frames);
        analysis = new BeatAnalysis(mono.data(), *s, s->metadata, false);
        s->metadata = analysis;
    }
    // At most 128 slices are read, and the list must really hold that many, since the loop indexes
    // it by this count.
    const int count = analysis->sliceCount < 128 ? analysis->sliceCount : 128;
    if (count < 1 || int(analysis->slices.size()) < count) {
        X7ContentItem::release(item);
        return false;
    }
    // Slice positions in beats: at the sample's own tempo, else the analysed one, else the
    // stream's.
    double tempo = s->tempo > 0.0f ? s->tempo : analysis->tempo > 0.0f ? analysis->tempo : 0.0;
    if (!(tempo > 0.0) && streamInfo())
        tempo = streamInfo()->tempo();
    if (!(tempo > 0.0))
        tempo = 120.0;
    PolyPattern& p = m_patterns[m_editPattern];
    newUndoStep();
    beginUndoStep(m_editPattern);
    for (auto& lane : p.lanes) {
        lane.stepLength = 0.125f;
        lane.fineSteps = 0;
        lane.active = 0;
        for (auto& st : lane.steps)
            st = DefaultStep;
    }
    std::vector<PlacedHit> hits;
    int votes[NumLanes] = {};
    double latest = 0.0;
    for (int i = 0; i < count; ++i) {
        const BeatSliceEntry& slice = analysis->slices[static_cast<std::size_t>(i)];
        // Frames become beats: at 44100 frames a second and 120 beats a minute, frame 22050 is
        // 22050 * 120 / (44100 * 60) = 1.0.
        const double time = slice.start * tempo / (double(s->sampleRate) * 60.0);
        if (!(time >= 0.0) || time >= 16.0)
            continue;
        const int c = slice.flags;
        int lane = 0;
        // A single slice goes to lane 0 whatever its flags. Otherwise the order of the tests
        // settles mixed flags: 3 goes to lane 1, and 12 goes to lane 3 because bit 8 is tested
        // before bit 4.
        if (count > 1) {
            if (c & 2)
                lane = 1;
            else if ((c & 3) == 1)
                lane = 0;
            else if (c & 8)
                lane = 3;
            else if (c & 4)
                lane = 2;
            else if (c == 0)
                lane = -1; // too quiet to be a hit
        }
        // A slice judged too quiet is still listed with lane -1: it gets no step, but it counts in
        // placeHits for the start and the number of hits.
        hits.push_back({time, lane, 100});
        if (lane >= 0)
            votes[lane] += classifyStepGrid(time);
        latest = time > latest ? time : latest;
    }
    placeHits(m_editPattern, hits, votes, latest);
    applyLoop(m_editPattern);
    updateSimplifyThresholds(p);
    pushUndoStep(m_editPattern);
    if (everyPattern)
        copyEditToAll();
    restartIfPlaying();
    notifyTag("lnct");
    // Released last, because the slices are read through the analysis that hangs on this sample.
    X7ContentItem::release(item);
    return true;
}
