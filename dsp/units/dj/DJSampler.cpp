/*
 * Plays a square grid of stretcher pads through one bus per column and mixes the buses into three
 * stereo pairs. Rows of this unit are forwarded to the pads and bus filters, which findPads takes
 * from the patch; setPad and setBus replay the stored rows into each new arrival. Row starts, bus
 * levels and meters pass between control and audio side as single stored values that process reads
 * or writes per block. The idle pass watches which pads run, and its result drives GlobalPlay and
 * the start beat in process.
 */
#include "dsp/units/dj/DJSampler.h"

#include "dsp/units/dj/DJDualFilter.h"
#include "dsp/units/dj/DJStretcher.h"
#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

DJSampler::DJSampler(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DJSampler);
    // Without a stream the buffers get 1024 frames until setStreamInfo sizes them again.
    const int block = streamInfo ? streamInfo->blockSize() : 1024;
    m_padL.assign(size_t(std::max(block, 1)), 0.0f);
    m_padR.assign(size_t(std::max(block, 1)), 0.0f);
    for (auto& mix : m_mix)
        mix.assign(size_t(std::max(block, 1)), 0.0f);
    // Every row through the unit's own setter, in index order, so that state derived from a
    // value starts as the value would set it.
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    // Starts at the stored levels, so the first block has nothing to ramp.
    for (int b = 0; b < Buses; ++b)
        m_busLevel[size_t(b)] = value(BusLevel + b);
}

DJSampler::~DJSampler() = default;

// Also brings the pad up to date: each group of rows holds one value per pad, so stepping by Pads
// visits this pad's value in each group. The walk ends before Tempo, from where on the values come
// from the pad. Null empties the slot.
void DJSampler::setPad(int index, DJStretcher* pad)
{
    if (index < 0 || index >= Pads)
        return;
    m_pads[size_t(index)] = pad;
    for (int g = Play; g < Tempo; g += Pads)
        forward(g + index, value(g + index));
}

// Replays cutoff, resonance and order, the three groups of one value per bus.
void DJSampler::setBus(int index, DJDualFilter* bus)
{
    if (index < 0 || index >= Buses)
        return;
    m_buses[size_t(index)] = bus;
    for (int g = BusCutoff; g < BusOrder + Buses; g += Buses)
        forward(g + index, value(g + index));
}

// Fills only empty slots, so repeated calls leave bound pads alone, and a part that is missing now
// is looked for again next time. Parts 1 to Pads are the pads; the bus filters follow from Pads +
// 1.
void DJSampler::findPads()
{
    if (!m_patch)
        return;
    for (int b = 0; b < Buses; ++b) {
        if (m_buses[size_t(b)])
            continue;
        const X7PartRecord* rec = m_patch->part(Pads + 1 + b);
        if (auto* bus = rec ? dynamic_cast<DJDualFilter*>(rec->unit) : nullptr)
            setBus(b, bus);
    }
    for (int i = 0; i < Pads; ++i) {
        if (m_pads[size_t(i)])
            continue;
        const X7PartRecord* rec = m_patch->part(i + 1);
        if (auto* pad = rec ? dynamic_cast<DJStretcher*>(rec->unit) : nullptr)
            setPad(i, pad);
    }
}

// Looks for pads even when info is null; buffers, meters and rates change only with a stream.
bool DJSampler::setStreamInfo(wzStreamInfo* info)
{
    findPads();
    if (info) {
        const size_t block = size_t(std::max(info->blockSize(), 1));
        m_padL.assign(block, 0.0f);
        m_padR.assign(block, 0.0f);
        for (auto& mix : m_mix)
            mix.assign(block, 0.0f);
        // Share of the remaining level distance covered per frame: 1/1500 at 48000 Hz.
        if (info->sampleRate() > 0.0f)
            m_rampFactor = 32.0f / info->sampleRate();
        for (int b = 0; b < Buses; ++b) {
            m_busLevel[size_t(b)] = value(BusLevel + b);
            m_busPeak[size_t(b)].store(0.0f);
            m_peakCopy[size_t(b)] = 0.0f;
        }
        // Per-frame factor with a time constant of 150 ms: at 48000 Hz a meter falls to about 37
        // percent in 7200 frames.
        if (info->sampleRate() > 0.0f)
            m_peakDecay = std::exp(-1000.0f / (info->sampleRate() * 150.0f));
    }
    return wzDSP::setStreamInfo(info);
}

// The per-pad rows of the grid map onto the pad's own parameters.
void DJSampler::forward(int index, float v)
{
    if (index == GlobalQuantize) {
        for (DJStretcher* p : m_pads)
            if (p)
                p->setParameterValue(DJStretcher::GlobalQuant, v);
        return;
    }
    // Division picks the parameter and the remainder picks the bus, as the rows lie in groups of
    // Buses.
    if (index >= BusCutoff && index < BusOrder + Buses) {
        static const int busParameter[] = {DJDualFilter::Cutoff, DJDualFilter::Reso, DJDualFilter::Order};
        if (DJDualFilter* bus = m_buses[size_t((index - BusCutoff) % Buses)])
            bus->setParameterValue(busParameter[(index - BusCutoff) / Buses], v);
        return;
    }
    // Rows from Length on are results, not settings, and are not sent to a pad.
    if (index < Play || index >= Length)
        return;
    // Row Play + Pads + 3 gives group 1 and pad 3, which is the Level of the fourth pad.
    const int group = (index - Play) / Pads;
    DJStretcher* p = m_pads[size_t((index - Play) % Pads)];
    if (!p)
        return;
    // By group: Play, Level, Silent, Pitch, Loop, TempoSync, BeatAlign, OneshotQuant, VeloSens,
    // StartMode, StopMode, Algo, Tempo, BarLength.
    static const int padParameter[] = {
        DJStretcher::Play,      DJStretcher::Level,        DJStretcher::Silent,
        DJStretcher::Pitch,     DJStretcher::LoopMode,     DJStretcher::TempoSync,
        DJStretcher::BeatAlign, DJStretcher::OneShotQuant, 39,
        DJStretcher::StartMode, DJStretcher::StopMode,     8,
        DJStretcher::Tempo,     DJStretcher::BarLength};
    // Repeated here because setPad calls this method directly, past the rounding in
    // setParameterValue.
    if (group == 0)
        v = v > 0.5f ? 1.0f : 0.0f;
    // Keeps a group without an entry in the table from reading past its end.
    if (group < int(sizeof padParameter / sizeof padParameter[0]))
        p->setParameterValue(padParameter[group], v);
}

// Answers from the pad where the pad owns the value, and falls back to the stored row when the
// slot is empty.
float DJSampler::getParameterValue(int index) const
{
    if (index >= Play && index < Play + Pads) {
        const int i = index - Play;
        // A row start counts as playing until the block that starts it.
        if (m_rowStart[size_t(i / Buses)].load(std::memory_order_relaxed))
            return 1.0f;
    }
    // The mirrors and play positions are the pads' own values.
    if (index >= Tempo && index < Running) {
        // The three groups from Tempo up to Running match the three entries of the table in order.
        if (const DJStretcher* p = m_pads[size_t((index - Tempo) % Pads)]) {
            static const int padParameter[] = {DJStretcher::Tempo, DJStretcher::BarLength,
                                               DJStretcher::Length};
            return p->getParameterValue(padParameter[(index - Tempo) / Pads]);
        }
    } else if (index >= PlayPosition && index < PlayPosition + Pads) {
        if (const DJStretcher* p = m_pads[size_t(index - PlayPosition)])
            return p->getParameterValue(DJStretcher::PlayPos);
    }
    return wzDSP::getParameterValue(index);
}

void DJSampler::setParameterValue(int index, float v)
{
    if (index >= Play && index < Level)
        v = v > 0.0f ? 1.0f : 0.0f; // any press velocity starts the pad
    // The pad hears the value before the row is stored, so its reaction can be read back below.
    forward(index, v);
    wzDSP::setParameterValue(index, v);
    // A pad refuses Play without a playable sample; the grid shows what the pad did.
    if (index >= Play && index < Level && v > 0.5f) {
        DJStretcher* p = m_pads[size_t(index - Play)];
        if (p && p->getParameterValue(DJStretcher::Play) <= 0.0f)
            wzDSP::setParameterValue(index, 0.0f);
    }
}

// Ids come in ranges of one per pad or per row, and the distance from the start of the range is
// the index. Requests for an empty slot are mostly answered true, as there is nothing to do.
bool DJSampler::setChunk(uint32_t id, const void* data, int size)
{
    // Does not check the index, so the id must have been tested against its range first.
    auto padOf = [this](uint32_t base, uint32_t id) -> DJStretcher* { return m_pads[size_t(id - base)]; };
    // Stores through the base class, past this unit's own setter, so the values are not sent back
    // to the pad they came from.
    auto mirror = [this](int i, DJStretcher* p) {
        wzDSP::setParameterValue(Tempo + i, p->getParameterValue(DJStretcher::Tempo));
        wzDSP::setParameterValue(BarLength + i, p->getParameterValue(DJStretcher::BarLength));
        wzDSP::setParameterValue(Length + i, p->getParameterValue(DJStretcher::Length));
    };
    // Replaces the content and keeps the pad's play settings.
    if (id >= LoadKeep && id < LoadKeep + Pads) {
        DJStretcher* p = padOf(LoadKeep, id);
        if (!p)
            return true;
        const bool ok = p->setChunk(DJStretcher::ContentPath, data, size);
        // Runs after a failed load too, so the rows show what the pad holds now.
        mirror(int(id - LoadKeep), p);
        return ok;
    }
    if (id >= LoadFresh && id < LoadFresh + Pads) {
        const int i = int(id - LoadFresh);
        DJStretcher* p = m_pads[size_t(i)];
        // Data shorter than three bytes is ignored before any setting is reset.
        if (!p || size < 3)
            return true;
        // Play, loop, level and pitch return to their defaults before the new content arrives.
        // They go through the unit's own setter and so reach the pad as well.
        setParameterValue(Play + i, 0.0f);
        setParameterValue(Loop + i, 1.0f);
        setParameterValue(Level + i, DefaultLevel);
        setParameterValue(Pitch + i, 0.5f);
        const bool ok = p->setChunk(DJStretcher::FreshContent, data, size);
        mirror(i, p);
        return ok;
    }
    if (id >= TriggerPad && id < TriggerPad + Pads) {
        DJStretcher* p = padOf(TriggerPad, id);
        return p ? p->setChunk(DJStretcher::Trigger, data, size) : true;
    }
    if (id >= StopPad && id < StopPad + Pads) {
        const int i = int(id - StopPad);
        DJStretcher* p = m_pads[size_t(i)];
        if (!p)
            return true;
        // Writes the stored value directly: nothing is forwarded, and the Stop chunk alone ends
        // the pad.
        m_values[size_t(Play + i)].store(0.0f, std::memory_order_relaxed);
        p->setChunk(DJStretcher::Stop, nullptr, 0);
        return true;
    }
    if (id >= CancelStart && id < CancelStart + Pads) {
        if (DJStretcher* p = padOf(CancelStart, id))
            p->setChunk(DJStretcher::CancelStart, nullptr, 0);
        return true;
    }
    if (id >= RowStart && id < RowStart + Buses) {
        // Only marks the row; process starts all its pads together at the beginning of a block.
        m_rowStart[size_t(id - RowStart)].store(true, std::memory_order_relaxed);
        return true;
    }
    if (id == x7Tag("X7zz")) {
        // Every voice goes: the deck lost its source. Answered false as the patch expects.
        for (int i = 0; i < Pads; ++i) {
            m_values[size_t(Play + i)].store(0.0f, std::memory_order_relaxed);
            if (DJStretcher* p = m_pads[size_t(i)])
                p->setChunk(DJStretcher::Stop, nullptr, 0);
        }
        return false;
    }
    return X7MidiPart::setChunk(id, data, size);
}

const void* DJSampler::getChunk(uint32_t id, int& size)
{
    // Ties a range of this unit's ids to the pad chunk that answers them.
    struct Range
    {
        uint32_t base, padChunk;
    };
    for (const Range r :
         {Range{PadPath, DJStretcher::ContentPath}, Range{PadPending, DJStretcher::PendingState},
          Range{PadHasSample, DJStretcher::HasSample}, Range{PadMayLoop, DJStretcher::MayLoop},
          Range{PadPathGiven, DJStretcher::PathGiven}}) {
        if (id >= r.base && id < r.base + Pads) {
            DJStretcher* p = m_pads[size_t(id - r.base)];
            // An empty slot gives null with size 0.
            if (!p) {
                size = 0;
                return nullptr;
            }
            return p->getChunk(r.padChunk, size);
        }
    }
    if (id >= BusPeak && id < BusPeak + Buses) {
        const int b = int(id - BusPeak);
        // The answer is a pointer, so the atomic value is copied to a plain float that process
        // does not write during a block.
        m_peakCopy[size_t(b)] = m_busPeak[size_t(b)].load(std::memory_order_relaxed);
        size = 4;
        return &m_peakCopy[size_t(b)];
    }
    if (id == x7Tag("crPs")) {
        // Beats since the sampler started, counted from the whole beat of the bar it started
        // on; -1 while it does not play.
        m_crPsAnswer = -1.0f;
        if (value(GlobalPlay) > 0.5f && streamInfo()) {
            const float beat = float(streamInfo()->beatPosition() - streamInfo()->startBeat());
            // With a start on beat 2 and 5.5 beats since the start of the stream's count, the
            // answer is 3.5. The lower bound keeps a count that jumped back from going below 0.
            m_crPsAnswer = std::max(beat - m_startBeatInBar.load(std::memory_order_relaxed), 0.0f);
        }
        size = 4;
        return &m_crPsAnswer;
    }
    if (id == x7Tag("pdpl")) {
        // True while a row start waits for its block or a pad reports something pending; after the
        // first hit no other pad is asked.
        bool pending = false;
        for (const auto& row : m_rowStart)
            pending = pending || row.load(std::memory_order_relaxed);
        for (DJStretcher* p : m_pads) {
            if (pending || !p)
                continue;
            int n = 0;
            const void* d = p->getChunk(x7Tag("pdpl"), n);
            pending = n == 1 && d && *static_cast<const uint8_t*>(d) != 0;
        }
        m_pdplAnswer = pending ? 1 : 0;
        size = 1;
        return &m_pdplAnswer;
    }
    return X7MidiPart::getChunk(id, size);
}

// Adds one pad to the effect pair (0 and 1) or the direct pair (2 and 3), and to the cue pair (4
// and 5) if asked. Returns false, with nothing added, when the pad is silent. The pads share one
// scratch buffer, so they have to be rendered one after another, with frames no larger than that
// buffer.
bool DJSampler::renderPad(int i, float** pairs, int frames, bool fxOn, bool cue)
{
    DJStretcher* p = m_pads[size_t(i)];
    float* padOut[2] = {m_padL.data(), m_padR.data()};
    // Starts as silent, so a pad that leaves the flag alone is not mixed.
    int padFlags = wzDSP::OutputSilent;
    p->process(nullptr, padOut, frames, &padFlags, 0);
    if (padFlags & wzDSP::OutputSilent)
        return false;
    float* l = pairs[fxOn ? 0 : 2];
    float* r = pairs[fxOn ? 1 : 3];
    for (int f = 0; f < frames; ++f) {
        l[f] += m_padL[size_t(f)];
        r[f] += m_padR[size_t(f)];
    }
    if (cue) {
        // The cue hears the pad whatever the bus level, at half so it never clips the phones.
        for (int f = 0; f < frames; ++f) {
            pairs[4][f] += 0.5f * m_padL[size_t(f)];
            pairs[5][f] += 0.5f * m_padR[size_t(f)];
        }
    }
    return true;
}

void DJSampler::process(float**, float** outputs, int frames, int* flags, int)
{
    // Clears the full length before frames is limited below, so any frames beyond the buffers are
    // silent.
    for (int c = 0; c < Channels; ++c)
        std::fill(outputs[c], outputs[c] + frames, 0.0f);
    // Six channels out, never silent: the patch routes all three pairs on.
    if (flags)
        *flags = (*flags & ~wzDSP::OutputSilent) | SixChannels;
    if (frames > int(m_padL.size()))
        frames = int(m_padL.size()); // never past the buffers sized at stream set-up
    wzStreamInfo* stream = streamInfo();
    // Set by the idle pass when the first pad starts. Keeps the whole beat within a bar of four:
    // 6.7 beats give 2.7 and are stored as 2.
    if (m_startLatch.exchange(false, std::memory_order_relaxed) && stream)
        m_startBeatInBar.store(
            float(std::floor(std::fmod(stream->beatPosition() - stream->startBeat(), 4.0))),
            std::memory_order_relaxed);
    // GlobalPlay follows the pads: on once the idle pass saw one running, off when none does.
    const bool running = m_anyRunning.load(std::memory_order_relaxed);
    // Compares first, so the row is set only when the state changes.
    if (running != (value(GlobalPlay) > 0.5f))
        wzDSP::setParameterValue(GlobalPlay, running ? 1.0f : 0.0f);
    // Whole rows asked to start.
    for (int r = 0; r < Buses; ++r) {
        if (!m_rowStart[size_t(r)].load(std::memory_order_relaxed))
            continue;
        bool started = false;
        for (int c = 0; c < Buses; ++c) {
            const int i = r * Buses + c;
            if (DJStretcher* p = m_pads[size_t(i)]) {
                p->setParameterValue(DJStretcher::Play, 1.0f);
                // The pad is asked again because it can refuse to play; the row counts as started
                // if at least one accepted.
                started = p->getParameterValue(DJStretcher::Play) > 0.5f || started;
            }
        }
        if (started)
            m_values[size_t(GlobalPlay)].store(1.0f, std::memory_order_relaxed);
        // Cleared only after the pads have been told, since getParameterValue reports the row as
        // playing for as long as the mark stands.
        m_rowStart[size_t(r)].store(false, std::memory_order_relaxed);
    }
    // Collects all offsets before any pad is choked, so the choice below rests on one consistent
    // picture. -1 stands for an empty slot or a pad without an answer.
    for (int i = 0; i < Pads; ++i) {
        int n = 0;
        const void* d =
            m_pads[size_t(i)] ? m_pads[size_t(i)]->getChunk(DJStretcher::StartOffset, n) : nullptr;
        int32_t offset = -1;
        if (d && n == 4)
            std::memcpy(&offset, d, 4);
        m_padStartOffset[size_t(i)] = offset;
    }
    // X-Fade and Exclusive: the first pad of a column to start in this block, top row first,
    // stops the column's other pads at its start frame (a pad only about to start loses it).
    if (value(BusExclusive) != 0.0f) {
        for (int c = 0; c < Buses; ++c) {
            int first = -1;
            // The row decides, not the earlier frame: if row 0 starts at frame 100 and row 2 at
            // frame 40, row 0 wins and the others are choked at 100.
            for (int r = 0; r < Buses && first < 0; ++r) {
                const int32_t o = m_padStartOffset[size_t(r * Buses + c)];
                if (o >= 0 && o <= frames)
                    first = r * Buses + c;
            }
            if (first < 0)
                continue;
            const int32_t at = m_padStartOffset[size_t(first)];
            for (int r = 0; r < Buses; ++r) {
                const int i = r * Buses + c;
                if (i != first && m_pads[size_t(i)])
                    m_pads[size_t(i)]->setChunk(DJStretcher::Choke, &at, 4);
            }
        }
    }
    // Bus by bus: its pads into the bus pairs, the meter on the pair it feeds, its level
    // ramped over that pair, then all into the outputs.
    float* pairs[Channels];
    // One set of mix buffers serves all buses in turn, which is why each bus clears it first.
    for (int c = 0; c < Channels; ++c)
        pairs[c] = m_mix[c].data();
    const float epsilon = 2.3509887e-38f; // keeps the meters out of the denormal range
    for (int b = 0; b < Buses; ++b) {
        const float target = value(BusLevel + b);
        // Change per frame, taken anew from the remaining distance in each block, so the level
        // moves fast at first and then settles. From 0 to 1 at 48000 Hz, a block of 512 frames
        // covers about 0.34.
        float step = (target - m_busLevel[size_t(b)]) * m_rampFactor;
        // The distance shrinks without ever reaching zero, so a tiny step jumps to the target.
        if (std::fabs(step) < 1e-6f) {
            m_busLevel[size_t(b)] = target;
            step = 0.0f;
        }
        const bool fxOn = value(BusFXOn + b) > 0.5f;
        const bool cue = value(BusCue + b) > 0.5f;
        for (int c = 0; c < Channels; ++c)
            std::fill(pairs[c], pairs[c] + frames, 0.0f);
        bool sounded = false;
        for (int r = 0; r < Buses; ++r) {
            // A column of the grid feeds one bus.
            const int i = r * Buses + b;
            // The call has to stand before the test of sounded; the other way round, the first
            // audible pad would keep the rest from being rendered.
            if (m_pads[size_t(i)])
                sounded = renderPad(i, pairs, frames, fxOn, cue) || sounded;
        }
        float* l = pairs[fxOn ? 0 : 2];
        float* rr = pairs[fxOn ? 1 : 3];
        // The bus filter on the pair the bus feeds; it rings on after its pads fall silent.
        if (DJDualFilter* filter = m_buses[size_t(b)]) {
            float* pair[2] = {l, rr};
            // Tells the filter whether a pad sounded. Its own answer then decides whether the bus
            // is mixed, which lets a tail through after the last pad.
            int busFlags = sounded ? 0 : wzDSP::InputSilent;
            filter->process(nullptr, pair, frames, &busFlags, 0);
            sounded = !(busFlags & wzDSP::OutputSilent);
        }
        // Measured behind the filter but before the bus level, so the meter does not follow the
        // fader. A louder frame is taken at once; otherwise the value decays.
        float peak = m_busPeak[size_t(b)].load(std::memory_order_relaxed);
        for (int f = 0; f < frames; ++f) {
            const float m = std::max(std::fabs(l[f]), std::fabs(rr[f]));
            peak = m > peak ? m + epsilon : peak * m_peakDecay + epsilon;
        }
        m_busPeak[size_t(b)].store(peak, std::memory_order_relaxed);
        if (sounded) {
            // Works on a copy; the stored level moves on below even when the bus is silent and
            // this part is skipped.
            float g = m_busLevel[size_t(b)];
            for (int f = 0; f < frames; ++f) {
                l[f] *= g;
                rr[f] *= g;
                g += step;
            }
            // The cue pair was not scaled above, so it goes out independent of the bus level.
            for (int c = 0; c < Channels; ++c)
                for (int f = 0; f < frames; ++f)
                    outputs[c][f] += pairs[c][f];
        }
        m_busLevel[size_t(b)] += step * float(frames);
        // Stops at the target once the ramp has arrived or passed it. A block can pass it when it
        // is longer than 1/32 second: 2048 frames at 48000 Hz would cover about 1.37 times the
        // distance.
        if (std::fabs(m_busLevel[size_t(b)] - target) < 1e-6f ||
            (step > 0.0f) == (m_busLevel[size_t(b)] > target))
            m_busLevel[size_t(b)] = target;
    }
    // The stored Play of each pad is what the pad plays now.
    for (int i = 0; i < Pads; ++i)
        if (DJStretcher* p = m_pads[size_t(i)])
            m_values[size_t(Play + i)].store(p->getParameterValue(DJStretcher::Play) > 0.5f ? 1.0f : 0.0f,
                                             std::memory_order_relaxed);
}

// Brings the stored rows in line with the pads and tells process whether any pad runs. Values are
// compared first, so only changes are set, and they go through the base class, so the pads do not
// get them back.
void DJSampler::idle()
{
    bool any = false;
    for (int i = 0; i < Pads; ++i) {
        DJStretcher* p = m_pads[size_t(i)];
        // An empty slot counts as not running.
        const float running = p && p->running() ? 1.0f : 0.0f;
        if (value(Running + i) != running)
            wzDSP::setParameterValue(Running + i, running);
        any = any || running > 0.0f;
        // The screen follows the play position through the notification.
        if (p && value(PlayPosition + i) != p->getParameterValue(DJStretcher::PlayPos))
            wzDSP::setParameterValue(PlayPosition + i, p->getParameterValue(DJStretcher::PlayPos));
        if (p && !p->running() && value(Play + i) > 0.5f &&
            p->getParameterValue(DJStretcher::LoopMode) <= 0.5f)
            wzDSP::setParameterValue(Play + i, 0.0f); // a one-shot that played out is off again
    }
    // Read by process, which switches GlobalPlay to match.
    m_anyRunning.store(any, std::memory_order_relaxed);
    // The start beat is taken only on the change from no running pad to at least one; pads that
    // join later leave the count as it is.
    if (any != m_wasRunning) {
        m_wasRunning = any;
        if (any)
            m_startLatch.store(true, std::memory_order_relaxed);
    }
}
