/*
 * Plays a loaded sample the way a hand moves a record. A note on picks two tables for its note
 * number, a position movement and a fader movement, and rendering walks both at song tempo. The
 * change of the position value drives the read point through the sample, so pitch and direction
 * follow the movement, while the fader value scales the smoothed gain. Curves and names arrive as
 * text chunks, three per note. The control side replaces samples and curves while the render side
 * reads them through atomic pointers, so an old one is freed by checking which pointers rendering
 * still holds.
 */
#include "dsp/units/dj/Scratcher.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <cstdio>
#include <cstring>

namespace {

// Recorded hand movements: the first line is the point count, then one point a line (time in
// seconds, value, speed term for positions or 0.0 for the fader).
const char kPosition60[] = "22\n"
                           "0.0000, 0.0011, 0.0000\n"
                           "0.1575, 0.1383, 0.0074\n"
                           "0.3256, 0.2218, 0.0454\n"
                           "0.4116, 0.0375,-0.0612\n"
                           "0.4976, 0.0513, 0.0128\n"
                           "0.5835, 0.1374, 0.0801\n"
                           "0.6695, 0.2326, 0.0886\n"
                           "0.7555, 0.2667, 0.0317\n"
                           "0.8415, 0.2167,-0.0465\n"
                           "0.9275, 0.1245,-0.0858\n"
                           "1.0134, 0.0647,-0.0557\n"
                           "1.0994, 0.0867, 0.0205\n"
                           "1.1854, 0.1769, 0.0839\n"
                           "1.2714, 0.2690, 0.0856\n"
                           "1.3573, 0.2950, 0.0243\n"
                           "1.4433, 0.2383,-0.0528\n"
                           "1.5293, 0.1460,-0.0859\n"
                           "1.6153, 0.0926,-0.0496\n"
                           "1.7013, 0.1228, 0.0281\n"
                           "1.7872, 0.2165, 0.0872\n"
                           "1.8732, 0.3047, 0.0821\n"
                           "1.9592, 0.0000,-0.1683";

const char kPosition62[] = "16\n"
                           "0.0000, 0.0000, 0.0000\n"
                           "0.2098, 0.2385, 0.0452\n"
                           "0.4195, 0.1815,-0.0218\n"
                           "0.6293, 0.0586,-0.0469\n"
                           "0.8391, 0.0867, 0.0107\n"
                           "1.0489, 0.2371, 0.0574\n"
                           "1.2586, 0.2825, 0.0173\n"
                           "1.4684, 0.1661,-0.0444\n"
                           "1.6782, 0.0941,-0.0274\n"
                           "1.8880, 0.2006, 0.0406\n"
                           "2.0977, 0.3295, 0.0492\n"
                           "2.3075, 0.2884,-0.0157\n"
                           "2.5173, 0.1611,-0.0485\n"
                           "2.7271, 0.1716, 0.0040\n"
                           "2.9368, 0.3198, 0.0565\n"
                           "3.1466, 0.0000,-0.1210";

// Two equal values in a row hold the fader, and a change ramps over one segment. The last point is
// closed and comes at 2.8925, before the movement ends at 3.1466, so the rest of that movement is
// silent.
const char kFader62[] = "43\n"
                        "0.0000, 1.0, 0.0\n"
                        "0.0860, 1.0, 0.0\n"
                        "0.1153, 0.0, 0.0\n"
                        "0.2066, 0.0, 0.0\n"
                        "0.2755, 1.0, 0.0\n"
                        "0.3443, 1.0, 0.0\n"
                        "0.4132, 0.0, 0.0\n"
                        "0.4821, 0.0, 0.0\n"
                        "0.5510, 1.0, 0.0\n"
                        "0.6198, 1.0, 0.0\n"
                        "0.6887, 0.0, 0.0\n"
                        "0.7576, 0.0, 0.0\n"
                        "0.8264, 1.0, 0.0\n"
                        "0.8953, 1.0, 0.0\n"
                        "0.9642, 0.0, 0.0\n"
                        "1.0330, 0.0, 0.0\n"
                        "1.1019, 1.0, 0.0\n"
                        "1.1708, 1.0, 0.0\n"
                        "1.2396, 0.0, 0.0\n"
                        "1.3085, 0.0, 0.0\n"
                        "1.3774, 1.0, 0.0\n"
                        "1.4463, 1.0, 0.0\n"
                        "1.5151, 0.0, 0.0\n"
                        "1.5840, 0.0, 0.0\n"
                        "1.6529, 1.0, 0.0\n"
                        "1.7217, 1.0, 0.0\n"
                        "1.7906, 0.0, 0.0\n"
                        "1.8595, 0.0, 0.0\n"
                        "1.9283, 1.0, 0.0\n"
                        "1.9972, 1.0, 0.0\n"
                        "2.0661, 0.0, 0.0\n"
                        "2.1349, 0.0, 0.0\n"
                        "2.2038, 1.0, 0.0\n"
                        "2.2727, 1.0, 0.0\n"
                        "2.3415, 0.0, 0.0\n"
                        "2.4104, 0.0, 0.0\n"
                        "2.4793, 1.0, 0.0\n"
                        "2.5482, 1.0, 0.0\n"
                        "2.6170, 0.0, 0.0\n"
                        "2.6859, 0.0, 0.0\n"
                        "2.7548, 1.0, 0.0\n"
                        "2.8236, 1.0, 0.0\n"
                        "2.8925, 0.0, 0.0";

const char kPosition64[] = "19\n"
                           "0.0000, 0.0000, 0.0000\n"
                           "0.1009, 0.2255, 0.0837\n"
                           "0.2018, 0.2118,-0.0109\n"
                           "0.3027, 0.1011,-0.0878\n"
                           "0.4036, 0.0308,-0.0558\n"
                           "0.5045, 0.0902, 0.0471\n"
                           "0.6054, 0.2149, 0.0989\n"
                           "0.7063, 0.2629, 0.0380\n"
                           "0.8072, 0.1832,-0.0632\n"
                           "0.9081, 0.0764,-0.0847\n"
                           "1.0091, 0.0752,-0.0010\n"
                           "1.1100, 0.1870, 0.0886\n"
                           "1.2109, 0.2852, 0.0778\n"
                           "1.3118, 0.2592,-0.0206\n"
                           "1.4127, 0.1459,-0.0898\n"
                           "1.5136, 0.0857,-0.0477\n"
                           "1.6145, 0.1560, 0.0557\n"
                           "1.7154, 0.2794, 0.0978\n"
                           "1.8163, 0.0000,-0.0912";

// Each peak is a single point, so the fader rises and falls in triangles without a hold. The table
// ends at 1.8163 together with its movement, with the fader still at 0.9; the sound ends there
// because the position stops changing.
const char kFader64[] = "52\n"
                        "0.0000, 0.0, 0.0\n"
                        "0.0043, 1.0, 0.0\n"
                        "0.0712, 0.0, 0.0\n"
                        "0.1068, 0.8, 0.0\n"
                        "0.1425, 0.0, 0.0\n"
                        "0.1781, 0.9, 0.0\n"
                        "0.2137, 0.0, 0.0\n"
                        "0.2493, 1.0, 0.0\n"
                        "0.2849, 0.0, 0.0\n"
                        "0.3205, 0.7, 0.0\n"
                        "0.3561, 0.0, 0.0\n"
                        "0.3918, 0.8, 0.0\n"
                        "0.4274, 0.0, 0.0\n"
                        "0.4630, 0.9, 0.0\n"
                        "0.4986, 0.0, 0.0\n"
                        "0.5342, 1.0, 0.0\n"
                        "0.5698, 0.0, 0.0\n"
                        "0.6054, 0.7, 0.0\n"
                        "0.6410, 0.0, 0.0\n"
                        "0.6767, 0.8, 0.0\n"
                        "0.7123, 0.0, 0.0\n"
                        "0.7479, 0.9, 0.0\n"
                        "0.7835, 0.0, 0.0\n"
                        "0.8191, 1.0, 0.0\n"
                        "0.8547, 0.0, 0.0\n"
                        "0.8903, 0.7, 0.0\n"
                        "0.9260, 0.0, 0.0\n"
                        "0.9616, 0.8, 0.0\n"
                        "0.9972, 0.0, 0.0\n"
                        "1.0328, 0.9, 0.0\n"
                        "1.0684, 0.0, 0.0\n"
                        "1.1040, 1.0, 0.0\n"
                        "1.1396, 0.0, 0.0\n"
                        "1.1753, 0.7, 0.0\n"
                        "1.2109, 0.0, 0.0\n"
                        "1.2465, 0.8, 0.0\n"
                        "1.2821, 0.0, 0.0\n"
                        "1.3177, 0.9, 0.0\n"
                        "1.3533, 0.0, 0.0\n"
                        "1.3889, 1.0, 0.0\n"
                        "1.4245, 0.0, 0.0\n"
                        "1.4602, 0.7, 0.0\n"
                        "1.4958, 0.0, 0.0\n"
                        "1.5314, 0.8, 0.0\n"
                        "1.5670, 0.0, 0.0\n"
                        "1.6026, 0.9, 0.0\n"
                        "1.6382, 0.0, 0.0\n"
                        "1.6738, 1.0, 0.0\n"
                        "1.7095, 0.0, 0.0\n"
                        "1.7451, 0.7, 0.0\n"
                        "1.7807, 0.0, 0.0\n"
                        "1.8163, 0.9, 0.0";

// Parameter descriptions for the per-note rows, three per note in the order position, fader, name.
// The descriptions point at name texts inside the same object, so a copy of it would still refer
// to the original's texts.
class PointRows
{
public:
    PointRows()
    {
        static const char* const kNameFormats[3] = {"Pos_%.3d", "Fade%.3d", "Name%.3d"};
        const wzUnitTable& table = UnitTables::Scratcher;
        // Row b belongs to note b / 3 and part b % 3: b = 187 gives note 62, part 1, named
        // "Fade062". The template row of that part supplies the other fields, and index and name
        // are then overwritten.
        for (int b = 0; b < Scratcher::PointRows; ++b) {
            std::snprintf(m_names[b], NameSize, kNameFormats[b % 3], b / 3);
            m_rows[b] = *table.row(Scratcher::FirstPointRow + b % 3);
            m_rows[b].index = Scratcher::FirstPointRow + b;
            m_rows[b].name = m_names[b];
        }
    }

    const wzParameterDescription* row(int b) const { return &m_rows[b]; }

private:
    static constexpr int NameSize = 8; // "Name127" and its terminator
    wzParameterDescription m_rows[Scratcher::PointRows];
    char m_names[Scratcher::PointRows][NameSize];
};

// Built on the first call and then shared by all instances, so the returned descriptions stay
// valid until the program ends.
const PointRows& pointRows()
{
    static const PointRows rows;
    return rows;
}

} // namespace

// --- ScratchCurve -----------------------------------------------------------------------------

ScratchCurve* ScratchCurve::make(int count)
{
    auto* c = new ScratchCurve;
    c->count = count;
    c->rows = new float[size_t(count)][3]();
    return c;
}

void ScratchCurve::destroy(ScratchCurve* curve)
{
    if (!curve)
        return;
    delete[] curve->rows;
    delete curve;
}

// Reads the row count and then exactly that many rows of three numbers. Returns null for empty
// text or a count outside 1..MaxRows; otherwise the caller owns the table.
ScratchCurve* ScratchCurve::parse(const char* text, int size)
{
    if (!text || size <= 0)
        return nullptr;
    const char* p = text;
    // The text need not be zero-terminated: reading stops at size or at the first zero byte,
    // whichever comes first.
    const char* end = text + strnlen(text, size_t(size));
    // Takes one number up to the next comma or line feed, then skips the whole run of separators,
    // so a CR LF pair counts as one break. At the end of the text it yields 0.
    auto next = [&]() {
        char number[32];
        int n = 0;
        while (p < end && *p != ',' && *p != '\n' && n < 31)
            number[n++] = *p++;
        number[n] = 0;
        while (p < end && (*p == ' ' || *p == 't' || *p == '\n' || *p == ',' || *p == '\r'))
            ++p;
        return float(std::strtod(number, nullptr));
    };
    const double rows = std::floor(double(next()) + 0.5);
    // Written as a negated range so that a NaN count fails too. The check has to come before the
    // count is converted to int and used as an allocation size.
    if (!(rows >= 1.0 && rows <= double(MaxRows)))
        return nullptr;
    ScratchCurve* c = make(int(rows));
    for (int i = 0; i < c->count; ++i)
        for (int k = 0; k < 3; ++k) {
            const float v = next();
            // An infinite or NaN entry would spread into the read position and the filter states,
            // so it is stored as 0.
            c->rows[i][k] = std::isfinite(v) ? v : 0.0f;
        }
    return c;
}

// Writes the format that parse reads. Values are rounded to four decimals, so finer detail is lost
// in a round trip.
std::string ScratchCurve::text() const
{
    auto number = [](float v) {
        char b[48];
        std::snprintf(b, sizeof b, "%.4f", double(v));
        // The C locale may print a decimal comma, which parse would take for a field separator.
        for (char* q = b; *q; ++q)
            if (*q == ',')
                *q = '.';
        size_t n = std::strlen(b);
        // Drops up to three trailing zeros but keeps one digit after the point: 0.1500 becomes
        // 0.15 and 1.0000 becomes 1.0.
        for (int k = 0; k < 3 && n > 2 && b[n - 1] == '0' && b[n - 2] != '.'; ++k)
            b[--n] = 0;
        return std::string(b);
    };
    std::string out = std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i) {
        out += number(rows[i][0]) + ", " + number(rows[i][1]) + ", " + number(rows[i][2]);
        if (i + 1 < count)
            out += "\r\n";
    }
    return out;
}

// --- Scratcher --------------------------------------------------------------------------------

Scratcher::Scratcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    // Indices from 5 on start at 0, as their template rows give.
    initParameters(UnitTables::Scratcher.rows, FirstPointRow, PublicCount, ParameterCount);
    // The slots must be null before the default patterns load, because setCurve frees whatever
    // pointer it finds in a slot.
    for (auto& pair : m_curves)
        for (auto& c : pair)
            c.store(nullptr);
    if (X7PatchServices* services = x7ServicesOf(parent))
        m_cache = services->contentCache();
    // Storing each value again runs the switch in setParameterValue, which fills the derived
    // factors such as m_level and m_speed.
    for (int i = 0; i < PublicCount; ++i)
        setParameterValue(i, getParameterValue(i));
    applyTempo();
    loadDefaultPatterns();
}

Scratcher::~Scratcher()
{
    // A table sits either in a note's slot or in the retired list, so each is freed once. The run
    // pointers own nothing and are left alone.
    for (auto& pair : m_curves)
        for (auto& c : pair)
            ScratchCurve::destroy(c.exchange(nullptr));
    for (ScratchCurve*& c : m_retired)
        ScratchCurve::destroy(c);
    X7ContentItem::release(m_sample.exchange(nullptr));
}
// Gives notes 60, 62 and 64 a pattern by way of setChunk, so the built-in texts pass through the
// same parsing as those set from outside.
void Scratcher::loadDefaultPatterns()
{
    // The first fader stays open over the whole movement.
    char openFader[64];
    const int openLength =
        std::snprintf(openFader, sizeof openFader, "2\n0.0000, 1.0, 0.0\n1.9592, 1.0, 0.0");
    struct Pattern
    {
        int note;
        const char* position;
        int positionLength;
        const char* fader;
        int faderLength;
        const char* name;
    };
    // Curve lengths leave out the terminating zero, while the name lengths passed below include
    // it, as getChunk returns names with the size they were stored with.
    const Pattern patterns[] = {
        {60, kPosition60, int(sizeof kPosition60) - 1, openFader, openLength, "Scratch 1"},
        {62, kPosition62, int(sizeof kPosition62) - 1, kFader62, int(sizeof kFader62) - 1, "Scratch 2"},
        {64, kPosition64, int(sizeof kPosition64) - 1, kFader64, int(sizeof kFader64) - 1, "Scratch 1"},
    };
    for (const Pattern& p : patterns) {
        setChunk(chunkId(p.note, 0), p.position, p.positionLength);
        setChunk(chunkId(p.note, 1), p.fader, p.faderLength);
        setChunk(chunkId(p.note, 2), p.name, int(std::strlen(p.name)) + 1);
    }
}

float Scratcher::sampleRate() const
{
    return m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
}

void Scratcher::applyTempo()
{
    // A tempo outside 1..10000, or NaN, falls back to 120. At 120 the two factors are 2 and 0.5;
    // process relies on their product being 1 to keep the pitch independent of the tempo.
    double tempo = m_streamInfo ? m_streamInfo->tempo() : 120.0;
    if (!(tempo > 1.0 && tempo < 10000.0))
        tempo = 120.0;
    m_beatsPerSecond = tempo / 60.0;
    m_secondsPerBeat = 60.0 / tempo;
}

void Scratcher::tempoChanged(unsigned)
{
    applyTempo();
}

// Resets the sound along with the rates: both gains drop to 0 at once, which cuts a running
// gesture, and the filter states and the bend are cleared. The base call goes first because
// applyTempo and sampleRate read the stream info.
bool Scratcher::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    applyTempo();
    m_velocityGain = m_gain = 0.0f;
    std::fill(std::begin(m_s1), std::end(m_s1), 0.0f);
    std::fill(std::begin(m_s2), std::end(m_s2), 0.0f);
    std::fill(std::begin(m_dc), std::end(m_dc), 0.0f);
    m_bend = 1.0;
    m_T = 1.0f / sampleRate();
    // One-pole factor shared by the gain smoothing and the DC removal, with a time constant of
    // about 10 ms: at 44100 Hz it is about 0.00227.
    m_coefficient = 100.0f * m_T;
    for (int i = 0; i < PublicCount; ++i)
        setParameterValue(i, getParameterValue(i));
    return true;
}

void Scratcher::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    // Works from the value the base class stored, not from the argument.
    const float x = getParameterValue(index);
    switch (index) {
    case 0:
        // Square law with unity in the middle: 0.5 gives 1 and 1 gives 4.
        m_level = 4.0f * x * x;
        break;
    case 1:
        m_start = x;
        break;
    case 2:
    case 3:
        // Both factors are 1 at 0.5. Over 0..1 the speed runs from about 0.35 to 2.83 and the
        // pitch from 0.25 to 4.
        m_speed = std::pow(8.0f, getParameterValue(2) - 0.5f);
        m_pitch = std::pow(16.0f, getParameterValue(3) - 0.5f);
        break;
    case 4:
        // Natural-log pitch change per velocity step, counted from 64. At x = 1, velocity 127
        // raises the pitch by a factor of about 3.9, and at x = 0 velocity has no effect.
        m_velocityPitch = x * std::log(4.0f) / 64.0f;
        break;
    default:
        break;
    }
}

// Takes ownership of curve, so a table may be handed over just once; null empties the slot. The
// replaced table is freed at once unless the last started gesture still points at it, in which
// case it waits in m_retired for a later call.
void Scratcher::setCurve(int note, int kind, ScratchCurve* curve)
{
    ScratchCurve* old = m_curves[note][kind].exchange(curve);
    if (!old)
        return;
    // Free what the running gesture no longer reads; keep the rest for later.
    for (ScratchCurve*& r : m_retired)
        if (r && r != m_runPosition.load() && r != m_runFade.load()) {
            ScratchCurve::destroy(r);
            r = nullptr;
        }
    if (old != m_runPosition.load() && old != m_runFade.load()) {
        ScratchCurve::destroy(old);
        return;
    }
    for (ScratchCurve*& r : m_retired)
        if (!r) {
            r = old;
            return;
        }
    // Every retire slot holds a table a gesture reads: keep this one for good rather than free
    // it under the audio thread.
}

// Takes ownership of item whether or not it is accepted. What passes here is known to be a Sample,
// which the static casts in processMidi and process depend on.
bool Scratcher::installSample(X7ContentItem* item, const char* name)
{
    auto* s = dynamic_cast<Sample*>(item);
    // readFrame blends two neighbouring frames, hence more than one frame. The size is computed in
    // 64 bits so that a long sample cannot overflow it: 1000 stereo frames of 16 bits need 4000
    // bytes.
    const bool ok = s && s->data && s->frames > 1 && (s->channels == 1 || s->channels == 2) &&
                    (s->bitDepth == 16 || s->bitDepth == 32) &&
                    int64_t(s->dataSize) >= int64_t(s->frames) * s->channels * (s->bitDepth / 8);
    if (!ok) {
        X7ContentItem::release(item);
        return false;
    }
    m_sampleName = name ? name : "";
    // The exchange comes before the wait, so a block that starts from now on claims the new sample
    // and the wait lasts no longer than the block already rendering.
    X7ContentItem* old = m_sample.exchange(item);
    // The audio side holds the sample it plays only for the block it renders.
    while (old && m_playing.load() == old)
        std::this_thread::yield();
    X7ContentItem::release(old);
    return true;
}

bool Scratcher::setChunk(uint32_t id, const void* data, int size)
{
    if (id == uint32_t(ContentIndex)) {
        if (data && size > 0) {
            const std::string path(static_cast<const char*>(data),
                                   strnlen(static_cast<const char*>(data), size_t(size)));
            // When loading fails the present sample and its name stay, and the chunk still counts
            // as handled.
            if (X7ContentItem* item = content::load(m_cache, path.c_str(), true, false))
                installSample(item, path.c_str());
        }
        return true;
    }
    // Accepts a ready-made table instead of text. The record is copied out first because data may
    // not be aligned for it.
    if (id == InstallCurveChunk) {
        if (!data || size < int(sizeof(CurveRecord)))
            return false;
        CurveRecord r;
        std::memcpy(&r, data, sizeof r);
        if (r.note >= 0 && r.note < 128 && (r.kind == 0 || r.kind == 1))
            setCurve(r.note, r.kind, r.curve);
        return true;
    }
    // The lower bound is tested before the subtraction below, which would wrap around for a
    // smaller unsigned id.
    if (id < uint32_t(FirstPointRow) || id >= uint32_t(ParameterCount))
        return wzDSP::setChunk(id, data, size);
    const int note = int(id - FirstPointRow) / 3, part = int(id - FirstPointRow) % 3;
    if (size < 0 || (size > 0 && !data))
        return false;
    if (part == 2) {
        const char* text = static_cast<const char*>(data);
        // Size 0 with a non-null pointer means a zero-terminated text. The terminator is stored as
        // part of the string, so "Scratch 1" has size 10.
        if (size == 0 && text)
            m_names[note].assign(text, std::strlen(text) + 1);
        else
            m_names[note].assign(text ? text : "", size_t(size));
        return true;
    }
    // Text that does not parse leaves the curve in use untouched.
    ScratchCurve* curve = ScratchCurve::parse(static_cast<const char*>(data), size);
    if (!curve)
        return false;
    setCurve(note, part, curve);
    return true;
}

const void* Scratcher::getChunk(uint32_t id, int& size)
{
    if (id == uint32_t(ContentIndex)) {
        if (!m_sample.load()) {
            size = 0;
            return nullptr;
        }
        size = int(m_sampleName.size()) + 1;
        return m_sampleName.c_str();
    }
    // Hands out the live array of slot pointers, not a copy; the tables stay owned here.
    if (id == CurveTableChunk) {
        size = int(sizeof m_curves);
        return m_curves;
    }
    if (id < uint32_t(FirstPointRow) || id >= uint32_t(ParameterCount))
        return wzDSP::getChunk(id, size);
    const int note = int(id - FirstPointRow) / 3, part = int(id - FirstPointRow) % 3;
    if (part == 2) {
        size = int(m_names[note].size());
        return m_names[note].empty() ? nullptr : m_names[note].data();
    }
    const ScratchCurve* c = m_curves[note][part].load();
    if (!c) {
        size = 0;
        return nullptr;
    }
    // The text lives in m_text, so the returned pointer holds until the next curve is asked for.
    // The size leaves out the terminator.
    m_text = c->text();
    size = int(m_text.size());
    return m_text.c_str();
}

const wzParameterDescription* Scratcher::parameterInfo(int index)
{
    if (index >= FirstPointRow && index < ParameterCount)
        return pointRows().row(index - FirstPointRow);
    return wzDSP::parameterInfo(index);
}

// One gesture runs at a time: a note on replaces the one before it, and a note off ends it
// whatever its note number.
bool Scratcher::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    const int kind = e[0] & 0xF0;
    if ((kind == 0x10 || kind == 0x60 || kind == 0x90) && e[2] != 0) {
        auto* sample = static_cast<Sample*>(m_sample.load());
        const int note = e[1];
        if (!sample || note >= 128)
            return true;
        const ScratchCurve* position = m_curves[note][0].load();
        const ScratchCurve* fade = m_curves[note][1].load();
        // A note without a sample or without both curves is swallowed, and a gesture already
        // running goes on.
        if (!position || !fade)
            return true;
        m_runPosition.store(position);
        m_runFade.store(fade);
        // The segment indices belong to the previous curves. Kept for a shorter table, they would
        // make evaluate read past its rows.
        m_positionSegment.store(0);
        m_fadeSegment.store(0);
        m_gestureTime = m_lastValue = 0.0;
        // Plain 0x90 notes use no transposition and a gain of 1; the 0x10 and 0x60 kinds read both
        // from the event.
        float t = kind == 0x90 ? 0.0f : float(NoteEvent::transpose(e)) + NoteEvent::fineTune(e);
        if (!std::isfinite(t))
            t = 0.0f;
        // Sample frames per second at a movement slope of 1. For a 44100 Hz sample at velocity 64,
        // a transposition of 12 semitones gives 88200.
        m_noteRatio = double(sample->sampleRate) * std::exp(double(m_velocityPitch) * (int(e[2]) - 64)) *
                      std::exp2(std::clamp(double(t), -96.0, 96.0) / 12.0);
        const float gain = kind == 0x90 ? 1.0f : NoteEvent::gain(e);
        // Velocity does not enter the loudness: a plain note has the gain 0.5.
        m_velocityGain = (std::isfinite(gain) ? std::clamp(gain, 0.0f, 4.0f) : 1.0f) * 0.5f;
        // The movement is relative to this frame: a start of 0.25 in a sample of 44100 frames
        // begins at frame 11025.
        m_position = double(sample->frames) * m_start;
        return true;
    }
    if (kind == 0x80 || kind == 0x90 || kind == 0x10 || kind == 0x60) {
        // Just the target falls to 0. The gesture goes on while m_gain fades, which avoids a
        // click.
        m_velocityGain = 0.0f;
        return true;
    }
    if (kind == 0xB0) {
        // The controllers for all sound off and all notes off; other controllers are accepted
        // without effect.
        if (e[1] == 120 || e[1] == 123)
            m_velocityGain = 0.0f;
        return true;
    }
    if (kind == 0x30) {
        // The event value counts octaves, so 1.0 doubles the pitch. The bend outlasts the note, as
        // a note on does not reset it.
        const double semis = 12.0 * NoteEvent::floatAt(e, NoteEvent::TransposeAt) + NoteEvent::fineTune(e);
        m_bend = std::isfinite(semis) ? std::exp2(std::clamp(semis, -96.0, 96.0) / 12.0) : 1.0;
        return true;
    }
    return false;
}

// Value of a curve at time u. The segment index moves forward and never back, so u must not
// decrease until a note on resets it. moved tells whether u lay inside a segment; past the last
// point the last value is held and moved stays false.
float Scratcher::evaluate(const ScratchCurve* c, std::atomic<int32_t>& segment, double u, bool position,
                          bool& moved) const
{
    moved = false;
    if (!c || c->count <= 0)
        return position ? 0.0f : 0.0f;
    // A one-row curve has no segment: it holds its row's value.
    if (c->count == 1)
        return position ? c->rows[0][1] : c->rows[0][1];
    int j = segment.load(std::memory_order_relaxed);
    while (u > double(c->rows[j + 1][0]) && j < c->count - 2)
        ++j;
    segment.store(j, std::memory_order_relaxed);
    const float t0 = c->rows[j][0], t1 = c->rows[j + 1][0];
    // Requiring t1 > t0 keeps two points with equal times from dividing by zero.
    if (u < double(t1) && t1 > t0) {
        const float f = float((u - double(t0)) / double(t1 - t0));
        moved = true;
        // Straight line plus a bulge that is zero at both ends, so segments join without a jump.
        // Halfway through the first segment of kPosition60 the line gives 0.0697 and the bulge
        // 0.25 * 0.0074, together about 0.0716.
        return c->rows[j][1] + f * (c->rows[j + 1][1] - c->rows[j][1]) + f * (1.0f - f) * c->rows[j + 1][2];
    }
    return c->rows[c->count - 1][1];
}

void Scratcher::readFrame(double p, float* out) const
{
    const auto* s = static_cast<const Sample*>(m_playing.load(std::memory_order_relaxed));
    // Outside the sample the result is near silence rather than a wrap or a clamp. The last frame
    // is excluded because the blend reads frame i + 1, and the negated test also catches NaN.
    if (!s || !(p >= 0.0) || p >= double(s->frames - 1)) {
        out[0] = out[1] = 1e-8f;
        return;
    }
    const int64_t i = int64_t(p);
    const float f = float(p - double(i));
    const int ch = s->channels;
    float a[2], b[2];
    if (s->bitDepth == 16) {
        const int16_t* d = s->int16Data() + size_t(i) * size_t(ch);
        a[0] = float(d[0]) * (1.0f / 32768.0f);
        a[1] = ch > 1 ? float(d[1]) * (1.0f / 32768.0f) : a[0];
        b[0] = float(d[ch]) * (1.0f / 32768.0f);
        b[1] = ch > 1 ? float(d[ch + 1]) * (1.0f / 32768.0f) : b[0];
    } else {
        const float* d = s->floatData() + size_t(i) * size_t(ch);
        a[0] = d[0];
        a[1] = ch > 1 ? d[1] : a[0];
        b[0] = d[ch];
        b[1] = ch > 1 ? d[ch + 1] : b[0];
    }
    // The tiny offset keeps the filter states in process from sinking into slow denormal numbers;
    // the DC removal takes it out again.
    out[0] = a[0] + f * (b[0] - a[0]) + 1e-8f;
    out[1] = a[1] + f * (b[1] - a[1]) + 1e-8f;
}

void Scratcher::process(float**, float** outputs, int frames, int* flags, int offset)
{
    // Both gains have to be near zero: after a note off the target is 0 at once, but m_gain still
    // has its fade to finish.
    if (m_velocityGain + m_gain < 1e-6f) {
        if (flags && !(*flags & InputSilent))
            *flags |= OutputSilent;
        return;
    }
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    if (flags)
        *flags &= ~OutputSilent;
    // Claim the sample for this block so that a replacement waits for it.
    X7ContentItem* item = m_sample.load();
    // Reading the pointer again after the claim closes the gap in which installSample could have
    // swapped the sample and seen no claim on the old one. If it changed, the new one is claimed
    // instead.
    for (;;) {
        m_playing.store(item);
        X7ContentItem* again = m_sample.load();
        if (again == item)
            break;
        item = again;
    }
    const auto* s = static_cast<const Sample*>(item);
    const float rateRatio = s ? s->sampleRate * m_T : 1.0f;
    const ScratchCurve* position = m_runPosition.load();
    const ScratchCurve* fade = m_runFade.load();
    // Curve time runs in beats times speed: at 120 BPM and speed 1 it advances by 2 per second.
    const double timeStep = double(m_speed) * double(m_T) * m_beatsPerSecond;
    // A faster gesture makes larger steps per frame; dividing by the speed cancels that, so speed
    // changes the duration and not the pitch.
    const double ratio = double(m_pitch) / double(m_speed);
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        m_gestureTime += timeStep;
        bool moved = false;
        double step = 0.0;
        if (position) {
            const double value = evaluate(position, m_positionSegment, m_gestureTime, true, moved);
            if (moved) {
                // Past the end of the movement the step stays 0, which stops the read position.
                step = value - m_lastValue;
                m_lastValue = value;
            }
        }
        bool ignored = false;
        const float fadeValue = fade ? evaluate(fade, m_fadeSegment, m_gestureTime, false, ignored) : 0.0f;
        // With a slope of 1, neutral pitch and bend, and equal sample and stream rates, this comes
        // to one sample frame per output frame; a falling curve makes it negative.
        const double delta = m_noteRatio * ratio * m_bend * step * m_secondsPerBeat;
        m_position += delta;
        // Low-pass factor that closes as the movement slows. At 1 the filter passes its input
        // unchanged, and the cap keeps it stable for fast moves.
        const float g = std::min(1.0f, float(std::fabs(delta)) * rateRatio);
        float x[2];
        readFrame(m_position, x);
        for (int c = 0; c < 2; ++c) {
            m_s1[c] += g * (x[c] - m_s1[c] - m_s2[c]);
            m_s2[c] += g * m_s1[c];
        }
        const float target = m_velocityGain * m_level * fadeValue;
        // Smoothing the gain rounds off the steep edges of the fader tables.
        m_gain += m_coefficient * (target - m_gain);
        float y[2];
        for (int c = 0; c < 2; ++c) {
            // Subtracts a slow average. When the movement stops, g is 0 and the filter freezes at
            // a constant level, which this lets decay to silence.
            y[c] = m_s2[c] - m_dc[c];
            m_dc[c] += y[c] * m_coefficient;
        }
        // Adds to the output buffer instead of overwriting it.
        l[i] += y[0] * m_gain;
        r[i] += y[1] * m_gain;
    }
    // Releases the claim; until then installSample waits if it is replacing this sample.
    m_playing.store(nullptr);
}
