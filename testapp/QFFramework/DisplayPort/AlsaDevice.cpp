/*
 * Opens ALSA streams, converts between per-channel float buffers and the hardware's sample layout,
 * and runs the audio thread that ties capture, callback and playback together. Opening the thread
 * object sets up a device per direction, sizes the buffers and starts the loop. Each cycle waits
 * for input if there is any, reads a period, lets the callback fill the output and writes it.
 * Callers work in logical rates, channels and frames; the device translates these for cards that
 * run at twice the rate or pack their channels. Closing stops and joins the thread before the
 * handles are released.
 */
#include "QFFramework/DisplayPort/AlsaDevice.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace QF {
namespace Port {

namespace {

constexpr int kPeriods = 4;

// The first of these that the hardware takes is used.
const snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_S16_LE};

// Copies through memcpy because p is a plain byte pointer, so neither alignment nor aliasing has
// to be assumed. The default case is the 16-bit format, the only other entry in kFormats.
float SampleToFloat(snd_pcm_format_t format, const char* p)
{
    switch (format) {
    case SND_PCM_FORMAT_FLOAT_LE: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case SND_PCM_FORMAT_S32_LE: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return AlsaCards::Int32ToFloat(v);
    }
    default: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v * (1.0 / 32768.0));
    }
    }
}

void FloatToSample(snd_pcm_format_t format, float v, char* p)
{
    // Only the integer formats use the clipped value; float output is passed on unchanged.
    const double clipped = std::max(-1.0, std::min(1.0, static_cast<double>(v)));
    switch (format) {
    case SND_PCM_FORMAT_FLOAT_LE:
        std::memcpy(p, &v, 4);
        break;
    case SND_PCM_FORMAT_S32_LE: {
        // 1.0 scales to 2147483648, one more than int32_t can hold, hence the upper bound. The
        // lower end, -2147483648, fits. The 16-bit case does the same with 32767.
        const int32_t s = static_cast<int32_t>(std::min(2147483647.0, clipped * 2147483648.0));
        std::memcpy(p, &s, 4);
        break;
    }
    default: {
        const int16_t s = static_cast<int16_t>(std::min(32767.0, clipped * 32768.0));
        std::memcpy(p, &s, 2);
        break;
    }
    }
}

} // namespace

// The card kind comes from deviceId even when pcmName names another PCM to open, so a different
// stream can be driven with that card's rules. A failed open does not throw: it leaves mHandle
// null and the reason in mError.
ALSADevice::ALSADevice(const std::string& deviceId, bool forInput, const std::string& pcmName)
    : mId(deviceId), mInput(forInput), mKind(AlsaCards::KindOf(deviceId))
{
    const std::string& name = pcmName.empty() ? deviceId : pcmName;
    const int error =
        snd_pcm_open(&mHandle, name.c_str(), forInput ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, 0);
    // The last argument of the open call, 0, selects blocking mode, so later reads and writes may
    // wait inside ALSA.
    if (error < 0) {
        mHandle = nullptr;
        mError = AlsaCards::OpenErrorText(deviceId, forInput, error, snd_strerror(error));
    }
}

ALSADevice::~ALSADevice()
{
    Close();
}

void ALSADevice::Close()
{
    if (mHandle) {
        snd_pcm_close(mHandle);
        mHandle = nullptr;
    }
}

// Returns false so that a caller can report and leave in one statement. The handle is gone
// afterwards, so another attempt needs a new ALSADevice.
bool ALSADevice::Fail(const std::string& text)
{
    mError = text;
    Close();
    return false;
}

// Takes logical values and negotiates hardware ones. On a double-rate card, 48000 Hz with 128
// frames is requested as 96000 Hz with 256 frames. Call it before any read or write, because it
// also sizes the buffers they use.
bool ALSADevice::SetParameters(unsigned int sampleRate, int numChannels, int periodFrames)
{
    if (!mHandle)
        return false;
    const bool special = mKind != AlsaCards::CardKind::Generic;
    const bool doubleRate = mKind == AlsaCards::CardKind::DoubleRate;
    const bool specialCapture = mInput && special;

    // mNumChannels stays the caller's count, while mHardwareChannels is what passes through the
    // PCM: four capture channels on a special card become two.
    mNumChannels = numChannels;
    // A special card's capture stream carries up to four logical channels in
    // two hardware channels.
    mHardwareChannels = specialCapture && numChannels > 1 ? 2 : numChannels;

    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    // Starts from every configuration the PCM offers. Each set call below narrows that space, and
    // snd_pcm_hw_params() finally commits one choice to the device.
    if (snd_pcm_hw_params_any(mHandle, hw) < 0)
        return Fail("Broken configuration for this PCM: no configurations available");

    if (snd_pcm_hw_params_set_access(mHandle, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0)
        mInterleaved = true;
    else if (snd_pcm_hw_params_set_access(mHandle, hw, SND_PCM_ACCESS_RW_NONINTERLEAVED) >= 0)
        mInterleaved = false;
    else
        return Fail("device doesn't support a compatible PCM format");

    mFormat = SND_PCM_FORMAT_UNKNOWN;
    for (snd_pcm_format_t format : kFormats) {
        // The special cards' read paths unpack 32-bit words themselves.
        if (specialCapture && format != SND_PCM_FORMAT_S32_LE)
            continue;
        if (snd_pcm_hw_params_set_format(mHandle, hw, format) >= 0) {
            mFormat = format;
            break;
        }
    }
    if (mFormat == SND_PCM_FORMAT_UNKNOWN)
        return Fail("device doesn't support a compatible PCM format");

    unsigned int rate = doubleRate ? 2 * sampleRate : sampleRate;
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(doubleRate ? 2 * periodFrames : periodFrames);
    int dir = 0;
    unsigned int periods = kPeriods;
    if (snd_pcm_hw_params_set_channels(mHandle, hw, static_cast<unsigned int>(mHardwareChannels)) < 0 ||
        snd_pcm_hw_params_set_rate_near(mHandle, hw, &rate, nullptr) < 0 ||
        snd_pcm_hw_params_set_periods_near(mHandle, hw, &periods, &dir) < 0 ||
        snd_pcm_hw_params_set_period_size_near(mHandle, hw, &period, &dir) < 0 ||
        snd_pcm_hw_params(mHandle, hw) < 0)
        return Fail("Broken configuration for this PCM: no configurations available");

    // The "near" calls may settle on other values than those requested, so the sizes below are
    // based on what was really chosen.
    snd_pcm_hw_params_get_period_size(hw, &period, &dir);
    snd_pcm_hw_params_get_periods(hw, &periods, &dir);
    mHardwareRate = rate;
    mHardwarePeriod = period;
    const snd_pcm_uframes_t logicalPeriod = doubleRate ? period / 2 : period;
    // Counted in logical frames, with all periods but one taken as queued. Four hardware periods
    // of 256 on a double-rate card give 3 * 128 = 384.
    mLatency = static_cast<int>((periods - 1) * logicalPeriod);

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    // The stop threshold at the boundary keeps the stream running through an underrun, and the
    // silence settings fill the unplayed part of the ring meanwhile. Playback starts once one
    // period is queued. Since avail_min is the whole ring, it is the period event that wakes
    // poll() every period.
    snd_pcm_uframes_t boundary = 0;
    if (snd_pcm_sw_params_current(mHandle, sw) < 0 || snd_pcm_sw_params_get_boundary(sw, &boundary) < 0 ||
        snd_pcm_sw_params_set_avail_min(mHandle, sw, periods * period) < 0 ||
        snd_pcm_sw_params_set_period_event(mHandle, sw, 1) < 0 ||
        snd_pcm_sw_params_set_silence_threshold(mHandle, sw, 0) < 0 ||
        snd_pcm_sw_params_set_silence_size(mHandle, sw, boundary) < 0 ||
        snd_pcm_sw_params_set_start_threshold(mHandle, sw, period) < 0 ||
        snd_pcm_sw_params_set_stop_threshold(mHandle, sw, boundary) < 0 || snd_pcm_sw_params(mHandle, sw) < 0)
        return Fail("Broken configuration for this PCM: no configurations available");

    // The audio thread polls the stream's descriptors and its wake-up one.
    mNumPollDescriptors = snd_pcm_poll_descriptors_count(mHandle) + 1;

    // Everything the audio thread touches is sized here, so it never allocates.
    const size_t bytes =
        static_cast<size_t>(snd_pcm_format_physical_width(mFormat) / 8) * mHardwareChannels * period;
    mScratch.assign(bytes, 0);
    mChannelPointers.assign(static_cast<size_t>(mHardwareChannels), nullptr);
    // Without interleaving, each channel gets its own stretch of mScratch. Two 32-bit channels
    // with a period of 256 need 2048 bytes, and channel 1 starts at byte 1024.
    if (!mInterleaved)
        for (int ch = 0; ch < mHardwareChannels; ++ch)
            mChannelPointers[ch] = mScratch.data() + bytes / mHardwareChannels * ch;
    // Emptied first because a repeated call may find a different layout or channel count.
    mWork.clear();
    mInterpolators.clear();
    if (doubleRate) {
        // Each channel holds one hardware period, which is the 2n output of an interpolator fed
        // with half a period.
        mWork.assign(static_cast<size_t>(mHardwareChannels), std::vector<float>(period, 0.0f));
        mInterpolators.resize(static_cast<size_t>(mHardwareChannels));
        for (auto& interpolator : mInterpolators)
            interpolator.Prepare(static_cast<int>(logicalPeriod));
    }
    return true;
}

// Channels the caller does not supply are written as silence. The out pointer matters only for
// interleaved streams; otherwise the samples go to the areas in mChannelPointers.
void ALSADevice::ToHardware(const float* const* data, int numChannels, int frames, void* out) const
{
    const int width = snd_pcm_format_physical_width(mFormat) / 8;
    for (int ch = 0; ch < mHardwareChannels; ++ch) {
        const float* src = ch < numChannels ? data[ch] : nullptr;
        char* dst =
            mInterleaved ? static_cast<char*>(out) + ch * width : static_cast<char*>(mChannelPointers[ch]);
        const int step = mInterleaved ? width * mHardwareChannels : width;
        for (int f = 0; f < frames; ++f, dst += step)
            FloatToSample(mFormat, src ? src[f] : 0.0f, dst);
    }
}

// The reverse of ToHardware(): null destinations are skipped, and channels the hardware lacks are
// filled with zeros. As there, the in pointer is used only for interleaved streams.
void ALSADevice::FromHardware(const void* in, int frames, float* const* data, int numChannels) const
{
    const int width = snd_pcm_format_physical_width(mFormat) / 8;
    for (int ch = 0; ch < numChannels; ++ch) {
        if (!data[ch])
            continue;
        if (ch >= mHardwareChannels) {
            std::fill(data[ch], data[ch] + frames, 0.0f);
            continue;
        }
        const char* src = mInterleaved ? static_cast<const char*>(in) + ch * width
                                       : static_cast<const char*>(mChannelPointers[ch]);
        const int step = mInterleaved ? width * mHardwareChannels : width;
        for (int f = 0; f < frames; ++f, src += step)
            data[ch][f] = SampleToFloat(mFormat, src);
    }
}

// Takes at most one period of logical frames. True also covers a stream error that
// snd_pcm_recover() could repair; the period in hand is then dropped, not written again.
bool ALSADevice::WritePeriod(const float* const* data, int numChannels, int frames)
{
    if (!mHandle)
        return false;
    const snd_pcm_uframes_t periodFrames = mHardwarePeriod;
    snd_pcm_sframes_t avail = snd_pcm_avail(mHandle);
    if (avail < 0)
        snd_pcm_recover(mHandle, static_cast<int>(avail), 0);
    else if (avail > static_cast<snd_pcm_sframes_t>(3.5 * periodFrames))
        // Far behind: skip ahead instead of playing stale silence.
        snd_pcm_forward(mHandle, static_cast<snd_pcm_uframes_t>(avail) - periodFrames);

    snd_pcm_sframes_t written;
    if (mKind == AlsaCards::CardKind::DoubleRate) {
        // This path builds interleaved frames itself and cannot serve separate channel areas.
        if (!mInterleaved) {
            QF_ASSERT_LINE(1288);
            return false;
        }
        const int doubled = 2 * frames;
        // mWork and mScratch hold one hardware period, so this test has to come before the
        // interpolators write.
        if (static_cast<snd_pcm_uframes_t>(doubled) > periodFrames)
            return false;
        // Runs for missing channels as well, with null input, so that each filter's history moves
        // on and its tail fades out.
        for (int ch = 0; ch < mHardwareChannels; ++ch)
            mInterpolators[ch].Process(ch < numChannels ? data[ch] : nullptr, frames, mWork[ch].data());
        const int width = snd_pcm_format_physical_width(mFormat) / 8;
        char* dst = mScratch.data();
        // With frames outside and channels inside, dst advances by one sample at a time and the
        // result comes out interleaved.
        for (int f = 0; f < doubled; ++f)
            for (int ch = 0; ch < mHardwareChannels; ++ch, dst += width)
                FloatToSample(mFormat, mWork[ch][f], dst);
        written = snd_pcm_writei(mHandle, mScratch.data(), static_cast<snd_pcm_uframes_t>(doubled));
    } else {
        if (static_cast<snd_pcm_uframes_t>(frames) > periodFrames)
            return false;
        // For separate channels this fills mScratch through mChannelPointers, which
        // snd_pcm_writen() then reads.
        ToHardware(data, numChannels, frames, mScratch.data());
        written =
            mInterleaved
                ? snd_pcm_writei(mHandle, mScratch.data(), static_cast<snd_pcm_uframes_t>(frames))
                : snd_pcm_writen(mHandle, mChannelPointers.data(), static_cast<snd_pcm_uframes_t>(frames));
    }
    if (written < 0)
        return snd_pcm_recover(mHandle, static_cast<int>(written), 0) >= 0;
    return true;
}

// Leaves raw hardware samples in mScratch for the caller to decode. The caller must already have
// checked that frames fits in a hardware period.
snd_pcm_sframes_t ALSADevice::ReadFrames(int frames)
{
    return mInterleaved
               ? snd_pcm_readi(mHandle, mScratch.data(), static_cast<snd_pcm_uframes_t>(frames))
               : snd_pcm_readn(mHandle, mChannelPointers.data(), static_cast<snd_pcm_uframes_t>(frames));
}

// Reads one period and decodes it by card kind. A repaired stream error also returns true, and
// data is then left as it was.
bool ALSADevice::ReadPeriod(float* const* data, int numChannels, int frames)
{
    if (!mHandle)
        return false;
    snd_pcm_sframes_t got;
    switch (mKind) {
    case AlsaCards::CardKind::DoubleRate: {
        const int doubled = 2 * frames;
        if (!mInterleaved) {
            QF_ASSERT_LINE(1288);
            return false;
        }
        // A logical frame takes four words, that is two hardware frames of two channels. 128
        // logical frames are read as 256 hardware frames, giving 512 words or 128 groups.
        if (doubled < 4 || doubled % 2 != 0 || static_cast<snd_pcm_uframes_t>(doubled) > mHardwarePeriod ||
            mHardwareChannels != 2) {
            QF_ASSERT_LINE(1288);
            return false;
        }
        got = snd_pcm_readi(mHandle, mScratch.data(), static_cast<snd_pcm_uframes_t>(doubled));
        if (got < 0)
            return snd_pcm_recover(mHandle, static_cast<int>(got), 0) >= 0;
        // The return value is not used: a channel whose tag is missing plays as silence and does
        // not fail the read.
        AlsaCards::UnpackDoubleRateInput(reinterpret_cast<const int32_t*>(mScratch.data()), frames,
                                         std::min(numChannels, mNumChannels), data);
        return true;
    }
    case AlsaCards::CardKind::PackedInput: {
        if (static_cast<snd_pcm_uframes_t>(frames) > mHardwarePeriod)
            return false;
        got = ReadFrames(frames);
        if (got < 0)
            return snd_pcm_recover(mHandle, static_cast<int>(got), 0) >= 0;
        const int channels = std::min({numChannels, mNumChannels, 4});
        const auto* words = reinterpret_cast<const uint32_t*>(mScratch.data());
        // A frame's second word is the next slot of an interleaved frame, or the same index in the
        // second channel's area.
        const uint32_t* second =
            mInterleaved ? words + 1
                         : static_cast<const uint32_t*>(mChannelPointers[mHardwareChannels > 1 ? 1 : 0]);
        // With two interleaved channels, frame f takes words 2f and 2f + 1; with separate areas
        // both indexes are simply f.
        const int step = mInterleaved ? mHardwareChannels : 1;
        for (int f = 0; f < frames; ++f) {
            int32_t values[4];
            AlsaCards::UnpackPackedFrame(words[f * step], second[f * step], values);
            for (int ch = 0; ch < channels; ++ch)
                data[ch][f] = AlsaCards::Int32ToFloat(values[ch]);
        }
        return true;
    }
    case AlsaCards::CardKind::Generic:
        break;
    }
    // Generic cards continue here after the switch. The check protects mScratch, which holds one
    // hardware period.
    if (static_cast<snd_pcm_uframes_t>(frames) > mHardwarePeriod)
        return false;
    got = ReadFrames(frames);
    if (got < 0)
        return snd_pcm_recover(mHandle, static_cast<int>(got), 0) >= 0;
    FromHardware(mScratch.data(), frames, data, numChannels);
    return true;
}

// ---------------------------------------------------------------------------

AlsaDeviceProperties ProbeAlsaDevice(const std::string& deviceId)
{
    // Tries playback and capture in turn. One direction that opens and offers a configuration is
    // enough for ok; a direction that cannot be opened is skipped and keeps its default values.
    AlsaDeviceProperties out;
    static const unsigned int kProbe[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    std::vector<double> hardwareRates;
    bool doubleRate = AlsaCards::KindOf(deviceId) == AlsaCards::CardKind::DoubleRate;
    for (bool input : {false, true}) {
        snd_pcm_t* pcm = nullptr;
        // Non-blocking, so that a device in use elsewhere fails at once and does not hold up the
        // scan.
        if (snd_pcm_open(&pcm, deviceId.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         SND_PCM_NONBLOCK) < 0)
            continue;
        // The card is known by the PCM's own name too.
        if (const char* name = snd_pcm_name(pcm))
            doubleRate = doubleRate || AlsaCards::KindOf(name) == AlsaCards::CardKind::DoubleRate;
        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        if (snd_pcm_hw_params_any(pcm, hw) >= 0) {
            out.ok = true;
            unsigned int maxChannels = 0;
            snd_pcm_hw_params_get_channels_max(hw, &maxChannels);
            const int channels = static_cast<int>(std::min(maxChannels, 32u));
            if (input)
                out.maxInputChannels =
                    AlsaCards::ReportedMaxInputChannels(channels, AlsaCards::IsSpecial(deviceId));
            else
                out.maxOutputChannels = channels;
            // Collects the rates of both directions into one list, so a rate counts when either of
            // them supports it.
            for (unsigned int rate : kProbe)
                if (snd_pcm_hw_params_test_rate(pcm, hw, rate, 0) >= 0 &&
                    std::find(hardwareRates.begin(), hardwareRates.end(), double(rate)) ==
                        hardwareRates.end())
                    hardwareRates.push_back(rate);
        }
        snd_pcm_close(pcm);
    }
    out.rates = AlsaCards::ReportedRates(hardwareRates, doubleRate);
    return out;
}

ALSAThread::ALSAThread(const std::string& inputId, const std::string& outputId)
    : mInputId(inputId), mOutputId(outputId)
{
}

// Spins until the audio thread is outside the callback. Once this returns, the previous callback
// is no longer running and will not be called again, so its owner may destroy it. Calling this
// from within the callback would spin forever.
void ALSAThread::SetCallback(AlsaAudioCallback* callback)
{
    while (mCallbackLock.test_and_set(std::memory_order_acquire)) {
    }
    mCallback = callback;
    mCallbackLock.clear(std::memory_order_release);
}

// Succeeds when at least one direction opens, so a failed input can leave a working output.
// GetError() keeps the first failure, with output tried before input. Any earlier session is
// closed first.
bool ALSAThread::Open(uint64_t inputChannels, uint64_t outputChannels, double sampleRate, int bufferSize,
                      const std::vector<double>& reportedRates)
{
    Close();
    mError.clear();
    mSampleRate = AlsaCards::ChooseRate(sampleRate, reportedRates);
    mBufferSize = AlsaCards::ChooseBufferSize(bufferSize);
    mInputMask = AlsaCards::IsSpecial(mInputId) ? AlsaCards::EvenChannelMask(inputChannels) : inputChannels;
    mOutputMask =
        AlsaCards::IsSpecial(mOutputId) ? AlsaCards::EvenChannelMask(outputChannels) : outputChannels;
    // Counts up to the highest requested channel, including gaps: 0b0100 gives 3. On a special
    // card EvenChannelMask() has already made that 0b1100, which gives 4, so such cards always get
    // an even count.
    auto count = [](uint64_t mask) { return mask ? 64 - __builtin_clzll(mask) : 0; };

    if (!mOutputId.empty() && mOutputMask) {
        mOutput = std::make_unique<ALSADevice>(mOutputId, false);
        if (!mOutput->IsOpen() || !mOutput->SetParameters(static_cast<unsigned int>(mSampleRate),
                                                          count(mOutputMask), mBufferSize)) {
            mError = mOutput->GetError();
            mOutput.reset();
        }
    }
    if (!mInputId.empty() && mInputMask) {
        mInput = std::make_unique<ALSADevice>(mInputId, true);
        if (!mInput->IsOpen() ||
            !mInput->SetParameters(static_cast<unsigned int>(mSampleRate), count(mInputMask), mBufferSize)) {
            if (mError.empty())
                mError = mInput->GetError();
            mInput.reset();
        }
    }
    if (!mInput && !mOutput) {
        if (mError.empty())
            mError = "no channels";
        return false;
    }
    // Linked streams start and stop together. The result is not checked, so cards that cannot be
    // linked carry on as separate streams.
    if (mInput && mOutput)
        snd_pcm_link(mOutput->Handle(), mInput->Handle());
    if (mOutput)
        snd_pcm_prepare(mOutput->Handle());
    if (mInput)
        snd_pcm_prepare(mInput->Handle());

    const int frames = mBufferSize;
    mInputBuffers.assign(mInput ? static_cast<size_t>(mInput->GetNumChannels()) : 0u,
                         std::vector<float>(static_cast<size_t>(frames), 0.0f));
    mOutputBuffers.assign(mOutput ? static_cast<size_t>(mOutput->GetNumChannels()) : 0u,
                          std::vector<float>(static_cast<size_t>(frames), 0.0f));
    mInputPointers.clear();
    mOutputPointers.clear();
    // The pointers are collected once the buffers have their final size; resizing a buffer later
    // would leave them dangling.
    for (auto& b : mInputBuffers)
        mInputPointers.push_back(b.data());
    for (auto& b : mOutputBuffers)
        mOutputPointers.push_back(b.data());
    // The input's descriptor count already includes the slot for the wake-up descriptor.
    mPollFds.assign(mInput ? static_cast<size_t>(mInput->GetNumPollDescriptors()) : 1u, pollfd{});

    mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread reads these flags as soon as it starts, so they are reset before it is created.
    mExit = false;
    mEnded = false;
    mInsideStream = false;
    mCycles = 0;
    mThread = std::thread([this] { Run(); });
    ApplyThreadPriority(mThread.native_handle(), kAudioThreadPriority);
    return true;
}

// Returns true once the capture stream has something to read. A wake-up, a poll failure or a
// stream error gives false, and Run() then looks at mExit again.
bool ALSAThread::WaitForInput()
{
    const int streamFds = mInput->GetNumPollDescriptors() - 1;
    snd_pcm_poll_descriptors(mInput->Handle(), mPollFds.data(), static_cast<unsigned int>(streamFds));
    // The wake-up descriptor sits behind the stream's own, so ALSA can be handed the front of the
    // array alone.
    mPollFds[streamFds] = pollfd{mWakeFd, POLLIN, 0};
    for (;;) {
        const int ready = poll(mPollFds.data(), static_cast<nfds_t>(streamFds + 1), -1);
        // A signal interrupting the wait is no reason to give up the cycle.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (mPollFds[streamFds].revents & POLLIN))
            return false;
        unsigned short events = 0;
        // The raw revents need not match the stream's real direction, as ALSA plugins may use
        // other descriptors; this call translates them.
        snd_pcm_poll_descriptors_revents(mInput->Handle(), mPollFds.data(),
                                         static_cast<unsigned int>(streamFds), &events);
        if (events & (POLLERR | POLLNVAL))
            return false;
        if (events & (POLLIN | POLLOUT))
            return true;
    }
}

// Maps levels 0 to 10 onto the round-robin range, with 0 meaning normal scheduling. Multiplying
// before dividing keeps precision: with a range of 1 to 99, level 9 gives 1 + 882 / 10 = 89 and
// level 10 gives 99.
ThreadScheduling SchedulingForPriority(int level, int rrMin, int rrMax)
{
    level = std::max(0, std::min(10, level));
    if (level == 0)
        return {SCHED_OTHER, 0};
    return {SCHED_RR, rrMin + (rrMax - rrMin) * level / 10};
}

namespace {

std::mutex gPrioritySetterLock;
ThreadPrioritySetter gPrioritySetter;

void SystemThreadPriority(pthread_t thread, int level)
{
    const char* realtime = std::getenv("QM25_REALTIME");
    // Only the exact text "0" switches the priority change off; an unset variable leaves it on.
    if (realtime && std::strcmp(realtime, "0") == 0) {
        static std::once_flag warned;
        std::call_once(warned, [] {
            std::fprintf(stderr, "QM25_REALTIME=0: the audio thread's priority is not raised\n");
        });
        return;
    }
    const ThreadScheduling s =
        SchedulingForPriority(level, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
    sched_param param{};
    param.sched_priority = s.priority;
    // pthread functions return the error number and do not set errno, so the result itself goes to
    // strerror(). A refusal is reported once per process, and the thread keeps running with its
    // old scheduling.
    const int error = pthread_setschedparam(thread, s.policy, &param);
    if (error != 0) {
        static std::once_flag reported;
        std::call_once(reported, [error] {
            std::fprintf(stderr, "Could not set the audio thread's priority: %s\n", std::strerror(error));
        });
    }
}

} // namespace

// An empty setter brings back the system behaviour.
void SetThreadPrioritySetter(ThreadPrioritySetter setter)
{
    std::lock_guard<std::mutex> lock(gPrioritySetterLock);
    gPrioritySetter = std::move(setter);
}

void ApplyThreadPriority(pthread_t thread, int level)
{
    ThreadPrioritySetter setter;
    {
        std::lock_guard<std::mutex> lock(gPrioritySetterLock);
        // Copied under the lock but called after its release, so a slow setter blocks nobody and
        // may itself call SetThreadPrioritySetter().
        setter = gPrioritySetter;
    }
    if (setter)
        setter(thread, level);
    else
        SystemThreadPriority(thread, level);
}

// The audio thread's body. With an input, the capture stream sets the pace; with output alone, the
// blocking write does. What is read in a cycle reaches the callback, and the output, in that same
// cycle.
void ALSAThread::Run()
{
    const int frames = mBufferSize;
    const int outputs = static_cast<int>(mOutputPointers.size());
    auto silence = [this, frames] {
        for (auto* p : mOutputPointers)
            std::fill(p, p + frames, 0.0f);
    };
    auto write = [this, frames, outputs] {
        // Set around the blocking calls so that Close() can tell whether the thread may be stuck
        // in one.
        mInsideStream = true;
        mOutput->WritePeriod(mOutputPointers.data(), outputs, frames);
        mInsideStream = false;
    };
    // The loop polls before it reads, and a capture stream that has not been started would never
    // report data.
    if (mInput)
        snd_pcm_start(mInput->Handle());
    // Queues one silent period so that playback has something to play before the first callback.
    if (mOutput) {
        silence();
        write();
    }
    while (!mExit.load()) {
        if (mInput) {
            // Going back to the loop condition is what lets a wake-up from Close() end the thread.
            if (!WaitForInput())
                continue;
            mInsideStream = true;
            const bool read =
                mInput->ReadPeriod(mInputPointers.data(), static_cast<int>(mInputPointers.size()), frames);
            mInsideStream = false;
            if (!read)
                continue;
        }
        // The control thread holds this lock only to swap the pointer; when it
        // does, this period plays silence rather than waiting for it.
        if (!mCallbackLock.test_and_set(std::memory_order_acquire)) {
            // Lets Close() see whether the loop has advanced since the shutdown began.
            ++mCycles;
            if (mCallback)
                mCallback->AudioCallback(mInputPointers.data(), static_cast<int>(mInputPointers.size()),
                                         mOutputPointers.data(), outputs, frames);
            else
                silence();
            mCallbackLock.clear(std::memory_order_release);
        } else {
            silence();
        }
        // Checks again so that a shutdown requested during the callback does not lead into another
        // blocking write.
        if (mOutput && !mExit.load())
            write();
    }
    // Must stay the last step, as Close() takes it to mean that the streams are no longer in use.
    mEnded = true;
}

// Calling it twice, or before Open(), does nothing the second time. It must not be called from the
// audio thread, which would then join itself.
void ALSAThread::Close()
{
    if (mThread.joinable()) {
        const uint64_t cyclesAtClose = mCycles.load();
        // Set before the wake-up is sent, so the woken thread finds it already true.
        mExit = true;
        const uint64_t one = 1;
        if (write(mWakeFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
            // The counter cannot overflow at 1; nothing else to do.
        }
        // Gives the thread up to 400 ms to finish its current cycle by itself.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        while (!mEnded.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A thread stuck in a blocking read or write is released by dropping
        // its streams; the handles are closed only after it has ended, never
        // while it may still be inside them.
        if (!mEnded.load() && mInsideStream.load() && mCycles.load() == cyclesAtClose) {
            // Reached only if the thread has not ended, is inside a stream call and has begun no
            // new cycle. In other cases the join below simply waits for the loop to notice mExit.
            if (mOutput)
                snd_pcm_drop(mOutput->Handle());
            if (mInput)
                snd_pcm_drop(mInput->Handle());
        }
        mThread.join();
        uint64_t value = 0;
        if (read(mWakeFd, &value, sizeof value) < 0) {
            // Already drained by the thread's poll: nothing left to read.
        }
    }
    if (mWakeFd >= 0) {
        ::close(mWakeFd);
        mWakeFd = -1;
    }
    // Destroying the devices closes their PCM handles, which is why this comes after the join.
    mInput.reset();
    mOutput.reset();
}

} // namespace Port
} // namespace QF
