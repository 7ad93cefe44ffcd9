// The slice sequencer's files: variations to and from Standard MIDI files, and sliced
// loop files imported.

#include "dsp/units/sequencers/SliceSequencer.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/SliceSequencerDetail.h"
#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Makes two passes over the merged track. The first finds the earliest and latest note-on, and the
// second turns the notes that fit into slices placed by their distance from the earliest, so
// silence before the first note is dropped. Note 50 at velocity 127 becomes slice 2 (50 - 48) at
// level 1.0. A negative target means the variation being edited. When the result is false, no
// variation has been written.
bool SliceSequencer::importMidiFile(const uint8_t* image, int size, int target)
{
    const int into = target >= 0 ? target : m_edit;
    // The settings given for an import serve this one only, whatever comes of it.
    const int settings = m_importSettingsCount;
    m_importSettingsCount = 0;
    X7MidiFile file(image, size);
    file.mergeTracks();
    if (file.trackCount() == 0)
        return false;
    const auto& events = file.track(0);
    double origin = -1.0, last = 0.0;
    // A note-on of velocity 0 is a note-off in MIDI, so it counts neither here nor in the second
    // pass.
    for (const X7MidiFileEvent& e : events)
        if (e.extra != X7MidiFile::MetaFlag && (e.status & 0xF0) == 0x90 && e.data2 > 0) {
            if (origin < 0.0 || e.time < origin)
                origin = e.time;
            last = std::fmax(last, e.time);
        }
    if (origin < 0.0)
        return false;
    // Built aside and published whole, as a stored variation is.
    Variation& v = *reinterpret_cast<Variation*>(m_chunk);
    emptyVariation(v);
    // The length is in whole bars of four beats. With the last note 7.5 beats after the first,
    // floor(1.875) + 1 gives two bars and an end of 8; a last note exactly 8 beats in opens a
    // third bar. The end stops at 16, and notes at or past it are skipped below.
    const double bars = std::floor((last - origin) / 4.0) + 1.0;
    v.end = static_cast<float>(std::fmin(16.0, bars * 4.0));
    int tag = -1;
    double previous = -1.0;
    for (const X7MidiFileEvent& e : events) {
        if (e.extra == X7MidiFile::MetaFlag)
            continue;
        const int kind = e.status & 0xF0;
        // Controller 119 carries the tag for the note after it. The tag waits until a note is
        // taken and is then cleared, so that the following slice does not inherit it.
        if (kind == 0xB0 && e.data1 == 119) {
            tag = e.data2;
            continue;
        }
        if (kind != 0x90 || e.data2 == 0)
            continue;
        const double at = e.time - origin;
        const int slice = e.data1 - 48;
        // Notes below 48 would give a negative slice number. The gap is measured from the last
        // note taken, not the last one seen, so a chord, whose notes share one time, leaves a
        // single slice.
        if (v.numSlices >= MaxSlices - 1 || at >= v.end || slice < 0 ||
            (previous >= 0.0 && at - previous < 0.02))
            continue;
        Slice& s = v.slices[v.numSlices++];
        s.position = static_cast<float>(at);
        s.slice = slice;
        s.level = e.data2 / 127.0f;
        s.filter = 1.0f;
        s.decay = 1.0f;
        s.pan = 0.5f;
        // Tags are kept by slice number, not by place in the variation, so notes that play the
        // same slice share one and the last tag given wins. Slice numbers are not limited above,
        // hence the extra bound.
        if (tag >= 0 && slice < MaxSlices)
            m_sliceTags[slice] = static_cast<uint8_t>(tag);
        tag = -1;
        previous = at;
    }
    applyImportSettings(v, settings);
    beginVariationEdit(into);
    std::memcpy(&m_reference[into], &v, sizeof v);
    endVariationEdit(into, v);
    fitZoomToLength();
    return true;
}

// The path is a field of size bytes that may lack a closing zero, so the name ends at the first
// zero or at size.
bool SliceSequencer::importMidiPath(const uint8_t* path, int size, int target)
{
    if (!path || size <= 0)
        return false;
    const std::string name(reinterpret_cast<const char*>(path),
                           strnlen(reinterpret_cast<const char*>(path), static_cast<size_t>(size)));
    std::ifstream in(name, std::ios::binary);
    if (name.empty() || !in)
        return false;
    // A variation's file is a few kilobytes; anything past this is not one.
    constexpr std::streamsize Largest = 4 << 20;
    std::vector<uint8_t> image(static_cast<size_t>(Largest));
    in.read(reinterpret_cast<char*>(image.data()), Largest);
    const std::streamsize n = in.gcount();
    // A full buffer is accepted only when nothing follows it: a file of exactly 4 MiB passes, one
    // byte more is refused.
    if (n <= 0 || (n == Largest && in.peek() != EOF))
        return false;
    return importMidiFile(image.data(), static_cast<int>(n), target);
}

// Variation 0 is the source and gets no edit of its own; only its reference copy and the clipboard
// are brought into line with it.
void SliceSequencer::copyFirstToAll()
{
    for (int v = 1; v < NumVariations; ++v) {
        std::memcpy(&m_reference[v], &m_variations[0], sizeof(Variation));
        beginVariationEdit(v);
        endVariationEdit(v, m_variations[0]);
    }
    std::memcpy(&m_reference[0], &m_variations[0], sizeof(Variation));
    std::memcpy(&m_clipboard, &m_variations[0], sizeof(Variation));
}

// Takes the variation that is playing (m_play), while the imports default to the edited one. The
// slice tags are read first because they go into the file beside the slices. A null result always
// comes with size 0.
const void* SliceSequencer::exportMidiFile(int& size)
{
    readSliceTags();
    const Variation& v = m_variations[m_play];
    for (int i = 0; i < v.numSlices; ++i) {
        const Slice& s = v.slices[i];
        m_export[i] = {s.position, s.slice, static_cast<uint32_t>(s.flags), s.level};
    }
    wzStreamInfo* info = streamInfo();
    const double bpm = info && info->tempo() > 0.0 ? info->tempo() : 120.0;
    const void* file = exportSlices(m_writer, m_export, v.numSlices, v.start, v.end, bpm, m_sliceTags, size);
    if (!file)
        size = 0;
    return file;
}

// "Import RexFile": the slices of a sliced loop, as the loop's own slice list places them in
// beats, become the edit variation. A loop that cannot be read, carries no slice list or has
// more slices than a variation holds changes nothing.
bool SliceSequencer::importRexFile(const uint8_t* path, int size)
{
    if (!path || size <= 0 || !m_cache)
        return false;
    const std::string file(reinterpret_cast<const char*>(path),
                           strnlen(reinterpret_cast<const char*>(path), static_cast<size_t>(size)));
    if (file.empty())
        return false;
    // Once an item is loaded, each way out has to release it. On success that waits until after
    // the slice loop, since the markers and the analysis are read through the sample.
    X7ContentItem* item = content::load(m_cache, file.c_str(), true, false);
    if (!item)
        return false;
    Sample* sample = item->isSample ? static_cast<Sample*>(item) : nullptr;
    const int n = sample ? sample->markerCount : 0;
    // A list of n slices needs n + 1 markers, and the extra one at the end must lie past beat 0.
    bool sliced = sample && n > 0 && static_cast<int>(sample->markers.size()) == n + 1 &&
                  sample->markers[static_cast<size_t>(n)].beat > 0.0f;
    // A slice that starts past the audio the file holds marks a cut-off file.
    for (int i = 0; sliced && i < n; ++i)
        sliced = sample->markers[static_cast<size_t>(i)].frame < sample->frames;
    if (!sliced || n > MaxSlices) {
        X7ContentItem::release(item);
        return false;
    }
    // An analysis already attached to the sample is reused. Otherwise one is made from a mono mix
    // and becomes the new head of the sample's metadata, with the old head handed to it. With
    // neither, the slices are still imported and their tags are 0.
    auto* analysis = dynamic_cast<BeatAnalysis*>(sample->findMetadata(x7Tag("B3ta")));
    if (!analysis && sample->data && sample->frames > 0 && sample->channels > 0 &&
        (sample->bitDepth == 16 || sample->bitDepth == 32)) {
        const std::vector<float> mono =
            mixToMono(sample->data, sample->bitDepth, sample->channels, sample->frames);
        analysis = new BeatAnalysis(mono.data(), *sample, sample->metadata, false);
        sample->metadata = analysis;
    }
    // Ends as the beat of the last marker within 0 to 16, or stays -1 when there is none; then the
    // length falls back to 4 and the loop below takes no slice.
    double last = -1.0;
    for (int i = 0; i < n; ++i) {
        const double p = sample->markers[static_cast<size_t>(i)].beat;
        if (std::isfinite(p) && p >= 0.0 && p <= 16.0)
            last = p;
    }
    // Rounds down to whole bars and adds one only if the last slice starts more than half a beat
    // into it. A last slice at 6.75 gives 4 + 4 = 8; one at 4.25 leaves 4 and is itself dropped
    // below.
    double length = 4.0 * std::floor(last / 4.0);
    if (std::fmod(last, 4.0) > 0.5)
        length += 4.0;
    // A loop whose last slice starts in its first half beat still plays as one bar.
    if (length < 4.0)
        length = 4.0;
    Variation& v = m_work;
    emptyVariation(v);
    v.end = static_cast<float>(length);
    uint8_t tags[MaxSlices];
    // The tags are collected in a copy, so a loop without a usable slice leaves m_sliceTags alone.
    // Numbers this loop does not use keep their old tags.
    std::memcpy(tags, m_sliceTags, sizeof tags);
    for (int i = 0; i < n; ++i) {
        const double p = sample->markers[static_cast<size_t>(i)].beat;
        // A slice starting in the last tenth of a beat before the end is dropped too. Those that
        // stay keep their marker index as slice number, even when an earlier one was skipped.
        if (!std::isfinite(p) || p < 0.0 || p > 16.0 || p + 0.1 >= length)
            continue;
        const int32_t tag =
            analysis && i < static_cast<int>(analysis->slices.size()) && i < analysis->sliceCount
                ? analysis->slices[static_cast<size_t>(i)].flags & 0xFF
                : 0;
        Slice& s = v.slices[v.numSlices++];
        s.position = static_cast<float>(p);
        s.slice = i;
        s.carried = tag;
        s.level = DefaultLevel;
        s.filter = 1.0f;
        s.decay = 1.0f;
        s.pan = 0.5f;
        tags[i] = static_cast<uint8_t>(tag);
    }
    X7ContentItem::release(item);
    if (v.numSlices == 0)
        return false;
    std::memcpy(m_sliceTags, tags, sizeof tags);
    beginVariationEdit(m_edit);
    std::memcpy(&m_reference[m_edit], &v, sizeof v);
    endVariationEdit(m_edit, v);
    fitZoomToLength();
    return true;
}
