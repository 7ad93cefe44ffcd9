/*
 * Makes its child parts speak or sing by filtering their audio through a lattice shaped like a
 * vocal tract. Text becomes a list of phoneme steps in setChunk(), and the first held key turns
 * that list into timed queue entries. process() applies entries as they fall due and renders the
 * stretches between them, gliding the tract towards the latest shape. The text side and the audio
 * side share the step list through two atomic pointers. setStreamInfo() has to run before
 * process() makes sound, because it allocates the lattice memory.
 */
#include "dsp/units/instruments/VocalSynth.h"

#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Reflection coefficients k1..k20 of the shaped phonemes, at the tract's third of the
// sample rate.
const float kShapes[][20] = {
    {-0.9873f, 0.9855f, -0.7371f, 0.6013f, -0.7027f, 0.4296f, -0.5523f, 0.4212f, -0.2743f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // w
    {-0.9830f, 0.9403f, -0.6922f, 0.6602f, -0.6561f, 0.4718f, -0.5204f, 0.4416f, -0.2667f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // oo
    {-0.9039f, 0.7900f, -0.7979f, 0.6366f, -0.6039f, 0.5702f, -0.4204f, 0.5041f, -0.2434f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // oe
    {-0.9710f, 0.9525f, -0.4667f, 0.7408f, -0.6848f, 0.3765f, -0.5620f, 0.4730f, -0.2318f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // o
    {-0.9593f, 0.9770f, -0.5408f, 0.6987f, -0.6311f, 0.4558f, -0.5353f, 0.4620f, -0.2435f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // or
    {-0.8842f, 0.9344f, -0.9198f, 0.7513f, -0.4149f, 0.6415f, -0.4791f, 0.4191f, -0.2854f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // er
    {-0.7857f, -0.1823f, 0.4369f, 0.0615f, 0.1874f, -0.0032f, -0.2269f, -0.2253f, 0.2464f, 0.1702f,
     -0.1113f, 0.1052f,  0.0904f, 0.1326f, -0.116f, -0.2442f, 0.052f,   -0.0126f, 0.0102f, -0.0075f}, // a
    {-0.9234f, 0.9036f, -0.5876f, 0.7208f, -0.5534f, 0.5422f, -0.4753f, 0.4901f, -0.2352f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // u
    {-0.9261f, 0.9481f, -0.5157f, 0.7532f, -0.5578f, 0.5234f, -0.4856f, 0.4900f, -0.2335f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // ah
    {-0.7722f, 0.8395f, -0.7342f, 0.6273f, -0.5629f, 0.6038f, -0.3910f, 0.5433f, -0.2147f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // ae
    {-0.7390f, 0.8095f, -0.7790f, 0.5629f, -0.6252f, 0.5721f, -0.3888f, 0.5576f, -0.2060f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // eh
    {-0.7153f, 0.7758f, -0.8189f, 0.4371f, -0.6734f, 0.5439f, -0.4063f, 0.5726f, -0.1852f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // i
    {-0.5125f, 0.021f, -0.2844f, -0.4872f, -0.1474f, -0.0445f, -0.4693f, 0.1559f,  0.4939f, 0.171f,
     0.2479f,  0.534f, -0.1319f, -0.3483f, -0.1966f, -0.0636f, -0.0923f, -0.0369f, 0.0476f, 0.0091f}, // ee
    {-0.6332f, 0.5515f, -0.8768f, 0.5013f, -0.7068f, 0.4184f, -0.4551f, 0.6123f, -0.1465f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // y
    {-0.9841f, 0.9333f, -0.7153f, 0.6561f, -0.6422f, 0.4860f, -0.5170f, 0.4390f, -0.2688f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // m
    {-0.8832f, 0.6234f, -0.8275f, 0.6155f, -0.6807f, 0.5072f, -0.4087f, 0.5498f, -0.2151f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // n
    {-0.9701f, 0.8172f, -0.5026f, 0.7801f, -0.6566f, 0.3860f, -0.5476f, 0.4934f, -0.2204f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // l
    {-0.8995f, 0.9339f, -0.9406f, 0.7702f, -0.4030f, 0.6321f, -0.5021f, 0.4011f, -0.2923f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // r
    {-0.5345f, 0.8371f, -0.8651f, 0.4402f, -0.8253f, 0.4441f, -0.3626f, 0.6185f, -0.1762f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // ng
    {-0.9156f, 0.6781f, -0.7880f, 0.5878f, -0.6290f, 0.5312f, -0.4376f, 0.5301f, -0.2161f, 0.7672f,
     0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f, 0.0000f,  0.0000f}, // vz
};

// Row numbers into kShapes, so the order here has to match the order of its rows.
enum Shape
{
    W,
    OO,
    OE,
    O,
    OR,
    ER,
    A,
    U,
    AH,
    AE,
    EH,
    I,
    EE,
    Y,
    M,
    N,
    L,
    R,
    NG,
    VZ
};

// Positions in this table are fixed by other code: kOO and kY, the numbers 15 to 19 in
// queuePhoneme(), and the keys from 79 upwards in midiEvent(). A phoneme without a coefficient row
// leaves the tract shape alone; a length above zero marks one that runs for a set number of
// milliseconds.
const VocalSynth::Phoneme kPhonemes[VocalSynth::Phonemes] = {
    {"STOP", 50, 0, 0.0f, nullptr},     {"w", 0, 0, 0.1262f, kShapes[W]},
    {"oo", 0, 0, 0.269f, kShapes[OO]},  {"oe", 0, 0, 0.25f, kShapes[OE]},
    {"o", 0, 0, 0.2922f, kShapes[O]},   {"or", 0, 0, 0.19f, kShapes[OR]},
    {"er", 0, 0, 0.5701f, kShapes[ER]}, {"a", 0, 0, 0.6387f, kShapes[A]},
    {"u", 0, 0, 0.5741f, kShapes[U]},   {"ah", 0, 0, 0.4369f, kShapes[AH]},
    {"ae", 0, 0, 0.629f, kShapes[AE]},  {"eh", 0, 0, 0.5892f, kShapes[EH]},
    {"i", 0, 0, 0.5347f, kShapes[I]},   {"ee", 0, 0, 0.37f, kShapes[EE]},
    {"y", 0, 0, 0.2231f, kShapes[Y]},   {"m", 0, 0, 0.1824f, kShapes[M]},
    {"n", 0, 0, 0.2185f, kShapes[N]},   {"l", 0, 0, 0.1694f, kShapes[L]},
    {"r", 0, 0, 0.1671f, kShapes[R]},   {"ng", 0, 0, 0.2977f, kShapes[NG]},
    {"b", 14, 120, 0.0f, nullptr},      {"p", 44, 0, 0.0f, nullptr},
    {"pf", 123, 0, 0.0f, nullptr},      {"wh", 160, 0, 0.0f, nullptr},
    {"f", 96, 0, 0.0f, nullptr},        {"v", 0, 120, 0.3f, kShapes[VZ]},
    {"th", 109, 0, 0.0f, nullptr},      {"dh", 90, 120, 0.0f, nullptr},
    {"d", 23, 120, 0.0f, nullptr},      {"t", 63, 0, 0.0f, nullptr},
    {"ts", 109, 0, 0.0f, nullptr},      {"s", 109, -120, 0.0f, nullptr},
    {"z", 0, -120, 0.3f, kShapes[VZ]},  {"j", 90, -120, 0.0f, nullptr},
    {"ch", 120, -120, 0.0f, nullptr},   {"hc", 123, -120, 0.0f, nullptr},
    {"sh", 130, -120, 0.0f, nullptr},   {"zh", 0, 0, 0.0f, nullptr},
    {"g", 40, -120, 0.0f, nullptr},     {"k", 80, -120, 0.0f, nullptr},
    {"hk", 130, 0, 0.0f, nullptr},      {"h", 109, 0, 0.0f, nullptr},
    {"START", 0, 0, 0.0f, nullptr},
};

constexpr int kOO = 2, kY = 14;

float onePole(float w)
{
    return w * (6.28318531f + 17.7f * (w * w - w));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

const VocalSynth::Phoneme& VocalSynth::phoneme(int index)
{
    return kPhonemes[std::clamp(index, 0, Phonemes - 1)];
}

// The length is compared as well because the name points into running text with no terminator
// after it. An unknown name becomes Stop.
int VocalSynth::phonemeIndex(const char* name, int length)
{
    for (int i = 0; i < Phonemes; ++i)
        if (int(std::strlen(kPhonemes[i].name)) == length &&
            std::memcmp(kPhonemes[i].name, name, size_t(length)) == 0)
            return i;
    return Stop;
}

int VocalSynth::Sequence::count() const
{
    int n = 0;
    while (n < MaxSteps && steps[n].phoneme >= 0)
        ++n;
    return n;
}

// Tokens cycle through phoneme, transition and delay, and a switch between digits and other
// characters ends a token even without a space. "l 10 80 ah 25" gives step 0 the phoneme l and
// transition 10, and step 1 the delay 80, phoneme ah and transition 25. Fields the text leaves out
// keep what the caller had in them.
void VocalSynth::parseSequence(const char* text, Sequence& into)
{
    int field = 0, step = 0;
    const char* p = text ? text : "";
    while (*p) {
        if (uint8_t(*p) <= 32) {
            ++p;
            continue;
        }
        int value;
        if (isDigit(*p)) {
            value = 0;
            while (isDigit(*p)) {
                // Capped at each digit, so a long run of digits can't overflow the int.
                value = std::min(value * 10 + (*p - '0'), 1000000);
                ++p;
            }
        } else {
            const char* start = p;
            while (*p && uint8_t(*p) > 32 && !isDigit(*p))
                ++p;
            // A word where a number belongs counts as 0.
            value = field == 0 ? phonemeIndex(start, int(p - start)) : 0;
        }
        if (field == 0) {
            // Room for the closing -1: longer texts are cut after the last step that fits.
            if (step >= MaxSteps - 1)
                break;
            into.steps[step].phoneme = value;
        } else if (field == 1) {
            into.steps[step].transition = value;
        } else {
            // A delay is the wait before a step, so the number written after one phoneme belongs
            // to the next step.
            into.steps[step + 1].delay = value;
        }
        if (++field == 3) {
            field = 0;
            ++step;
        }
    }
    // A step left incomplete by the end of the text still counts. Empty text puts the -1 in step
    // 0, which leaves nothing to say.
    if (field != 0)
        ++step;
    into.steps[std::min(step, MaxSteps - 1)].phoneme = -1;
}

VocalSynth::VocalSynth(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VocalSynth);
    // The sequence a new voice says until a patch gives it its own: "l" then "ah".
    auto* s = new Sequence{};
    for (PhonemeStep& step : s->steps)
        step = {0, 0, -1};
    s->steps[0] = {0, 10, phonemeIndex("l", 1)};
    s->steps[1] = {80, 25, phonemeIndex("ah", 2)};
    s->steps[2] = {0, 0, -1};
    m_sequence.store(s);
    // Stops short of SequenceIndex, which is used as a chunk id for the text and not as a numeric
    // parameter here.
    for (int i = 0; i < SequenceIndex; ++i)
        setParameterValue(i, getParameterValue(i));
}

VocalSynth::~VocalSynth()
{
    delete m_sequence.exchange(nullptr);
    delete[] m_text;
    delete[] m_lattice[0];
    delete[] m_lattice[1];
}

float VocalSynth::sampleRate() const
{
    return m_streamInfo && m_streamInfo->sampleRate() > 0.0f ? m_streamInfo->sampleRate() : 44100.0f;
}

bool VocalSynth::setChunk(uint32_t id, const void* data, int size)
{
    if (id != uint32_t(SequenceIndex))
        return X7MidiPart::setChunk(id, data, size);
    if (!data)
        return false;
    const char* text = static_cast<const char*>(data);
    // Stops at the first zero byte or at size, so the data need not be terminated. Fewer than two
    // bytes count as empty text.
    const int length = size >= 2 ? int(strnlen(text, size_t(size))) : 0;
    char* copy = nullptr;
    if (length > 0) {
        copy = new char[size_t(length) + 1];
        std::memcpy(copy, text, size_t(length));
        copy[length] = 0;
    }
    delete[] m_text;
    m_text = copy;
    m_textSize = copy ? length + 1 : 0;
    // Parsed over a copy of the current steps, then swapped in once the audio side is not
    // reading the old ones.
    auto* next = new Sequence(*m_sequence.load());
    parseSequence(m_text, *next);
    Sequence* old = m_sequence.exchange(next);
    // midiEvent() publishes the list it is reading, so the old one is deleted only after that
    // reader has let go of it.
    while (m_sequenceInUse.load() == old)
        std::this_thread::yield();
    delete old;
    return true;
}

const void* VocalSynth::getChunk(uint32_t id, int& size)
{
    if (id != uint32_t(SequenceIndex) || !m_text) {
        size = 0;
        return nullptr;
    }
    // Includes the terminating zero. The returned memory stays owned by this object and is
    // replaced by the next text passed to setChunk().
    size = m_textSize;
    return m_text;
}

void VocalSynth::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    const float x = getParameterValue(index);
    if (index == 0) {
        const bool stereo = x > 0.5f;
        // The second channel's lattice is not run in mono, so it would otherwise resume with stale
        // state.
        if (stereo != m_stereo && m_lattice[1])
            std::fill(m_lattice[1], m_lattice[1] + m_latticeRows * (Sections + 1), 0.0f);
        m_stereo = stereo;
    } else if (index == 1) {
        m_body = onePole(std::min(0.5f, std::exp(6.4f - 2.2f * x) / sampleRate()));
    } else if (index == 2) {
        // Spacing at which apply() reads the coefficient rows: 0.67 to 1.33 entries per section,
        // before the sample-rate correction.
        m_stretch = (0.67f + 0.66f * x) * m_rateFactor;
    }
}

bool VocalSynth::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPart::setStreamInfo(info);
    m_blockSize = std::max(1, m_streamInfo ? m_streamInfo->blockSize() : 1024);
    for (X7SampleBuffer& b : m_buffers)
        b.resizeAndClear(m_blockSize);
    float rate = sampleRate();
    m_rows = 3;
    // The rows hold the lattice delay, 3 samples at ordinary rates. At 96000 the loop runs once,
    // giving 6 rows and a remaining rate of 48000, for which 0.91875 (44100 / 48000) corrects the
    // stretch.
    while (rate > 64000.0f) {
        m_rows *= 2;
        rate *= 0.5f;
    }
    m_rateFactor = rate > 46000.0f ? 0.91875f : 1.0f;
    for (float*& l : m_lattice) {
        delete[] l;
        l = new float[size_t(m_rows) * (Sections + 1)]();
    }
    m_latticeRows = m_rows;
    m_row[0] = m_row[1] = 0;
    m_controlPeriod = m_countdown = std::max(1, int(sampleRate() * 0.001f));
    m_glide = 0.05f;
    m_voiced = true;
    m_voicing = 1.0f;
    m_fricDry = m_fricTract = 1.0f;
    m_bodyState[0] = m_bodyState[1] = 0.0f;
    m_silencePeriod = m_silenceCountdown = int(sampleRate() * 0.1f);
    m_clock = 0;
    // Runs after the rate factor and the new lattice size are set, because the parameter code uses
    // both.
    for (int i = 0; i < SequenceIndex; ++i)
        setParameterValue(i, getParameterValue(i));
    m_read = m_write = 0;
    m_previous = Stop;
    m_held.clear();
    push(0, 0, Stop);
    const float stopLength = getParameterValue(4);
    push(stopLength >= 0.01f ? int(200.0f * stopLength) : 50, 0, Stop);
    return true;
}

// process() counts down just the front entry, so a delay is measured from the moment the entry
// before it was applied. Equal read and write positions mean an empty queue.
void VocalSynth::push(int delayMs, int transitionMs, int phoneme)
{
    m_queue[m_write] = {int32_t(sampleRate() * 0.001f * float(std::max(0, delayMs))), transitionMs, phoneme};
    m_write = (m_write + 1) % QueueSize;
}

// Turns one phoneme into one or more queue entries. With the default stop length, "b" after a
// vowel and a delay of 80 gives Stop at 80 ms, "oo" 50 ms later, "b" along with it, and a second
// "b" entry 14 ms after that.
void VocalSynth::queuePhoneme(int d, int t, int c)
{
    c = std::clamp(c, 0, Phonemes - 1);
    const Phoneme& ph = kPhonemes[c];
    if (ph.length > 0) {
        int delay = d;
        // A sustained phoneme is closed with a Stop first, and the consonant then waits 50 ms.
        if (m_previous != Stop && kPhonemes[m_previous].length == 0) {
            push(d, 120, Stop);
            if (c == Stop) {
                m_previous = Stop;
                return;
            }
            delay = 50;
        }
        if (ph.voicing != 0) {
            push(delay, 0, ph.voicing > 0 ? kOO : kY);
            delay = 0;
        }
        push(delay, t, c);
        const float stopLength = getParameterValue(4);
        // This second entry uses up the phoneme's length in the queue, so the delay of whatever
        // follows is counted from its end. Parameter 4 replaces the table's length once it reaches
        // 0.01; 0.5 gives 100 ms.
        push(stopLength < 0.01f ? ph.length : int(200.0f * stopLength), 0, c);
    } else {
        int transition = t;
        // After a Stop there is no glide: a transition of 0 makes apply() jump straight to the
        // shape.
        if (m_previous == Stop)
            transition = 0;
        else if (c == 17 || c == 18) // "l", "r"
            transition = 30;
        else if (c == 15 || c == 16 || c == 19) // "m", "n", "ng"
            transition = 10;
        push(d, transition, c);
    }
    m_previous = c;
}

int VocalSynth::midiEvent(const uint8_t* e)
{
    const int kind = e[0] & 0xF0;
    const bool on = (kind == 0x90 || kind == 0x10) && e[2] > 0;
    const bool off = kind == 0x80 || ((kind == 0x90 || kind == 0x10) && e[2] == 0);
    if (on) {
        if (e[1] > 121)
            return 1;
        if (e[1] >= 79) {
            // Keys 79 to 121 pick a phoneme directly, and velocity sets the glide: about 290 ms at
            // velocity 1, down to 6 ms at 127.
            queuePhoneme(0, int(std::exp(5.7f - 0.03f * float(std::min<int>(e[2], 127)))), e[1] - 79);
            return 1;
        }
        // Further keys pressed while one is held do not restart the text.
        if (m_held.count == 0) {
            Sequence* s = m_sequence.load();
            for (;;) {
                // Publish first, then check that the pointer is still current. If setChunk()
                // swapped the list in between, it may already be deleting the old one, so the loop
                // moves on to the new list.
                m_sequenceInUse.store(s);
                Sequence* again = m_sequence.load();
                if (again == s)
                    break;
                s = again;
            }
            for (int i = 0; i < MaxSteps && s->steps[i].phoneme >= 0; ++i)
                if (s->steps[i].phoneme < Phonemes)
                    queuePhoneme(s->steps[i].delay, s->steps[i].transition, s->steps[i].phoneme);
            m_sequenceInUse.store(nullptr);
        }
        m_held.add(e[1]);
    } else if (off) {
        if (e[1] > 78)
            return 1;
        m_held.remove(e[1]);
        if (m_held.count == 0) {
            // Drops the entries still waiting, so the rest of the text is not spoken after the
            // last key is released.
            m_read = m_write;
            push(0, 20, Stop);
        }
    }
    return X7MidiPart::midiEvent(e);
}

void VocalSynth::apply(const Entry& e)
{
    const int c = std::clamp(int(e.phoneme), 0, Phonemes - 1);
    const Phoneme& ph = kPhonemes[c];
    float rate = m_glide;
    if (ph.k) {
        m_target[0] = ph.gain;
        // The rate per control step, about 1 ms. A transition of 10 gives 0.156, and after 10
        // steps some 82 percent of the way is covered.
        m_glide = rate = e.transition >= 1 ? 1.0f - std::exp(-1.7f / float(e.transition)) : 1.0f;
        for (int i = 1; i <= Sections; ++i) {
            const float position = float(i - 1) * m_stretch;
            // Entry 19 is the last of a row, so positions from there on hold it and the
            // interpolation below can read j + 1. With a stretch of 1.33, section 15 blends
            // entries 18 and 19, while section 16 lands at 19.95 and takes entry 19.
            if (position >= 19.0f) {
                m_target[i] = ph.k[19];
                continue;
            }
            const int j = int(position);
            const float f = position - float(j);
            m_target[i] = ph.k[j] + f * (ph.k[j + 1] - ph.k[j]);
        }
        m_voiced = true;
    }
    if (c == Stop) {
        m_voiced = false;
    } else {
        const float fric = getParameterValue(3);
        // The noise gain reaches 1 at a setting of 0.5. Parameter 7 divides it between the direct
        // path and the path through the tract.
        const float g = 4.0f * fric * fric, h = getParameterValue(7);
        m_fricDry = g * (1.0f - h);
        m_fricTract = g * h;
        const X7PartSlot* own = ownEntry();
        // With two or more descendants the first child is the noise source and receives a note
        // chosen by the phoneme; a lone child serves as the voice and gets none.
        if (own && own->descendants > 1 && own[1].record && own[1].record->unit && !own[1].record->muted) {
            X7MidiEvent note{};
            note.bytes[0] = 0x90;
            note.bytes[1] = uint8_t(std::min(127, 67 + c));
            note.bytes[2] = 64;
            own[1].record->unit->processMidi(&note, 0);
        }
    }
    m_silenceCountdown = m_silencePeriod;
    m_applied[m_appliedCount % AppliedLog] = {c, m_clock, rate};
    ++m_appliedCount;
}

void VocalSynth::renderSegment(float** outputs, int frames, int offset, int* flags)
{
    float* fric[2] = {m_buffers[0].data(), m_buffers[1].data()};
    float* voice[2] = {m_buffers[2].data(), m_buffers[3].data()};
    const X7PartSlot* own = ownEntry();
    if (own && m_patch && own->descendants > 0) {
        int childFlags = flags ? *flags : 0;
        const int end = own->descendants;
        if (end == 1) {
            // A lone child is the voice.
            m_patch->processPart(voice, frames, &childFlags, 0, &own[1]);
        } else {
            m_patch->processPart(fric, frames, &childFlags, 0, &own[1]);
            // Skips over a child's own descendants: if the first child has 2, the next sibling is
            // at index 4.
            for (int i = 2 + own[1].descendants; i <= end; i += own[i].descendants + 1)
                m_patch->processPart(voice, frames, &childFlags, 0, &own[i]);
        }
        if (flags && !(childFlags & OutputSilent))
            *flags &= ~OutputSilent;
    }
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    const int width = Sections + 1;
    for (int n = 0; n < frames; ++n) {
        if (--m_countdown <= 0) {
            m_countdown = m_controlPeriod;
            for (int i = 0; i <= Sections; ++i)
                m_current[i] += m_glide * (m_target[i] - m_current[i]);
            // Voicing fades by a tenth of the remaining distance per control step, so Stop
            // silences the voice smoothly while the tract keeps its shape.
            m_voicing += 0.1f * ((m_voiced ? 1.0f : 0.00000001f) - m_voicing);
        }
        float y[2];
        for (int ch = 0; ch < (m_stereo ? 2 : 1); ++ch) {
            float x = (voice[ch][n] * m_voicing + fric[ch][n] * m_fricTract + 0.00000001f) * m_current[0];
            // The row about to be overwritten was written m_rows samples ago, so reading it first
            // gives the lattice its delay. In effect, m_rows interleaved filters take turns.
            float* s = m_lattice[ch] + m_row[ch] * width;
            // Runs downwards because s[i] is built from the old s[i - 1], which the next pass
            // overwrites.
            for (int i = Sections; i >= 1; --i) {
                x -= m_current[i] * s[i - 1];
                s[i] = s[i - 1] + m_current[i] * x;
            }
            s[0] = x;
            if (++m_row[ch] >= m_rows)
                m_row[ch] = 0;
            // Subtracting the slow follower makes this a high-pass, with its corner set by
            // parameter 1.
            y[ch] = x - m_bodyState[ch];
            m_bodyState[ch] += m_body * (x - m_bodyState[ch]);
        }
        if (!m_stereo)
            y[1] = y[0];
        out[0][n] += y[0] + fric[0][n] * m_fricDry;
        out[1][n] += y[1] + fric[1][n] * m_fricDry;
        // Emptied once used, since several children can share the voice buffers and the next
        // segment must start from silence.
        fric[0][n] = fric[1][n] = voice[0][n] = voice[1][n] = 0.0f;
    }
    m_clock += frames;
}

void VocalSynth::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0 || !m_lattice[0] || m_blockSize <= 0)
        return;
    int done = 0;
    while (done < frames) {
        // Apply every entry that is due now, then render up to the next one.
        while (m_read != m_write && m_queue[m_read].samples <= 0) {
            apply(m_queue[m_read]);
            m_read = (m_read + 1) % QueueSize;
        }
        // A segment ends at the next due entry, so phonemes change on their exact sample. It also
        // stays within the buffers' block size, and n is at least 1 because due entries were
        // removed above.
        int n = std::min(frames - done, m_blockSize);
        if (m_read != m_write)
            n = std::min(n, int(m_queue[m_read].samples));
        renderSegment(outputs, n, offset + done, flags);
        if (m_read != m_write)
            m_queue[m_read].samples -= n;
        done += n;
    }
    // A held key keeps reloading the countdown; after release, the output stays marked as sounding
    // for another 0.1 s to let the tail ring out.
    if (m_held.count > 0)
        m_silenceCountdown = m_silencePeriod;
    if (m_silenceCountdown > 0) {
        m_silenceCountdown -= frames;
        if (flags)
            *flags &= ~OutputSilent;
    }
}
