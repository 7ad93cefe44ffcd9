/*
 * Holds the arithmetic that lets a few sound cards with unusual rates and sample layouts look like
 * ordinary ones. The id decides the card kind, and from it follow the reported rates, the channel
 * counts and the way captured words are decoded. Playback at double rate goes through a 49-tap
 * interpolator that carries filter history from one period to the next; the other functions keep
 * no state between calls.
 */
#include "QFFramework/DisplayPort/AlsaCardHandling.h"

#include <algorithm>

namespace QF {
namespace AlsaCards {

CardKind KindOf(const std::string& id)
{
    if (id == "hw:CARD=QV64,DEV=0")
        return CardKind::PackedInput;
    if (id == "hw:CARD=QV62,DEV=0" || id == "hw:CARD=QV63,DEV=0")
        return CardKind::DoubleRate;
    return CardKind::Generic;
}

std::vector<double> ReportedRates(const std::vector<double>& hardwareRates, bool doubleRate)
{
    // The result follows this ascending order, not that of hardwareRates. A double-rate card with
    // 44100, 88200 and 96000 reports 22050, 44100 and 48000.
    static const double kProbe[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    std::vector<double> out;
    for (double rate : kProbe) {
        if (std::find(hardwareRates.begin(), hardwareRates.end(), rate) == hardwareRates.end())
            continue;
        const double reported = doubleRate ? rate / 2 : rate;
        if (std::find(out.begin(), out.end(), reported) == out.end())
            out.push_back(reported);
    }
    return out;
}

int ReportedMaxInputChannels(int hardwareMax, bool special)
{
    // A special card delivers four logical channels inside two hardware ones, so the hardware's
    // own maximum does not apply.
    return special ? 4 : hardwareMax;
}

double ChooseRate(double requested, const std::vector<double>& reportedRates)
{
    // A positive request is returned without checking it against the list; 0 comes back only when
    // there is neither a request nor a rate of 44100 or more.
    if (requested > 0)
        return requested;
    for (double rate : reportedRates)
        if (rate >= 44100)
            return rate;
    return 0;
}

int ChooseBufferSize(int requested)
{
    return requested > 0 ? requested : 128;
}

uint64_t EvenChannelMask(uint64_t requested)
{
    // Zero must leave here because __builtin_clzll(0) is undefined. Otherwise mask 0b0001 becomes
    // 0b0011, 0b0100 becomes 0b1100, and 0b0010 stays as it is.
    if (!requested)
        return requested;
    const int highest = 63 - __builtin_clzll(requested);
    if (highest % 2 == 0 && highest < 63)
        requested |= uint64_t(1) << (highest + 1);
    return requested;
}

std::string OpenErrorText(const std::string& id, bool input, int error, const std::string& alsaText)
{
    // ALSA reports errors as negated errno values; these two are EBUSY and ENOENT on Linux.
    if (error == -16)
        return "The device \"" + id + "\" is busy (another application is using it).";
    if (error == -2)
        return "The device \"" + id + "\" is not available.";
    return "Could not open " + std::string(input ? "input" : "output") + " device \"" + id +
           "\": " + alsaText + " (" + std::to_string(error) + ")";
}

const std::array<double, DoubleRateInterpolator::kTaps>& DoubleRateInterpolator::Coefficients()
{
    static const std::array<double, kTaps> c = [] {
        const double half[25] = {
            2.3980543718e-05,   0.000284703111126,  -1.6088834216e-05,  -0.0001523765929,   -1.085429435e-06,
            -0.00033115925066,  4.7602123946e-05,   0.001694776630286,  -0.000144129598124, -0.0046949403357,
            0.00030562070889,   0.010334511284699,  -0.000535615227968, -0.019945637923094, 0.000822797042688,
            0.03548844434398,   -0.001140938268242, -0.06053211119535,  0.001452532686628,  0.10381796169832,
            -0.001715471590338, -0.197335837736431, 0.001891299162792,  0.631529258244644,  0.998046875};
        std::array<double, kTaps> all{};
        // The filter is symmetric: half[0] lands in taps 0 and 48, and half[24] is the centre,
        // where both writes hit tap 24.
        for (int i = 0; i < 25; ++i) {
            all[i] = half[i];
            all[48 - i] = half[i];
        }
        return all;
    }();
    return c;
}

// Puts a zero after each input sample and filters the result, so n samples become 2n. The centre
// tap lies 24 places behind the newest one, which delays the output by 24 output samples, or 12
// input samples.
void DoubleRateInterpolator::Process(const float* in, int n, float* out)
{
    const int history = kTaps - 1;
    // The assignment also clears the slots between samples. It stays within the reserved memory as
    // long as n does not exceed the maxFrames given to Prepare().
    mWork.assign(static_cast<size_t>(history + 2 * n), 0.0f); // sized once per period length
    std::copy(mHistory.begin(), mHistory.end(), mWork.begin());
    if (in)
        for (int i = 0; i < n; ++i)
            mWork[history + 2 * i] = in[i];
    const auto& c = Coefficients();
    for (int k = 0; k < 2 * n; ++k) {
        float sum = 0.0f;
        // Samples sit at even positions of mWork, so only taps with the parity of k can meet one.
        // For k = 1 the taps 1, 3 to 47 read positions 2, 4 to 48.
        for (int l = k % 2; l < kTaps; l += 2)
            sum += static_cast<float>(c[l] * static_cast<double>(mWork[k + l]));
        out[k] = sum;
    }
    // The saved tail starts at position 2n, an even number, so samples stay on even positions in
    // the next call.
    std::copy(mWork.end() - history, mWork.end(), mHistory.begin());
}

float Int32ToFloat(int32_t value)
{
    return static_cast<float>(value * (1.0 / 2147483648.0));
}

bool UnpackDoubleRateInput(const int32_t* words, int frames, int channels, float* const* out)
{
    int position[4] = {-1, -1, -1, -1};
    for (int p = 0; p < 4; ++p) {
        const int tag = words[p] & 3;
        // The first word with a tag wins. The order found here is applied to the whole block, so
        // words must hold at least one full group of four. With tags 2, 3, 0, 1, channel 0 is read
        // from words 2, 6, 10 and so on.
        if (position[tag] < 0)
            position[tag] = p;
    }
    bool complete = true;
    for (int ch = 0; ch < channels && ch < 4; ++ch) {
        if (position[ch] < 0) {
            complete = false;
            std::fill(out[ch], out[ch] + frames, 0.0f);
            continue;
        }
        // Clearing the low byte removes the tag and leaves a 24-bit sample in the upper bits.
        for (int f = 0; f < frames; ++f)
            out[ch][f] = Int32ToFloat(
                static_cast<int32_t>(static_cast<uint32_t>(words[4 * f + position[ch]]) & ~0xFFu));
    }
    return complete;
}

// Two words carry two 20-bit samples and one 24-bit sample, each aligned to the top of its result.
// For w0 = 0x123456AB and w1 = 0xCDE12345 the results are 0xABCDE000, 0x12345000 and 0x12345600,
// the last one delivered twice.
void UnpackPackedFrame(uint32_t w0, uint32_t w1, int32_t out[4])
{
    out[0] = static_cast<int32_t>(((w1 >> 8) & 0x00FFF000u) | (w0 << 24));
    out[1] = static_cast<int32_t>(w1 << 12);
    out[2] = static_cast<int32_t>(w0 & 0xFFFFFF00u);
    out[3] = out[2];
}

void UnpackPackedInput(const int32_t* interleaved, int frames, int channels, float* const* out)
{
    for (int f = 0; f < frames; ++f) {
        int32_t values[4];
        UnpackPackedFrame(static_cast<uint32_t>(interleaved[2 * f]),
                          static_cast<uint32_t>(interleaved[2 * f + 1]), values);
        for (int ch = 0; ch < channels && ch < 4; ++ch)
            out[ch][f] = Int32ToFloat(values[ch]);
    }
}

} // namespace AlsaCards
} // namespace QF
