/*
 * Renders held keys by summing looped wheel recordings with integer weights. The control side
 * checks and publishes a table set and stores drawbar, leakage and click settings in atomics;
 * processMidi keeps the held keys, the bend and the pending click. process claims the current set,
 * rebuilds the weights if keys or drawbars changed, mixes just enough table frames into the ring,
 * resamples them to the output rate and adds the click. A replaced set is freed only after the
 * audio side has let go of it.
 */
#include "dsp/units/instruments/TonewheelOrgan.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Loudness of a drawbar position 0 to 8: about 3 dB a step.
constexpr int kDrawbarCurve[9] = {0, 100, 140, 200, 280, 400, 560, 790, 1120};
// Semitones of each drawbar footage from the played note (16' to 1').
constexpr int kDrawbarOffset[9] = {-12, 7, 0, 12, 19, 24, 28, 31, 36};
// 24 + 12 · 8 - 1 = 119, the top wheel of the last pitch class.
constexpr int kHighestNote = TonewheelOrgan::LowestNote + 12 * TonewheelOrgan::Wheels - 1;
// The loudest click: one key with every drawbar out. A chord clicks louder than one key, up to this.
constexpr float kClickMaxWeight = 9.0f * 1120.0f;
// The click's noise in the wheels' 16-bit scale, so that it meets the mixer's gain per weight.
constexpr float kClickFullScale = 32767.0f;

// Copies the bytes, so the position in the block needs no alignment; the value is taken in the
// machine's own byte order.
int32_t readInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// One published set of content. The start pointers lead into the item's data, so the set holds its
// reference to the item until it is destroyed itself.
struct TonewheelOrgan::Tables
{
    X7ContentItem* item = nullptr;
    char* name = nullptr;
    // Counts the closing zero as well.
    int nameSize = 0;
    // The tables' own rate in Hz.
    float rate = 44100.0f;
    const int16_t* start[Classes] = {};
    int length[Classes] = {};
    // Read positions in 16-bit units, as start and length are. They stay multiples of Wheels, so a
    // position points at wheel 0 of a frame.
    int position[Classes] = {};

    ~Tables()
    {
        X7ContentItem::release(item);
        delete[] name;
    }
};

TonewheelOrgan::TonewheelOrgan(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    for (auto& level : m_drawbarLevels)
        level.store(0);
    installUnitTable(*this, UnitTables::TonewheelOrgan);
    if (X7PatchServices* services = x7ServicesOf(parent))
        m_cache = services->contentCache();
    // Derives the drawbar levels, leakage and click amplitude from the values the unit table has
    // just installed.
    for (int i = 0; i < ContentIndex; ++i)
        setParameterValue(i, getParameterValue(i));
    resetRing();
    resetClick();
}

TonewheelOrgan::~TonewheelOrgan()
{
    delete m_tables.exchange(nullptr);
}

void TonewheelOrgan::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    if (index < 0 || index >= ContentIndex)
        return;
    const float v = getParameterValue(index);
    if (index < 9) {
        // Rounds to the nearest of nine stops: 0.5 becomes position 4 and level 280.
        const int position = std::clamp(int(std::lround(v * 8.0f)), 0, 8);
        m_drawbarLevels[index].store(kDrawbarCurve[position], std::memory_order_relaxed);
        // The level is stored before the count is raised with release order. updateWeights reads
        // the count with acquire order, so once it sees the new count it also sees the new level.
        m_drawbarChanges.fetch_add(1, std::memory_order_release);
    } else if (index == 9) {
        // The 0.95 lifts small settings to a weight of 1 from about v = 0.032 on; zero stays 0 and
        // full scale gives 50.
        m_leakage.store(int(50.0f * v * v + 0.95f), std::memory_order_relaxed);
    } else {
        // At full scale this is 4 / 2^31, about 1.9e-9 per weight, close to the mixer's 1e-9. One
        // full drawbar then clicks with a gain of about 0.07, all nine with about 0.62.
        m_clickAmplitude.store(4.0f * v * v * (1.0f / 2147483648.0f), std::memory_order_relaxed);
    }
}

bool TonewheelOrgan::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    resetRing();
    resetClick();
    m_held.clear();
    // A changed count makes the next updateWeights rebuild; clearing m_weights as well lets
    // wheelWeight answer correctly before that block.
    ++m_held.changeCount;
    std::memset(m_weights, 0, sizeof(m_weights));
    if (Tables* t = m_tables.load())
        std::fill(std::begin(t->position), std::end(t->position), 0);
    for (int i = 0; i < ContentIndex; ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

void TonewheelOrgan::resetRing()
{
    // The 16 spare cells exceed the 2 extra frames renderSpan asks for, so a full block at MaxRate
    // cannot fill the ring and make it look empty. With 1024 frames the ring has 16400 cells and
    // at most 16386 are needed.
    m_blockSize = std::max(1, m_streamInfo ? m_streamInfo->blockSize() : 1024);
    // Sized for the fastest read, not for one table frame per output frame: a table rate above
    // the output rate, or an upward bend, needs more mixed frames per block than that.
    m_ring.resizeAndClear(int(std::ceil(float(m_blockSize) * MaxRate)) + 16);
    m_write = m_read = 0;
    m_fraction = m_last = 0.0f;
}

void TonewheelOrgan::resetClick()
{
    const float sampleRate =
        m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
    // At 44100 Hz the click lasts 220 samples and decays by about 0.978 a sample. The linear taper
    // takes away the remainder, which would otherwise stop at about 0.7 percent.
    m_clickLength = std::max(1, int(ClickSeconds * sampleRate));
    m_clickDecay = std::exp(-1.0f / (ClickDecaySeconds * sampleRate));
    m_clickTaperStep = 1.0f / float(m_clickLength);
    m_clickPending = m_clickGain = m_clickTaper = m_clickLast = 0.0f;
    m_clickLeft = 0;
}

// The contacts of a key close on the wheels of every drawbar that is out, so the click follows
// the registration: silent with all drawbars in, loudest with all out.
void TonewheelOrgan::startClick(int note)
{
    // A key that is already held does not click again, so this has to run before the key is added
    // to m_held.
    const float amplitude = m_clickAmplitude.load(std::memory_order_relaxed);
    if (amplitude <= 0.0f || m_held.holds(note))
        return;
    int weight = 0;
    for (const auto& level : m_drawbarLevels)
        weight += level.load(std::memory_order_relaxed);
    // Presses between two blocks add up. Two keys with three full drawbars each reach weight 6720;
    // four such keys would reach 13440 and are held at 10080.
    m_clickPending = std::min(m_clickPending + amplitude * float(weight) * kClickFullScale,
                              amplitude * kClickMaxWeight * kClickFullScale);
}

// Decaying, differenced noise: a bright tick of a few milliseconds that ends at exactly zero.
bool TonewheelOrgan::renderClick(float* l, float* r, int frames)
{
    if (m_clickPending > 0.0f) {
        // A press during a click starts it again at the louder of the two.
        m_clickGain = std::max(m_clickPending, m_clickGain * m_clickTaper);
        m_clickTaper = 1.0f;
        m_clickLeft = m_clickLength;
        m_clickPending = 0.0f;
    }
    if (m_clickLeft <= 0)
        return false;
    // A click longer than the block goes on in the next one, with gain, taper and last noise value
    // kept in the members.
    const int n = std::min(frames, m_clickLeft);
    for (int i = 0; i < n; ++i) {
        const float noise = m_clickNoise.bipolar();
        const float y = 0.5f * (noise - m_clickLast) * m_clickGain * m_clickTaper;
        m_clickLast = noise;
        m_clickGain *= m_clickDecay;
        m_clickTaper = std::max(0.0f, m_clickTaper - m_clickTaperStep);
        l[i] += y;
        if (r)
            r[i] += y;
    }
    m_clickLeft -= n;
    return true;
}

bool TonewheelOrgan::setChunk(uint32_t id, const void* data, int size)
{
    if (id != uint32_t(ContentIndex))
        return false;
    const char* text = static_cast<const char*>(data);
    // The text may come without a closing zero, so the search stops at size. Null, empty or
    // non-positive input removes the content and answers false.
    const int length = text && size > 0 ? int(strnlen(text, size_t(size))) : 0;
    if (length == 0) {
        dropContent();
        return false;
    }
    char* name = new char[size_t(length) + 1];
    std::memcpy(name, text, size_t(length));
    name[length] = 0;
    X7ContentItem* item = content::load(m_cache, name, true, false);
    const bool ok = item && installContent(item, name);
    // installContent takes over the item's reference and drops the content itself when it refuses
    // the data, so only a failed load is left to handle here.
    if (!item)
        dropContent();
    delete[] name;
    return ok;
}

const void* TonewheelOrgan::getChunk(uint32_t id, int& size)
{
    // The name belongs to the current set, so the pointer is good only until the content is
    // replaced or dropped.
    Tables* t = id == uint32_t(ContentIndex) ? m_tables.load() : nullptr;
    if (!t) {
        size = 0;
        return nullptr;
    }
    size = t->nameSize;
    return t->name;
}

bool TonewheelOrgan::installContent(X7ContentItem* item, const char* name)
{
    auto* t = new Tables;
    // Stored before the checks, so that deleting the set on failure also gives back the caller's
    // reference.
    t->item = item;
    const uint8_t* block = item ? item->data : nullptr;
    const int64_t units = item && item->data && item->dataSize > 0 ? item->dataSize / 2 : 0;
    bool ok = block && units >= HeaderUnits && name && *name;
    if (ok) {
        // The rate is held as a natural logarithm relative to 44100 Hz: 0 means 44100, ln 2 means
        // 88200. Non-finite values and rates outside 1000 to 400000 Hz are refused.
        float logRate;
        std::memcpy(&logRate, block + 4, 4);
        const double rate = std::exp(double(logRate)) * 44100.0;
        ok = std::isfinite(logRate) && rate >= 1000.0 && rate <= 400000.0;
        t->rate = float(rate);
    }
    // Every table must lie inside the item, behind the header, in whole frames.
    for (int c = 0; ok && c < Classes; ++c) {
        // Twelve starts fill bytes 16 to 63 and twelve lengths bytes 64 to 111, which ends the
        // 112-byte header. Both count 16-bit units from the start of the block; 64-bit sums keep
        // start + length from overflowing.
        const int64_t start = readInt(block + 16 + 4 * c);
        const int64_t length = readInt(block + 64 + 4 * c);
        ok = start >= HeaderUnits && length >= Wheels && length % Wheels == 0 && start + length <= units;
        if (ok) {
            t->start[c] = reinterpret_cast<const int16_t*>(block) + start;
            t->length[c] = int(length);
        }
    }
    if (!ok) {
        delete t;
        dropContent();
        return false;
    }
    const size_t nameLength = std::strlen(name);
    t->name = new char[nameLength + 1];
    std::memcpy(t->name, name, nameLength + 1);
    t->nameSize = int(nameLength) + 1;

    // The set is complete, name included, before it becomes visible. After the exchange a new
    // block can only settle on the new set, so it is enough to wait until m_inUse no longer shows
    // the old one.
    Tables* old = m_tables.exchange(t);
    while (old && m_inUse.load() == old)
        std::this_thread::yield();
    delete old;
    return true;
}

// The same exchange and wait as in installContent, with no successor: when this returns, the audio
// side has left the old set.
void TonewheelOrgan::dropContent()
{
    Tables* old = m_tables.exchange(nullptr);
    while (old && m_inUse.load() == old)
        std::this_thread::yield();
    delete old;
}

int TonewheelOrgan::wheelWeight(int pitchClass, int wheel) const
{
    if (pitchClass < 0 || pitchClass >= Classes || wheel < 0 || wheel >= Wheels)
        return 0;
    return m_weights[pitchClass][wheel] + m_leakage.load(std::memory_order_relaxed);
}

bool TonewheelOrgan::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    // The whole status byte is compared, so these messages match only with a zero low nibble;
    // others are reported as not handled.
    switch (e[0]) {
    case 0x90:
    case 0x60:
    case 0x10:
        if (e[2] > 0) {
            // The click comes first because startClick asks whether the key is already down.
            startClick(e[1] & 0x7F);
            m_held.add(e[1] & 0x7F);
            return true;
        }
        m_held.remove(e[1] & 0x7F);
        return true;
    case 0x80:
        m_held.remove(e[1] & 0x7F);
        return true;
    case 0x30: {
        float amount = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        float fine = NoteEvent::fineTune(e);
        amount = std::isfinite(amount) ? std::clamp(amount, -1.0f, 1.0f) : 0.0f;
        fine = std::isfinite(fine) ? std::clamp(fine, -24.0f, 24.0f) : 0.0f;
        // Full deflection is two semitones, plus the fine tune. Downwards the wheels are also
        // slowed almost to a stop: -0.5 gives 0.944 · 0.505 = 0.477, and -1 gives 0.891 · 0.01 =
        // 0.0089.
        float ratio = std::exp2((2.0f * amount + fine) / 12.0f);
        if (amount < 0.0f)
            ratio *= 0.01f + 0.99f * (amount + 1.0f);
        m_bend = std::clamp(ratio, 0.0001f, MaxBend);
        return true;
    }
    case 0xB0:
        if (e[1] == 120 || e[1] == 123) {
            m_held.clear();
            ++m_held.changeCount;
            std::memset(m_weights, 0, sizeof(m_weights));
            m_clickPending = 0.0f;
            m_clickLeft = 0;
        }
        return true;
    default:
        return false;
    }
}

// Runs at the start of a block and returns at once if neither the held keys nor the drawbars have
// changed. The seen counts start at -1, so the first call builds the weights.
void TonewheelOrgan::updateWeights()
{
    const int drawbars = m_drawbarChanges.load(std::memory_order_acquire);
    if (m_heldSeen == m_held.changeCount && m_drawbarsSeen == drawbars)
        return;
    m_heldSeen = m_held.changeCount;
    m_drawbarsSeen = drawbars;
    std::memset(m_weights, 0, sizeof(m_weights));
    int levels[9];
    for (int d = 0; d < 9; ++d)
        levels[d] = m_drawbarLevels[d].load(std::memory_order_relaxed);
    for (int i = 0; i < m_held.count; ++i) {
        for (int d = 0; d < 9; ++d) {
            if (!levels[d])
                continue;
            // Footages beyond the wheels fold back by octaves, as on the instrument.
            int note = int(m_held.notes[i]) + kDrawbarOffset[d];
            // Key 100 with the 1' drawbar asks for 136, which folds to 112: class 4, wheel 7.
            // Several footages or keys can meet on one wheel, so their levels add up.
            while (note < LowestNote)
                note += 12;
            while (note > kHighestNote)
                note -= 12;
            const int k = (note - LowestNote) / 12;
            // note % 12 is the pitch class only because LowestNote is a multiple of 12.
            m_weights[note % 12][k] += levels[d];
        }
    }
}

// Adds frames at the tables' own rate to out, whose cells must have been cleared, and tells
// whether any wheel had a weight.
bool TonewheelOrgan::mixWheels(Tables& t, float* out, int frames)
{
    const int leakage = m_leakage.load(std::memory_order_relaxed);
    bool mixed = false;
    for (int c = 0; c < Classes; ++c) {
        int32_t w[Wheels];
        bool any = false;
        for (int k = 0; k < Wheels; ++k) {
            w[k] = m_weights[c][k] + leakage;
            any = any || w[k] != 0;
        }
        const int length = t.length[c];
        int& position = t.position[c];
        if (!any) {
            // A class without weight still turns, so it comes back in the phase it would have had.
            // With length 80 and position 72, three frames lead to 96 % 80 = 16, the same place
            // the loop below would reach.
            position = int((int64_t(position) + int64_t(Wheels) * frames) % length);
            continue;
        }
        mixed = true;
        const int16_t* table = t.start[c];
        for (int i = 0; i < frames; ++i) {
            const int16_t* s = table + position;
            int64_t sum = 0;
            for (int k = 0; k < Wheels; ++k)
                sum += int64_t(w[k]) * s[k];
            out[i] += 1e-9f * float(sum);
            position += Wheels;
            if (position >= length)
                position = 0;
        }
    }
    return mixed;
}

void TonewheelOrgan::renderSpan(Tables& t, float* l, float* r, int frames, bool& mixed)
{
    const float sampleRate =
        m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
    // Table frames per output frame, bend included. The ring size relies on this ceiling.
    const float rate = std::min(t.rate / sampleRate * m_bend, MaxRate);
    const int ringLength = m_ring.length();
    // The 2 cover the fraction carried over from the last span and the cell ahead that
    // interpolation reads without consuming. For 64 frames at 0.91875 that is 58 + 2 = 60.
    const int needed = int(float(frames) * rate) + 2;
    int available = m_write - m_read;
    if (available < 0)
        available += ringLength;
    if (needed > available) {
        int toMix = needed - available;
        while (toMix > 0) {
            const int part = std::min(toMix, ringLength - m_write);
            // The mixer stands on the left of the || so that it runs for each part; the other way
            // round a true flag would skip it and leave gaps.
            mixed = mixWheels(t, m_ring.data() + m_write, part) || mixed;
            m_write += part;
            if (m_write >= ringLength)
                m_write = 0;
            toMix -= part;
        }
    }
    const float half = rate * 0.5f;
    float* ring = m_ring.data();
    for (int i = 0; i < frames; ++i) {
        float y = 0.0f;
        for (int step = 0; step < 2; ++step) {
            m_fraction += half;
            while (m_fraction > 1.0f) {
                m_fraction -= 1.0f;
                m_last = ring[m_read];
                // Cleared once read, because mixWheels adds to whatever the cell holds.
                ring[m_read] = 0.0f;
                if (++m_read >= ringLength)
                    m_read = 0;
            }
            // The two half-step reads are summed, not averaged, so a steady level comes out
            // doubled.
            y += m_last + m_fraction * (ring[m_read] - m_last);
        }
        l[i] += y;
        if (r)
            r[i] += y;
    }
}

void TonewheelOrgan::process(float**, float** outputs, int frames, int* flags, int offset)
{
    // Claim the current tables so that a replacement on the control side waits for this block.
    Tables* t = m_tables.load();
    for (;;) {
        // The claim is stored first and the pointer read again. If a replacement came in between,
        // the second read shows it and the loop claims the new set, so a stale pointer is never
        // followed.
        m_inUse.store(t);
        Tables* again = m_tables.load();
        if (again == t)
            break;
        t = again;
    }
    if (t && outputs && outputs[0] && frames > 0 && m_ring.length() > 0) {
        updateWeights();
        float* l = outputs[0] + offset;
        float* r = outputs[1] ? outputs[1] + offset : nullptr;
        bool mixed = false;
        for (int done = 0; done < frames;) {
            // Spans stay within the block size the ring was made for, even if the host passes more
            // frames.
            const int n = std::min(frames - done, m_blockSize);
            renderSpan(*t, l + done, r ? r + done : nullptr, n, mixed);
            done += n;
        }
        mixed = renderClick(l, r, frames) || mixed;
        if (mixed && flags)
            *flags &= ~OutputSilent;
    } else {
        // Keys pressed while there is nothing to play must not click once content arrives.
        m_clickPending = 0.0f;
        m_clickLeft = 0;
    }
    // Given up on both paths, as the control side may be waiting for it.
    m_inUse.store(nullptr);
}
