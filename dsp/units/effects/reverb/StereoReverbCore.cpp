/*
 * Holds the early part of the stereo reverb: one delay line per channel, whose main tap becomes
 * the feed for the late network and whose eight weighted taps sum to the reflections. The setters
 * turn parameters into sample offsets and leave them pending in the two lines. While audio runs,
 * process fades the section with the guarded switch, takes the pending taps over at the end of a
 * silent block and fades back in. Until the switch is marked initialised, the same setters take
 * effect at once, which is how setSampleRate builds the section before process has anything to do.
 */
#include "StereoReverbCore.h"

#include "ReverbLaws.h"

#include <cmath>

namespace {

// Per type (1..15): left times (ms), left gains, right times, right gains, as stored.
struct Preset
{
    // The first index is the line, 0 left and 1 right, the second the tap. The last two sets fill
    // five taps; the other three have zero time and zero gain, so they add nothing to the sum.
    float times[2][8];
    float gains[2][8];
};

// clang-format off
const Preset kPresets[15] = {
    // Booth
    {{{11.667f, 12.104f, 14.188f, 16.604f, 19.771f, 22.958f, 24.542f, 34.0f},
      {10.333f, 10.604f, 12.792f, 13.542f, 13.875f, 20.604f, 23.146f, 32.125f}},
     {{0.416268f, 0.3470376f, -0.121492f, 0.15068f, 0.127512f, 0.142088f, -0.175008f, 0.097736f},
      {0.234724f, 0.2518f, 0.202096f, 0.148612f, 0.158508f, 0.18666f, 0.090272f, 0.0974f}}},
    // Club
    {{{15.354f, 17.0f, 17.771f, 19.125f, 23.063f, 23.667f, 28.396f, 36.292f},
      {15.438f, 17.042f, 18.104f, 18.75f, 19.042f, 23.0f, 28.75f, 32.0f}},
     {{0.1422125f, 0.1161275f, 0.3036975f, 0.1612275f, 0.2220425f, -0.154325f, 0.1599325f, 0.236285f},
      {0.2060325f, 0.12955f, 0.253185f, -0.2482775f, 0.2365575f, 0.2584875f, 0.255235f, 0.1632825f}}},
    // Room
    {{{11.771f, 12.958f, 13.979f, 20.958f, 21.521f, 25.271f, 30.563f, 41.729f},
      {12.25f, 13.646f, 14.729f, 19.75f, 20.729f, 27.667f, 34.833f, 40.208f}},
     {{0.364812f, -0.176834f, 0.2099265f, 0.1694595f, 0.166943f, -0.137109f, 0.1696555f, -0.1349145f},
      {0.356097f, 0.116431f, 0.087108f, 0.261856f, -0.2529695f, 0.1635165f, 0.100359f, 0.1281035f}}},
    // Small Chamber
    {{{22.063f, 30.354f, 30.417f, 32.813f, 39.563f, 43.646f, 43.729f, 44.625f},
      {26.125f, 28.792f, 29.375f, 30.938f, 32.083f, 39.563f, 42.75f, 42.813f}},
     {{-0.125781f, -0.360678f, -0.165621f, -0.123345f, 0.137124f, 0.15744f, 0.121092f, 0.111846f},
      {0.20493f, 0.264588f, -0.22086f, 0.139353f, 0.142599f, 0.165432f, 0.208506f, 0.215586f}}},
    // Medium Chamber
    {{{20.146f, 20.375f, 23.0f, 24.813f, 25.125f, 29.479f, 39.813f, 42.104f},
      {19.354f, 19.479f, 24.188f, 26.0f, 26.271f, 30.396f, 35.458f, 42.75f}},
     {{0.262191f, -0.238296f, 0.276132f, -0.333654f, -0.184977f, 0.15105f, 0.151746f, -0.172632f},
      {-0.340503f, 0.222903f, -0.136494f, -0.126945f, -0.169479f, 0.169674f, -0.138714f, -0.109677f}}},
    // Large Chamber
    {{{21.292f, 21.667f, 26.708f, 34.208f, 38.604f, 40.75f, 41.479f, 43.042f},
      {19.292f, 19.625f, 24.875f, 25.083f, 31.667f, 31.896f, 32.25f, 43.792f}},
     {{-0.267375f, -0.501264f, 0.142107f, -0.21633f, 0.322197f, 0.211893f, 0.341289f, 0.177672f},
      {-0.286827f, 0.202125f, -0.181182f, 0.171441f, -0.179109f, 0.196389f, -0.179937f, 0.301386f}}},
    // Small Studio
    {{{12.188f, 17.667f, 18.813f, 19.313f, 25.542f, 26.938f, 28.125f, 36.625f},
      {13.708f, 15.438f, 15.688f, 17.708f, 18.167f, 30.458f, 42.354f, 53.563f}},
     {{0.180549f, 0.347706f, -0.248955f, -0.24078f, 0.236928f, -0.224709f, -0.214347f, 0.182229f},
      {0.286827f, 0.286827f, -0.251547f, -0.278688f, -0.199581f, 0.219087f, 0.229677f, 0.224967f}}},
    // Large Studio
    {{{24.583f, 32.771f, 32.813f, 32.917f, 34.333f, 34.688f, 34.875f, 35.292f},
      {24.563f, 24.646f, 34.729f, 34.833f, 35.167f, 37.604f, 40.479f, 40.875f}},
     {{0.06667f, 0.6264825f, -0.1345675f, 0.0621475f, 0.0730175f, 0.0499375f, -0.0846125f, 0.0968125f},
      {0.1827825f, -0.1119275f, 0.112315f, -0.080805f, 0.0777925f, 0.070135f, 0.68695f, 0.08127f}}},
    // Scoring Stage
    {{{23.688f, 25.667f, 27.042f, 27.5f, 34.479f, 37.729f, 40.063f, 42.354f},
      {23.021f, 24.375f, 28.417f, 32.896f, 35.438f, 39.208f, 41.0f, 43.938f}},
     {{0.216808f, 0.204448f, 0.349208f, 0.246368f, -0.29552f, -0.21756f, -0.186888f, -0.201176f},
      {0.2653768f, 0.241312f, -0.2496664f, -0.184536f, -0.258576f, -0.137272f, -0.149992f, -0.146752f}}},
    // Philharmonic
    {{{17.292f, 21.229f, 30.333f, 32.229f, 32.479f, 37.313f, 43.167f, 46.667f},
      {18.938f, 23.875f, 33.417f, 36.521f, 37.521f, 41.813f, 42.417f, 47.125f}},
     {{0.161795f, 0.19957f, 0.173365f, 0.3221f, 0.234675f, 0.209875f, 0.12926f, 0.116805f},
      {-0.261195f, -0.44557f, -0.23712f, 0.11816f, 0.139145f, -0.1563f, 0.149265f, -0.145535f}}},
    // Concert Hall
    {{{29.833f, 33.479f, 33.813f, 37.375f, 41.104f, 47.5f, 49.896f, 56.708f},
      {28.396f, 31.042f, 32.625f, 33.104f, 36.083f, 38.667f, 49.896f, 56.688f}},
     {{0.3419455f, 0.18835f, 0.32171f, 0.195195f, 0.10665f, -0.0703f, 0.069975f, 0.130455f},
      {0.122508f, 0.325435f, 0.39808f, -0.2463f, 0.160495f, 0.15921f, 0.098165f, 0.107265f}}},
    // Church
    {{{27.042f, 30.521f, 40.667f, 43.021f, 46.375f, 50.896f, 52.896f, 57.271f},
      {29.292f, 32.604f, 29.375f, 42.688f, 44.167f, 50.896f, 52.833f, 57.313f}},
     {{0.0521952f, 0.3348352f, 0.2774272f, 0.1395232f, -0.06632f, 0.2286368f, 0.1427744f, 0.0784576f},
      {0.0504832f, 0.0965248f, 0.3109184f, 0.1113376f, -0.068176f, 0.2501184f, 0.1048672f, -0.1138016f}}},
    // Opera House
    {{{20.1f, 31.125f, 43.958f, 45.917f, 61.646f, 82.125f, 91.583f, 109.667f},
      {20.104f, 32.979f, 43.063f, 44.729f, 60.042f, 61.667f, 82.188f, 109.583f}},
     {{0.168929f, 0.127635f, 0.18534f, 0.12822f, -0.1015f, 0.257315f, 0.13755f, -0.131815f},
      {-0.15994f, 0.14304f, 0.14654f, -0.22723f, 0.126465f, -0.128665f, 0.303715f, -0.208675f}}},
    // Vintage 1
    {{{34.0f, 48.0f, 82.0f, 94.0f, 104.0f, 0.0f, 0.0f, 0.0f},
      {34.0f, 66.0f, 82.0f, 90.0f, 98.0f, 0.0f, 0.0f, 0.0f}},
     {{0.3f, 0.2f, 0.2f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f},
      {0.3f, 0.16f, 0.2f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f}}},
    // Vintage 2
    {{{100.0f, 130.0f, 162.0f, 174.0f, 184.0f, 0.0f, 0.0f, 0.0f},
      {100.0f, 148.0f, 162.0f, 170.0f, 178.0f, 0.0f, 0.0f, 0.0f}},
     {{0.2f, 0.16f, 0.16f, 0.16f, 0.16f, 0.0f, 0.0f, 0.0f},
      {0.2f, 0.1f, 0.16f, 0.16f, 0.16f, 0.0f, 0.0f, 0.0f}}},
};
// clang-format on

const X7GuardedSwitch::Pair kFadeOut{0.0f, 1.0f};
// With t running from 1 to 0, fading out gives a gain of t and fading in gives 1 - t, so the two
// meet at silence.
const X7GuardedSwitch::Pair kFadeIn{1.0f, -1.0f};

} // namespace

int StereoReverbCore::lineLength(float rate)
{
    const float r = reverb::sectionRate(rate);
    // Half a second at the section rate plus two samples, 24002 at 48000. A pre-delay and a reverb
    // delay at full scale take 0.249 s each, together about 23904 samples, and still fit; a tap
    // that would lie beyond is held at the end by applyTaps.
    return static_cast<int>(r / 48000.0f * 24000.0f) + 2;
}

// A false return leaves both output arrays as they were, so a caller that uses them regardless has
// to clear them first, as computeReflections does.
bool StereoReverbCore::preset(int type, int line, float times[8], float gains[8])
{
    if (type < 1 || type > 15 || line < 0 || line > 1)
        return false;
    // Types count from 1 and the table from 0, so types 14 and 15 are the two vintage rows that
    // take the smaller scale.
    const Preset& p = kPresets[type - 1];
    // The vintage sets were voiced quieter than the rooms.
    const float scale = type >= 14 ? 1.41253f : 2.0f;
    for (int k = 0; k < 8; ++k) {
        // The decimal milliseconds as 32-bit seconds, as the presets were tuned.
        times[k] = p.times[line][k] / 1000.0f;
        // The first Booth gain becomes 0.416268 * 2 = 0.832536, the first Vintage 1 gain 0.3 *
        // 1.41253, about 0.424.
        gains[k] = p.gains[line][k] * scale;
    }
    return true;
}

// Rebuilds the section for a rate. It resizes the buffers and writes the audio side's state
// without a fade, so process must not run meanwhile. Type, spread and both delays go back to their
// defaults, and the owner has to set its parameters again afterwards.
void StereoReverbCore::setSampleRate(float rate)
{
    m_rate = reverb::sectionRate(rate);
    const int length = lineLength(rate);
    m_leftBuffer.resizeAndClear(length);
    m_rightBuffer.resizeAndClear(length);
    m_left.attach(&m_leftBuffer, length);
    m_right.attach(&m_rightBuffer, length);
    // Clears the initialised flag, so the changes below are applied directly instead of waiting
    // for a fade that no running block would carry out.
    m_switch.configure(m_rate, kFadeOut, kFadeIn);
    m_tapsActive = true;
    m_left.setBaseOffset(0);
    m_right.setBaseOffset(0);
    m_left.setMainOffset(0);
    m_right.setMainOffset(0);
    m_spread.store(1.0f, std::memory_order_relaxed);
    m_type.store(0, std::memory_order_relaxed);
    // With type 0 this puts zero offsets and gains in force and leaves m_tapsActive false.
    computeReflections();
    // Comes last: from here on a setter announces its change and the audio side takes it over.
    m_switch.setInitialised(true);
}

// Cuts a delay to whole samples and holds it between 0 and the last index of the line. The negated
// test sends a NaN to 0 as well, and the upper limit is tested before the cast, so a huge value
// cannot overflow the integer.
int32_t StereoReverbCore::heldOffset(float samples) const
{
    const int last = m_left.length() - 1;
    if (!(samples > 0.0f))
        return 0;
    if (samples >= static_cast<float>(last))
        return last;
    return static_cast<int32_t>(samples);
}

// Call this after the new offsets are stored: the release in endChange makes them visible to the
// audio side that reads the count. One plain offset per line needs no busy bracket.
void StereoReverbCore::announce()
{
    if (!m_switch.initialised()) {
        m_left.applyTaps();
        m_right.applyTaps();
        m_tapsActive = m_left.active();
    } else {
        m_switch.endChange();
    }
}

void StereoReverbCore::setPreDelay(float x)
{
    // The square law gives short delays more of the control's travel: x = 0.5 gives a quarter of
    // 0.249 s, about 2988 samples at 48000. The base offset is added to the main tap and to the
    // reflections, so both move together.
    const int32_t offset = heldOffset(m_rate * 0.249f * (x * x));
    m_left.setBaseOffset(offset);
    m_right.setBaseOffset(offset);
    announce();
}

void StereoReverbCore::setReverbDelay(float v)
{
    // Linear, and added to the main tap alone: the late network starts later while the reflections
    // stay where they are. v = 0.5 gives about 5976 samples at 48000.
    const int32_t offset = heldOffset(m_rate * 0.249f * v);
    m_left.setMainOffset(offset);
    m_right.setMainOffset(offset);
    announce();
}

void StereoReverbCore::setType(int type)
{
    m_type.store(type, std::memory_order_relaxed);
    computeReflections();
}

void StereoReverbCore::setSpread(float spread)
{
    m_spread.store(spread, std::memory_order_relaxed);
    computeReflections();
}

void StereoReverbCore::computeReflections()
{
    const int type = m_type.load(std::memory_order_relaxed);
    const float spread = m_spread.load(std::memory_order_relaxed);
    const bool guarded = m_switch.initialised();
    // Busy goes up before the first store. Two lines of eight offsets and eight gains are about to
    // change, and a takeover in between would mix the old set with the new.
    if (guarded)
        m_switch.beginChange();
    X7ReverbTapLine* lines[2] = {&m_left, &m_right};
    for (int line = 0; line < 2; ++line) {
        float times[8] = {};
        float gains[8] = {};
        int32_t offsets[8] = {};
        // The arrays were zeroed for this line, so "Off" or an unknown type stores zero offsets
        // and gains with the inactive flag.
        const bool active = preset(type, line, times, gains);
        if (active)
            for (int k = 0; k < 8; ++k)
                offsets[k] = reverb::reflectionOffset(m_rate, times[k], spread);
        lines[line]->setReflections(offsets, gains, active);
    }
    if (guarded) {
        m_switch.endChange();
    } else {
        m_left.applyTaps();
        m_right.applyTaps();
        // Whether taps are active depends on the type alone, so the left line answers for both.
        m_tapsActive = m_left.active();
    }
}

// The four loops pair reflections on or off with fading or steady. The fade gain scales what comes
// out of the lines, not what goes in, so the input of a faded block is still recorded and can be
// heard after the switch.
void StereoReverbCore::process(float* fL, float* fR, float* eL, float* eR, int n)
{
    // Without buffers the feeds pass through untouched.
    if (!m_left.ready() || !m_right.ready())
        return;
    if (!m_switch.fading()) {
        if (m_tapsActive) {
            for (int i = 0; i < n; ++i) {
                fL[i] = m_left.process(fL[i]);
                fR[i] = m_right.process(fR[i]);
                eL[i] = m_left.reflectionSum();
                eR[i] = m_right.reflectionSum();
            }
        } else {
            for (int i = 0; i < n; ++i) {
                fL[i] = m_left.delay(fL[i]);
                fR[i] = m_right.delay(fR[i]);
            }
        }
    } else if (m_tapsActive) {
        for (int i = 0; i < n; ++i) {
            // One step per frame, shared by both channels; a second call would run the fade at
            // twice its speed.
            const float g = m_switch.step();
            fL[i] = g * m_left.process(fL[i]);
            fR[i] = g * m_right.process(fR[i]);
            eL[i] = g * m_left.reflectionSum();
            eR[i] = g * m_right.reflectionSum();
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const float g = m_switch.step();
            fL[i] = g * m_left.delay(fL[i]);
            fR[i] = g * m_right.delay(fR[i]);
        }
    }
    // True once the fade has reached zero and no change is being written, so the taps can jump
    // unheard. switched comes after the copies because it compares the change count: a change that
    // came in meanwhile keeps the section silent for another copy.
    if (m_switch.endBlock()) {
        m_left.applyTaps();
        m_right.applyTaps();
        m_tapsActive = m_left.active();
        m_switch.switched();
    }
}

void StereoReverbCore::clearSound()
{
    // Empties the sound and rewinds the write index; tap positions, gains and pending changes stay
    // in force.
    m_left.clear();
    m_right.clear();
}
