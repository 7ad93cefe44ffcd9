#pragma once

// The player's three sound cards that the ALSA device layer treats apart from
// JUCE's generic behaviour, as plain functions: the port build's JUCE overlay
// calls them, and they are tested without a sound card.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace QF {
namespace AlsaCards {

enum class CardKind
{
    Generic,
    PackedInput, // "hw:CARD=QV64,DEV=0"
    DoubleRate   // "hw:CARD=QV62,DEV=0", "hw:CARD=QV63,DEV=0"
};

CardKind KindOf(const std::string& deviceId); // exact ids only
inline bool IsSpecial(const std::string& deviceId)
{
    return KindOf(deviceId) != CardKind::Generic;
}

// Probe order of sample rates; a double-rate card reports each supported
// rate halved, duplicates dropped.
std::vector<double> ReportedRates(const std::vector<double>& hardwareRates, bool doubleRate);
int ReportedMaxInputChannels(int hardwareMax, bool special);
// 0 or less: the first reported rate of at least 44100.
double ChooseRate(double requested, const std::vector<double>& reportedRates);
// 0 or less: 128 frames (also the default buffer size).
int ChooseBufferSize(int requested);
// When the highest requested channel index is even, the next one is added.
uint64_t EvenChannelMask(uint64_t requested);
// The device's error text for a failed snd_pcm_open.
std::string OpenErrorText(const std::string& deviceId, bool input, int error, const std::string& alsaText);

// Interpolating filter of the double-rate cards: n samples in, 2n out.
class DoubleRateInterpolator
{
public:
    static constexpr int kTaps = 49;
    static const std::array<double, kTaps>& Coefficients();
    // Called at stream set-up, so that the audio thread never allocates.
    void Prepare(int maxFrames)
    {
        mWork.reserve(static_cast<size_t>(kTaps - 1 + 2 * maxFrames));
        mHistory.fill(0.0f);
    }
    // in may be null (a missing channel: zeros); out receives 2n samples.
    void Process(const float* in, int n, float* out);

private:
    std::array<float, kTaps - 1> mHistory{};
    std::vector<float> mWork;
};

// Double-rate capture: 4n words carry one sample of up to four logical
// channels per group of four; a channel is found by its tag in the low two
// bits of the first group. Returns false when a requested tag is missing
// (those channels are delivered silent).
bool UnpackDoubleRateInput(const int32_t* words, int frames, int channels, float* const* out);
// Packed-input card: two words per frame into up to four channels.
void UnpackPackedFrame(uint32_t w0, uint32_t w1, int32_t out[4]);
void UnpackPackedInput(const int32_t* interleaved, int frames, int channels, float* const* out);

float Int32ToFloat(int32_t value);

} // namespace AlsaCards
} // namespace QF
