/*
 * Shapes the input with moving vowel formants. Parameter writes store a value and raise a mark;
 * process takes the mark at the start of a block, and applyAll derives the working values there.
 * While samples run, process tracks an input peak and calls controlTick about once per 0.73 ms,
 * which moves the envelope and the LFO, picks a vowel entry and lets the coefficients in m_c glide
 * towards it. loadLattices hands them to the two filters, whose output is mixed with the dry
 * input. setStreamInfo must have sized the lattices before process does anything.
 */
#include "dsp/units/effects/TalkBox.h"

#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {
// These are the parameter indices, so their order has to match UnitTables::TalkBox. Rows bounds
// the loop in applyAll and the index check in setParameterValue.
enum Row
{
    Vowel,
    Formant,
    LfoSync,
    LfoRate,
    LfoWave,
    LfoDepth,
    EnvThresh,
    EnvAttack,
    EnvRelease,
    EnvDepth,
    Mix,
    Rows
};
// The order counts: apply clamps the table's choice to the range Sine to Random and uses it
// directly.
enum Wave
{
    Sine,
    Tri,
    Saw,
    Square,
    SampleHold,
    Random
};
// LFO cycles per beat when synced, slowest first: 0.125 is one cycle in eight beats, 4 is four
// cycles in one beat. The order has to agree with the longestFirst note values that parameterInfo
// shows.
constexpr float kCyclesPerBeat[16] = {0.125f, 1.0f / 6.0f, 0.2f,  0.25f, 1.0f / 3.0f, 0.375f,
                                      0.5f,   2.0f / 3.0f, 0.75f, 1.0f,  4.0f / 3.0f, 1.5f,
                                      2.0f,   8.0f / 3.0f, 3.0f,  4.0f};

int division(float x)
{
    const int i = static_cast<int>(15.0f * x + 0.5f);
    return i < 0 ? 0 : i > 15 ? 15 : i;
}

// 42 vowel spectra around the cycle OO OU AU AH AA AE EA EE EH ER UH OH (OO again), each the
// gain c0 and the reflection coefficients of an order-20 all-pole fit, for a 14.7 kHz rate:
// five formants per vowel, interpolated between the vowels, over a gentle glottal tilt.
const float kVowels[TalkBox::Entries][TalkBox::Order + 1] = {
    {0.1016f, -0.6600f, -0.9070f, 0.1208f,  0.4104f,  -0.1167f, 0.0260f,  0.0460f, 0.0981f, 0.1574f, 0.1700f,
     0.1770f, 0.1811f,  0.0945f,  -0.0946f, -0.2326f, -0.2045f, -0.0589f, 0.0552f, 0.0578f, 0.0042f},
    {0.0315f, -0.9884f, 0.9656f, -0.2526f, -0.3337f, -0.0362f, 0.0392f,  0.0249f, 0.1034f, 0.1708f, 0.1671f,
     0.1733f, 0.1795f,  0.0678f, -0.1428f, -0.2556f, -0.1801f, -0.0139f, 0.0746f, 0.0451f, -0.0138f},
    {0.0341f, -0.9862f, 0.9650f, -0.3455f, -0.2813f, 0.0370f,  0.0271f, 0.0033f, 0.1210f, 0.1825f, 0.1568f,
     0.1712f, 0.1799f,  0.0363f, -0.1885f, -0.2651f, -0.1452f, 0.0239f, 0.0787f, 0.0278f, -0.0251f},
    {0.0369f, -0.9836f, 0.9636f,  -0.4221f, -0.2069f, 0.0942f,  -0.0049f, -0.0092f, 0.1487f, 0.1863f, 0.1408f,
     0.1747f, 0.1806f,  -0.0018f, -0.2294f, -0.2608f, -0.1050f, 0.0497f,  0.0717f,  0.0127f, -0.0294f},
    {0.0386f, -0.9800f, 0.9659f,  -0.4643f, -0.1625f, 0.1030f,  -0.0473f, -0.0186f, 0.1687f, 0.1887f, 0.1350f,
     0.1823f, 0.1793f,  -0.0293f, -0.2508f, -0.2515f, -0.0799f, 0.0592f,  0.0641f,  0.0056f, -0.0302f},
    {0.0383f, -0.9750f, 0.9727f,  -0.4664f, -0.1744f, 0.0748f,  -0.0807f, -0.0374f, 0.1701f, 0.1994f, 0.1441f,
     0.1853f, 0.1777f,  -0.0323f, -0.2522f, -0.2504f, -0.0777f, 0.0600f,  0.0630f,  0.0040f, -0.0310f},
    {0.0370f, -0.9697f, 0.9793f,  -0.4378f, -0.2051f, 0.0413f,  -0.1000f, -0.0609f, 0.1582f, 0.2120f, 0.1590f,
     0.1843f, 0.1760f,  -0.0219f, -0.2436f, -0.2547f, -0.0876f, 0.0572f,  0.0657f,  0.0047f, -0.0323f},
    {0.0343f, -0.9646f, 0.9855f, -0.3593f, -0.2518f, -0.0040f, -0.1037f, -0.0875f, 0.1262f, 0.2212f, 0.1824f,
     0.1828f, 0.1729f,  0.0029f, -0.2193f, -0.2616f, -0.1134f, 0.0461f,  0.0722f,  0.0098f, -0.0342f},
    {0.0390f,  -0.9582f, 0.9832f,  -0.4488f, -0.1098f, 0.0599f,  -0.1594f,
     -0.0718f, 0.1814f,  0.2047f,  0.1441f,  0.1921f,  0.1694f,  -0.0634f,
     -0.2695f, -0.2363f, -0.0540f, 0.0645f,  0.0538f,  -0.0017f, -0.0311f},
    {0.0440f,  -0.9510f, 0.9800f,  -0.5070f, 0.0555f, 0.0733f,  -0.2162f,
     -0.0204f, 0.2233f,  0.1600f,  0.1200f,  0.2197f, 0.1483f,  -0.1395f,
     -0.2928f, -0.1888f, -0.0112f, 0.0594f,  0.0397f, -0.0018f, -0.0317f},
    {0.0494f, -0.9429f, 0.9758f,  -0.5407f, 0.2180f,  0.0430f, -0.2527f, 0.0560f, 0.2381f,  0.1006f, 0.1220f,
     0.2509f, 0.1022f,  -0.2100f, -0.2869f, -0.1361f, 0.0070f, 0.0465f,  0.0384f, -0.0009f, -0.0403f},
    {0.0547f, -0.9360f, 0.9697f,  -0.5575f, 0.3538f,  -0.0184f, -0.2625f, 0.1377f, 0.2258f,  0.0479f, 0.1499f,
     0.2710f, 0.0375f,  -0.2602f, -0.2590f, -0.0947f, 0.0054f,  0.0398f,  0.0461f, -0.0076f, -0.0516f},
    {0.0599f, -0.9304f, 0.9613f,  -0.5644f, 0.4591f,  -0.0956f, -0.2474f, 0.2113f, 0.1930f,  0.0126f, 0.1933f,
     0.2733f, -0.0345f, -0.2871f, -0.2208f, -0.0710f, -0.0047f, 0.0440f,  0.0541f, -0.0231f, -0.0582f},
    {0.4289f,  -0.7532f, 0.2225f,  -0.0078f, -0.2406f, -0.1757f, -0.2080f,
     0.2719f,  0.1442f,  -0.0045f, 0.2420f,  0.2565f,  -0.1062f, -0.2932f,
     -0.1806f, -0.0639f, -0.0143f, 0.0580f,  0.0563f,  -0.0445f, -0.0562f},
    {0.0707f,  -0.9168f, 0.9389f,  -0.5659f, 0.6040f, -0.2511f, -0.1485f,
     0.3161f,  0.0866f,  -0.0023f, 0.2882f,  0.2219f, -0.1695f, -0.2820f,
     -0.1459f, -0.0697f, -0.0171f, 0.0774f,  0.0492f, -0.0667f, -0.0441f},
    {0.0796f, -0.9141f, 0.9025f,  -0.6104f, 0.6522f,  -0.3177f, -0.0049f, 0.3638f, 0.0014f,  0.0228f, 0.3359f,
     0.1530f, -0.2316f, -0.2459f, -0.1166f, -0.0895f, -0.0045f, 0.1037f,  0.0235f, -0.0897f, -0.0143f},
    {0.0859f, -0.9089f, 0.8630f,  -0.6600f, 0.6753f,  -0.3429f, 0.1237f, 0.3850f,  -0.0527f, 0.0560f, 0.3555f,
     0.0917f, -0.2590f, -0.2127f, -0.1097f, -0.1045f, 0.0153f,  0.1165f, -0.0030f, -0.0967f, 0.0120f},
    {0.0899f, -0.8995f, 0.8250f,  -0.7162f, 0.6832f,  -0.3454f, 0.2288f, 0.4001f,  -0.0811f, 0.0832f, 0.3602f,
     0.0464f, -0.2697f, -0.1892f, -0.1114f, -0.1128f, 0.0327f,  0.1207f, -0.0232f, -0.0963f, 0.0302f},
    {0.0915f, -0.8918f, 0.7957f,  -0.7530f, 0.6837f,  -0.3495f, 0.2913f, 0.4116f,  -0.0883f, 0.1045f, 0.3607f,
     0.0178f, -0.2743f, -0.1754f, -0.1141f, -0.1165f, 0.0439f,  0.1214f, -0.0354f, -0.0940f, 0.0407f},
    {0.0921f,  -0.8904f, 0.7704f, -0.7671f, 0.6843f,  -0.3624f, 0.3265f,
     0.4186f,  -0.0867f, 0.1258f, 0.3612f,  -0.0044f, -0.2775f, -0.1655f,
     -0.1165f, -0.1187f, 0.0524f, 0.1211f,  -0.0444f, -0.0916f, 0.0481f},
    {0.0922f,  -0.8889f, 0.7452f, -0.7820f, 0.6831f,  -0.3720f, 0.3570f,
     0.4273f,  -0.0813f, 0.1439f, 0.3607f,  -0.0224f, -0.2798f, -0.1578f,
     -0.1186f, -0.1200f, 0.0592f, 0.1204f,  -0.0514f, -0.0891f, 0.0538f},
    {0.0918f,  -0.8874f, 0.7203f, -0.7973f, 0.6803f,  -0.3790f, 0.3830f,
     0.4379f,  -0.0727f, 0.1586f, 0.3599f,  -0.0364f, -0.2818f, -0.1522f,
     -0.1201f, -0.1209f, 0.0641f, 0.1197f,  -0.0564f, -0.0871f, 0.0578f},
    {0.0904f,  -0.8910f, 0.6254f, -0.8112f, 0.6901f,  -0.4255f, 0.4399f,
     0.4486f,  -0.0453f, 0.2269f, 0.3589f,  -0.0923f, -0.2867f, -0.1304f,
     -0.1287f, -0.1221f, 0.0851f, 0.1135f,  -0.0769f, -0.0758f, 0.0730f},
    {0.0851f,  -0.8888f, 0.5220f, -0.8451f, 0.7013f,  -0.4422f, 0.4633f,
     0.4705f,  -0.0041f, 0.2712f, 0.3644f,  -0.1181f, -0.2959f, -0.1225f,
     -0.1284f, -0.1229f, 0.0911f, 0.1115f,  -0.0840f, -0.0718f, 0.0783f},
    {0.0763f,  -0.8756f, 0.4254f, -0.8959f, 0.7058f,  -0.4303f, 0.4528f,
     0.5067f,  0.0474f,  0.2895f, 0.3832f,  -0.1101f, -0.3149f, -0.1295f,
     -0.1147f, -0.1256f, 0.0796f, 0.1174f,  -0.0774f, -0.0793f, 0.0750f},
    {0.0757f,  -0.8823f, 0.4235f, -0.8931f, 0.7093f,  -0.4226f, 0.4413f,
     0.5099f,  0.0503f,  0.2813f, 0.3849f,  -0.1008f, -0.3164f, -0.1338f,
     -0.1118f, -0.1256f, 0.0750f, 0.1191f,  -0.0734f, -0.0821f, 0.0724f},
    {0.0833f,  -0.9036f, 0.5227f, -0.8349f, 0.7089f,  -0.4225f, 0.4306f,
     0.4811f,  0.0039f,  0.2472f, 0.3702f,  -0.0919f, -0.3006f, -0.1340f,
     -0.1198f, -0.1241f, 0.0780f, 0.1173f,  -0.0729f, -0.0802f, 0.0712f},
    {0.0873f,  -0.9110f, 0.6320f, -0.7945f, 0.6976f,  -0.3952f, 0.3870f,
     0.4637f,  -0.0302f, 0.1891f, 0.3653f,  -0.0500f, -0.2912f, -0.1494f,
     -0.1169f, -0.1222f, 0.0647f, 0.1204f,  -0.0586f, -0.0871f, 0.0602f},
    {0.0877f, -0.9112f, 0.7316f,  -0.7781f, 0.6832f,  -0.3356f, 0.3105f, 0.4510f,  -0.0462f, 0.1106f, 0.3597f,
     0.0209f, -0.2788f, -0.1799f, -0.1102f, -0.1159f, 0.0387f,  0.1222f, -0.0309f, -0.0958f, 0.0374f},
    {0.0749f, -0.9317f, 0.8111f,  -0.8056f, 0.6448f,  -0.0702f, 0.1163f, 0.4283f, 0.0596f,  -0.0427f, 0.2762f,
     0.2073f, -0.1766f, -0.2713f, -0.1406f, -0.0759f, -0.0139f, 0.0848f, 0.0437f, -0.0729f, -0.0379f},
    {0.0622f, -0.9414f, 0.8629f,  -0.8374f, 0.5664f,  0.2510f, 0.0345f, 0.2797f, 0.1433f,  -0.0748f, 0.1279f,
     0.2801f, 0.0229f,  -0.2640f, -0.2434f, -0.0891f, 0.0004f, 0.0448f, 0.0505f, -0.0154f, -0.0540f},
    {0.0505f, -0.9461f, 0.8982f,  -0.8594f, 0.4129f,  0.4842f,  0.1398f, 0.0972f, 0.0972f, -0.0307f, 0.0310f,
     0.2317f, 0.1855f,  -0.1152f, -0.2872f, -0.1970f, -0.0229f, 0.0567f, 0.0446f, 0.0037f, -0.0271f},
    {0.0482f, -0.9531f, 0.9203f,  -0.8288f, 0.3059f,  0.4833f,  0.1639f, 0.0663f, 0.0716f, -0.0201f, 0.0269f,
     0.2151f, 0.2042f,  -0.0718f, -0.2764f, -0.2215f, -0.0444f, 0.0566f, 0.0494f, 0.0065f, -0.0224f},
    {0.0530f, -0.9555f, 0.9352f,  -0.7613f, 0.3031f,  0.3329f,  0.0239f, 0.1153f, 0.1429f, -0.0131f, 0.0591f,
     0.2504f, 0.1509f,  -0.1659f, -0.2898f, -0.1650f, -0.0048f, 0.0531f, 0.0418f, 0.0012f, -0.0342f},
    {0.0566f, -0.9532f, 0.9448f,  -0.6933f, 0.3291f,  0.1567f, -0.0989f, 0.1693f, 0.1872f,  -0.0042f, 0.1081f,
     0.2713f, 0.0808f,  -0.2327f, -0.2725f, -0.1159f, 0.0055f, 0.0447f,  0.0441f, -0.0045f, -0.0465f},
    {0.0588f, -0.9490f, 0.9498f,  -0.6133f, 0.3954f,  -0.0218f, -0.2089f, 0.2026f, 0.2081f,  0.0166f, 0.1665f,
     0.2773f, 0.0076f,  -0.2732f, -0.2419f, -0.0831f, 0.0010f,  0.0418f,  0.0504f, -0.0146f, -0.0554f},
    {0.0506f, -0.9596f, 0.9620f,  -0.5699f, 0.2250f,  0.0438f, -0.2365f, 0.0844f, 0.2474f,  0.0992f, 0.1281f,
     0.2569f, 0.0982f,  -0.2151f, -0.2848f, -0.1319f, 0.0073f, 0.0458f,  0.0391f, -0.0013f, -0.0415f},
    {0.0427f,  -0.9680f, 0.9712f,  -0.4984f, 0.0164f, 0.0648f,  -0.2136f,
     -0.0322f, 0.2307f,  0.1918f,  0.1369f,  0.2161f, 0.1553f,  -0.1217f,
     -0.2900f, -0.2011f, -0.0189f, 0.0617f,  0.0410f, -0.0031f, -0.0307f},
    {0.0354f,  -0.9749f, 0.9774f,  -0.3766f, -0.1868f, 0.0098f,  -0.1613f,
     -0.1084f, 0.1598f,  0.2506f,  0.1950f,  0.1931f,  0.1701f,  -0.0243f,
     -0.2413f, -0.2530f, -0.0869f, 0.0566f,  0.0617f,  -0.0011f, -0.0348f},
    {0.0320f, -0.9799f, 0.9778f, -0.2909f, -0.2862f, -0.0521f, -0.1118f, -0.1006f, 0.1123f, 0.2445f, 0.2231f,
     0.1970f, 0.1720f,  0.0230f, -0.1921f, -0.2603f, -0.1361f, 0.0295f,  0.0730f,  0.0126f, -0.0373f},
    {0.0314f, -0.9838f, 0.9742f, -0.2698f, -0.3219f, -0.0632f, -0.0549f, -0.0530f, 0.1046f, 0.2181f, 0.2086f,
     0.1916f, 0.1756f,  0.0439f, -0.1689f, -0.2598f, -0.1585f, 0.0110f,  0.0770f,  0.0274f, -0.0307f},
    {0.1149f, -0.5209f, -0.8502f, -0.2266f, 0.6703f,  -0.0846f, -0.0063f, -0.0036f, 0.0974f, 0.1877f, 0.1917f,
     0.1858f, 0.1790f,  0.0683f,  -0.1363f, -0.2518f, -0.1831f, -0.0186f, 0.0730f,  0.0441f, -0.0172f},
};
} // namespace

const float* TalkBox::entry(int i)
{
    // An index outside the table yields entry 0, so the caller gets a valid pointer to 21 floats.
    return kVowels[i < 0 || i >= Entries ? 0 : i];
}

TalkBox::TalkBox(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row3(UnitTables::TalkBox, 3, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::TalkBox);
    // Start from a real table entry, so that coefficients() shows a usable set before a stream is
    // set.
    std::memcpy(m_c, kVowels[0], sizeof m_c);
}

const wzParameterDescription* TalkBox::parameterInfo(int index)
{
    // The answer depends on the current sync value, so it has to be asked for again after LfoSync
    // changes; setParameterValue notifies the observer for that reason.
    if (index == LfoRate)
        return m_row3.show(value(LfoSync) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

void TalkBox::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index < 0 || index >= Rows || !descriptors())
        return;
    // The display position follows the control at once, even while no audio runs; process
    // overwrites it with the modulated position at the end of a block.
    if (index == Vowel)
        m_position.store(this->value(Vowel), std::memory_order_relaxed);
    noteParameterChange();
    // The LfoRate row changes its type with the sync switch.
    if (index == LfoSync)
        if (wzObserver* o = observer())
            o->notify(this, 2, LfoRate, this->value(LfoRate), 0, 0);
}

void TalkBox::tempoChanged(unsigned)
{
    // The sync flag belongs to the audio side; a synced rate is derived anew there.
    noteParameterChange();
}

// Turns one normalized parameter into the values the audio loop uses. It runs from applyAll, and
// some cases call it again for a parameter that depends on them.
void TalkBox::apply(int index)
{
    const float x = value(index);
    const float rate = sampleRate();
    switch (index) {
    case Vowel:
        m_base = x;
        break;
    case Formant:
        // The centre gives 0.67 + 0.33 = 1, the table as it stands; the ends give 0.67 and 1.33.
        // The factor 0.91875 is 44100 / 48000 and makes up for the faster rate the lattice rows
        // see at 48 kHz and its multiples.
        m_stretch = (0.67f + 0.66f * x) * (m_highRate ? 0.91875f : 1.0f);
        break;
    case LfoSync:
        m_sync = x >= 0.5f;
        // The rate value means a note division or a frequency depending on m_sync, so the
        // increment is derived again after the flag is set.
        apply(LfoRate);
        break;
    case LfoRate: {
        m_cyclesPerBeat = kCyclesPerBeat[division(x)];
        float perSample;
        if (m_sync) {
            const wzStreamInfo* s = streamInfo();
            perSample = static_cast<float>(s ? s->beatsPerSample() : 0.0) * m_cyclesPerBeat;
        } else {
            perSample = descriptors()[LfoRate].type->fromNormalized(x) / rate;
        }
        // The increment is per control tick, not per sample, because controlTick advances the
        // phase once in m_period samples.
        m_increment = static_cast<float>(m_period) * perSample;
        // These two waves draw a value when the phase wraps; the doubled increment gives two draws
        // in the time another wave takes for one cycle.
        if (m_wave == SampleHold || m_wave == Random)
            m_increment *= 2.0f;
        break;
    }
    case LfoWave: {
        const int w = descriptors()[LfoWave].type->toIndex(x);
        m_wave = w < Sine ? Sine : w > Random ? Random : w;
        // The increment contains the doubling for the random waves, so a new wave needs a new
        // increment.
        apply(LfoRate);
        break;
    }
    case LfoDepth: {
        const float a = x - 0.5f;
        // A signed square with its zero at the centre: 0.75 gives 4 x 0.25 x 0.25 = 0.25, while 0
        // and 1 give -1 and 1, a whole turn round the vowel cycle.
        m_depth = 4.0f * a * std::fabs(a);
        break;
    }
    case EnvThresh:
        // An exponential scale from about 0.001 at x = 0 to 1 at x = 1, compared with the peak of
        // the summed channels.
        m_threshold = std::exp((x - 1.0f) * 6.9f);
        break;
    case EnvAttack:
        // A higher setting means a slower glide: at 44.1 kHz the coefficient falls from about 0.39
        // at x = 0 to about 0.00006 at x = 1. The release uses the same curve.
        m_attack = 1.0f - std::exp(-(1.0f / rate) * std::exp(10.0f - 9.0f * x));
        break;
    case EnvRelease:
        m_release = 1.0f - std::exp(-(1.0f / rate) * std::exp(10.0f - 9.0f * x));
        break;
    case EnvDepth: {
        const float d = x - 0.5f;
        // Keeps the envelope's resting target off exact zero, so that m_env settles on a small
        // number instead of shrinking into denormals.
        m_envDepth = std::fabs(d) < 1e-8f ? (d < 0.0f ? -1e-8f : 1e-8f) : d;
        break;
    }
    case Mix:
        // Bends the mix towards the wet side: the centre gives 1 - 0.25 = 0.75, and the ends stay
        // 0 and 1.
        m_mixTarget = 2.0f * x - x * x;
        break;
    default:
        break;
    }
}

void TalkBox::applyAll()
{
    // The wave first: the rate's increment depends on it.
    apply(LfoWave);
    for (int i = 0; i < Rows; ++i)
        if (i != LfoWave)
            apply(i);
}

bool TalkBox::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // Without a description only the tail stops; the filters keep their state.
    if (!info || !descriptors())
        return true;
    const float rate = sampleRate();
    float lowered = rate;
    m_interleave = 3;
    // Above 64 kHz the interleave doubles with each halving of the rate, which keeps the rate per
    // lattice row near the table's: 44.1 kHz gives 3 and 14.7 kHz per row, 96 kHz gives 6 and 16
    // kHz.
    while (lowered > 64000.0f) {
        lowered *= 0.5f;
        m_interleave *= 2;
    }
    m_highRate = lowered > 46000.0f;
    // A control tick lasts about 0.73 ms: 32 samples at 44.1 kHz, 35 at 48 kHz. At least one
    // sample is needed, since process counts it down and divides by it.
    m_period = static_cast<int>(rate * 7.3e-4f);
    if (m_period < 1)
        m_period = 1;
    // The share of the remaining distance the coefficients cover per tick, about 0.023 at 44.1
    // kHz. Above 1 they would overshoot their targets, hence the limit.
    m_smoothing = 1000.0f / rate;
    if (m_smoothing > 1.0f)
        m_smoothing = 1.0f;
    m_dither = 9999;
    // Makes the first processed sample run a control tick.
    m_countdown = 1;
    m_peak = m_env = 0.0f;
    markParameterChangesTaken();
    // Needs m_highRate and m_period from above, and has to come before m_base and m_mixTarget are
    // read below.
    applyAll();
    // Begin on the entry of the manual position instead of gliding there: 0.3 gives 12.6, entry
    // 12. A position of 1 gives 42 and wraps to entry 0, because the table is a cycle.
    int k = static_cast<int>(static_cast<float>(Entries) * m_base);
    if (k >= Entries || k < 0)
        k = 0;
    std::memcpy(m_c, kVowels[k], sizeof m_c);
    for (LatticeFilterBank& l : m_lattice)
        l.resize(m_interleave, Order);
    m_mix = m_mixTarget;
    return true;
}

// Maps the phase to the LFO output. Sine is made of two parabolas that meet at 0.5: it is 0.5 at
// phase 0, 1 at 0.25 and 0 at 0.75.
float TalkBox::wave(float f) const
{
    switch (m_wave) {
    case Sine:
        return f < 0.5f ? 1.0f - 8.0f * (f - 0.25f) * (f - 0.25f) : 8.0f * (f - 0.75f) * (f - 0.75f);
    case Tri:
        return f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f;
    case Saw:
        return f;
    case Square:
        return f < 0.5f ? 1.0f : 0.0f;
    case SampleHold:
        return m_random;
    default:
        // Runs in a straight line from the previous random value at phase 0 to the new one at
        // phase 1, since m_slope is the old value minus the new one.
        return m_slope * (1.0f - f) + m_random;
    }
}

// One step of the modulation: envelope, LFO phase, vowel choice, coefficient glide. It changes m_c
// but not the filters, so process calls loadLattices after it.
void TalkBox::controlTick()
{
    // The envelope works by release: a signal above the threshold pulls the offset to about zero,
    // and quiet input lets it drift to m_envDepth. Loud input thus holds the vowel at the manual
    // position plus the LFO.
    if (m_peak > m_threshold) {
        // Peaks below 0.25 attack in proportion to their level; from 0.25 upwards the full attack
        // coefficient applies.
        const float a = 4.0f * m_peak * m_attack;
        m_env += (a < m_attack ? a : m_attack) * (1e-8f - m_env);
    } else {
        m_env += m_release * (m_envDepth - m_env);
    }
    // The peak falls by a tenth per tick, to about half after seven ticks, while process lifts it
    // again on louder samples.
    m_peak *= 0.9f;

    m_phase += m_increment;
    if (m_phase > 1.0f) {
        m_phase -= 1.0f;
        if (m_phase > 1.0f)
            m_phase = std::fmod(m_phase, 1.0f);
        // Drawn once per wrap, whichever wave is active. m_slope needs the old m_random, so it is
        // set before the new value replaces it.
        const float u = x7RandomUnit();
        m_slope = m_random - u;
        m_random = u;
    }
    // The 8 keeps the sum positive, because fmod keeps the sign of its argument: 0.3 - 1 - 0.5 + 8
    // = 6.8 wraps to 0.8 instead of -0.2.
    float position = std::fmod(m_base + m_depth * wave(m_phase) + m_env + 8.0f, 1.0f);
    // Written as a negated range test so that a NaN fails it too and cannot become a table index.
    if (!(position >= 0.0f && position < 1.0f))
        position = 0.0f;
    m_shownPosition = position;

    // A dithered choice between neighbouring entries instead of blending whole sets.
    const float scaled = static_cast<float>(Entries) * position;
    int k = static_cast<int>(scaled);
    m_dither = (13849u + 13709u * m_dither) & 0xffffu;
    // The fraction is the chance of taking the next entry: at 12.25 about one tick in four uses
    // entry 13. The factor maps 0 to 65535 onto 0 up to just below 1, and the glide below averages
    // the choices.
    if (scaled - static_cast<float>(k) > static_cast<float>(m_dither) * (65537.0f / 4294967296.0f))
        ++k;
    // Behind the last entry the cycle goes on with entry 0, so 41.6 switches between entries 41
    // and 0.
    if (k > Entries - 1)
        k = 0;
    const float* e = kVowels[k];
    const float g = m_smoothing;
    m_c[0] += g * (e[0] - m_c[0]);
    for (int j = 0; j < Order; ++j) {
        // Coefficient j is read at place j times the stretch, between two neighbours: with 1.33
        // and j = 10, t = 13.3 takes 0.7 of e[14] and 0.3 of e[15]. Places from 19 upwards take
        // the last coefficient, which keeps e[2 + i] inside the entry.
        const float t = static_cast<float>(j) * m_stretch;
        const int i = static_cast<int>(t);
        const float target =
            i < Order - 1 ? e[1 + i] + (t - static_cast<float>(i)) * (e[2 + i] - e[1 + i]) : e[Order];
        // The table's reflection coefficients lie below 1 in magnitude, and interpolating and
        // gliding with g up to 1 keeps them there. An all-pole lattice needs that to stay stable.
        m_c[1 + j] += g * (target - m_c[1 + j]);
    }
}

void TalkBox::loadLattices()
{
    for (LatticeFilterBank& l : m_lattice)
        for (int j = 0; j < Order; ++j)
            l.setCoefficient(j, m_c[1 + j]);
}

void TalkBox::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || !m_lattice[0].ready())
        return;
    if (takeParameterChanges())
        applyAll();
    const bool moving = m_mix != m_mixTarget;
    if (beginTail(frames, flags, moving) == Tail::Skip) {
        // The free LFO runs on through silence: 512 frames at 32 per tick are 16 increments. A
        // synced phase needs no such step, as it comes from the beat position in the next
        // processed block.
        if (!m_sync)
            m_phase = std::fmod(
                m_increment * static_cast<float>(frames) / static_cast<float>(m_period) + m_phase, 1.0f);
        // The follower starts from rest when sound returns, so an old peak cannot trigger it.
        m_peak = m_env = 0.0f;
        return;
    }

    if (m_sync) {
        if (const wzStreamInfo* s = streamInfo()) {
            // The phase is taken from the song position per block, which also follows jumps.
            // Adding 1 helps positions less than a cycle before the start beat; the test below
            // lifts what is still negative.
            float p = static_cast<float>(
                std::fmod((s->beatPosition() - s->startBeat()) * m_cyclesPerBeat + 1.0, 1.0));
            if (p < 0.0f)
                p += 1.0f;
            // Let the next tick see the cycle end, so that the random waves draw anew.
            if (m_wave != Random && p < m_phase - 0.9f)
                p += 1.0f;
            m_phase = p;
        }
    }

    // One increment serves the whole block, so the mix moves in a straight line. Steps under 1e-6
    // end the glide on the target itself.
    float step = (m_mixTarget - m_mix) * smoothingStep();
    if (std::fabs(step) < 1e-6f) {
        m_mix = m_mixTarget;
        step = 0.0f;
    }

    // The coefficients may have been set anew by setStreamInfo, and the next tick can be many
    // samples away.
    loadLattices();
    const float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    for (int i = 0; i < frames; ++i) {
        // The tiny offset keeps the filter states from decaying into denormals. Copying both
        // channels first also lets inputs and outputs share buffers.
        const float x[2] = {in[0][i] + 1e-8f, in[1][i] + 1e-8f};
        const float level = std::fabs(x[0] + x[1]);
        if (level > m_peak)
            m_peak = level;
        // The countdown carries over from block to block, so the tick spacing does not depend on
        // the block size.
        if (--m_countdown <= 0) {
            m_countdown = m_period;
            controlTick();
            loadLattices();
        }
        m_mix += step;
        for (int c = 0; c < 2; ++c) {
            // m_c[0] is the entry's gain and scales the lattice input; it glides with the other
            // coefficients, so the level changes together with the vowel.
            const float w = m_lattice[c].process(x[c] * m_c[0]);
            out[c][i] = x[c] + m_mix * (w - x[c]);
        }
    }
    if (step != 0.0f && std::fabs(m_mixTarget - m_mix) < 1e-6f)
        m_mix = m_mixTarget;
    // Published once per block; m_shownPosition itself belongs to the audio side.
    m_position.store(m_shownPosition, std::memory_order_relaxed);
}

const void* TalkBox::getChunk(uint32_t id, int& size)
{
    if (id != PositionTag) {
        size = 0;
        return nullptr;
    }
    // The caller gets a pointer to this member, so the value holds until the next call replaces
    // it.
    m_chunkPosition = m_position.load(std::memory_order_relaxed);
    size = 4;
    return &m_chunkPosition;
}
