/*
 * Simulates sound cards for the QF device layer. InstallFromSysRoot reads the card list,
 * ParseCards turns it into Card records, and the factory it registers wraps them in a BoardType,
 * which makes a BoardDevice when asked for a card by name. A started BoardDevice has a worker
 * thread that calls the audio callback with blocks of samples, measures the peaks of what comes
 * back and logs changes. Open has to succeed before Start does anything, and Stop joins the worker
 * before it touches state that the worker uses.
 */
#include "QFFramework/MidiAndAudio/Audio/Board/BoardSoundCard.h"

#include "core/sysroot/SysRoot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace qm25::boardaudio {

namespace {

using QF::String;
using QF::StringArrayT;

const double kRates[] = {44100.0, 48000.0, 96000.0};
// Longer periods than the board's card has: a desktop's threads wake later
// than the player's real-time ones, and a period of 3 ms would often be late.
const int kBufferSizes[] = {1024};
constexpr int kDefaultBufferSize = 1024;
// Quieter than this is silence: a test signal is far louder.
constexpr float kSounding = 1.0e-3f;

// Mask of the lowest n channel bits: n = 2 gives binary 11. The 64 case is separate because
// shifting a 64-bit value by 64 is undefined.
uint64_t Channels(int n)
{
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

StringArrayT Names(int n, const char* prefix)
{
    StringArrayT names;
    for (int i = 1; i <= n; ++i)
        names.Add(String((std::string(prefix) + " " + std::to_string(i)).c_str()));
    return names;
}

class BoardDevice : public QF::AudioIODevice
{
public:
    // mFile is declared before mCard and so is initialised first: card.key is read before card is
    // moved from. Swapping the two members would build the path from a moved-from key.
    BoardDevice(std::string folder, Card card)
        : mFile(std::move(folder) + "/" + card.key + ".out"), mCard(std::move(card))
    {
    }
    ~BoardDevice() override { Close(); }

    StringArrayT GetOutputChannelNames() override { return Names(mCard.outputs, "Out"); }
    StringArrayT GetInputChannelNames() override { return Names(mCard.inputs, "In"); }
    QF::Array<double> GetAvailableSampleRates() override
    {
        QF::Array<double> rates;
        for (double rate : kRates)
            rates.Add(rate);
        return rates;
    }
    QF::Array<int> GetAvailableBufferSizes() override
    {
        QF::Array<int> sizes;
        for (int size : kBufferSizes)
            sizes.Add(size);
        return sizes;
    }
    int GetDefaultBufferSize() override { return kDefaultBufferSize; }
    // Closes first, so reopening stops a running stream. An unsupported rate returns an error text
    // and leaves the device closed, while an unsupported block size is replaced by the default:
    // asking for 256 gives 1024, which callers see through GetCurrentBufferSizeSamples. Requested
    // channels beyond the card's own are dropped: mask 1111 on a card with two outputs becomes
    // 0011.
    String Open(const uint64_t& inputs, const uint64_t& outputs, double rate, int size) override
    {
        Close();
        if (std::find(std::begin(kRates), std::end(kRates), rate) == std::end(kRates))
            return String("rate not supported");
        mRate = rate;
        mBufferSize =
            std::find(std::begin(kBufferSizes), std::end(kBufferSizes), size) != std::end(kBufferSizes)
                ? size
                : kDefaultBufferSize;
        mActiveIn = inputs & Channels(mCard.inputs);
        mActiveOut = outputs & Channels(mCard.outputs);
        mOpen = true;
        return String();
    }
    void Close() override
    {
        Stop();
        mOpen = false;
    }
    bool IsOpen() override { return mOpen; }
    void Start(QF::AudioIODeviceCallback* callback) override
    {
        // A joinable thread is what marks the device as playing, so a second Start is ignored
        // until Stop has joined the first worker.
        if (!mOpen || !callback || mThread.joinable())
            return;
        mCallback = callback;
        // The callback prepares itself before the worker exists, so no block can reach it earlier.
        // mStop has to be cleared before the thread starts too, or a restarted loop would end at
        // once.
        callback->AudioDeviceAboutToStart(this);
        mStop = false;
        mThread = std::thread([this] { Run(); });
    }
    void Stop() override
    {
        if (!mThread.joinable())
            return;
        // The worker tests the flag once per period, so the join can wait for the current callback
        // and the sleep after it. mCallback is cleared after the join because Run uses it without
        // a check.
        mStop = true;
        mThread.join();
        if (QF::AudioIODeviceCallback* callback = mCallback) {
            mCallback = nullptr;
            callback->AudioDeviceStopped();
        }
        // Ends the log with "none" if outputs were still sounding; after silence it writes
        // nothing.
        Report(0);
    }
    bool IsPlaying() override { return mThread.joinable(); }
    String GetLastError() override { return String(); }
    int GetCurrentBufferSizeSamples() override { return mBufferSize; }
    double GetCurrentSampleRate() override { return mRate; }
    int GetCurrentBitDepth() override { return 32; }
    uint64_t GetActiveOutputChannels() override { return mActiveOut; }
    uint64_t GetActiveInputChannels() override { return mActiveIn; }
    int GetOutputLatencyInSamples() override { return mBufferSize; }
    int GetInputLatencyInSamples() override { return mBufferSize; }

private:
    // Paced like a card: one period every period's length, whatever the
    // callback took, so that the program's audio runs at its real speed.
    void Run()
    {
        const int nIn = __builtin_popcountll(mActiveIn), nOut = __builtin_popcountll(mActiveOut);
        std::vector<std::vector<float>> in(nIn, std::vector<float>(mBufferSize, 0.0f));
        std::vector<std::vector<float>> out(nOut, std::vector<float>(mBufferSize, 0.0f));
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        for (auto& channel : in)
            inputs.push_back(channel.data());
        for (auto& channel : out)
            outputs.push_back(channel.data());
        // Length of one block in real time: 1024 frames at 48000 Hz are about 21.3 ms.
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(mBufferSize / mRate));
        auto next = std::chrono::steady_clock::now();
        while (!mStop) {
            mCallback->AudioDeviceIOCallback(inputs.data(), nIn, outputs.data(), nOut, mBufferSize);
            // Output k of the callback is the k-th active output of the card.
            uint64_t sounding = 0;
            // Maps the packed callback buffers back to card channels. With mActiveOut = 1010,
            // buffer 0 belongs to channel 1 and buffer 1 to channel 3; if just the second is loud,
            // sounding becomes 1000 and the log shows output 4.
            for (int k = 0, channel = 0; channel < 64 && k < nOut; ++channel) {
                if (!(mActiveOut >> channel & 1))
                    continue;
                float peak = 0.0f;
                for (float sample : out[static_cast<size_t>(k)])
                    peak = std::max(peak, std::fabs(sample));
                if (peak > kSounding)
                    sounding |= uint64_t(1) << channel;
                ++k;
            }
            Report(sounding);
            // The deadline advances from the previous deadline, not from the current time, so
            // callback time and late wake-ups don't add up to drift. After an overrun the sleep
            // returns at once until the loop has caught up.
            next += period;
            std::this_thread::sleep_until(next);
        }
    }
    void Report(uint64_t sounding)
    {
        // mReported starts at 0, so a stream that begins silent logs nothing until an output
        // sounds.
        if (sounding == mReported)
            return;
        mReported = sounding;
        std::string line = "outputs sounding:";
        for (int channel = 0; channel < 64; ++channel)
            if (sounding >> channel & 1)
                line += " " + std::to_string(channel + 1);
        if (!sounding)
            line += " none";
        // The temporary stream closes at the end of the statement, so each line is flushed to the
        // file straight away.
        std::ofstream(mFile, std::ios::app) << line << "\n";
    }

    const std::string mFile;
    const Card mCard;
    bool mOpen = false;
    double mRate = 44100.0;
    int mBufferSize = kDefaultBufferSize;
    uint64_t mActiveIn = 0, mActiveOut = 0;
    QF::AudioIODeviceCallback* mCallback = nullptr;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    // Needs no lock: the worker changes it while running, and Stop does so after the join.
    uint64_t mReported = 0;
};

class BoardType : public QF::AudioIODeviceType
{
public:
    BoardType(std::string folder, std::vector<Card> cards)
        : QF::AudioIODeviceType(String("ALSA")), mFolder(std::move(folder)), mCards(std::move(cards))
    {
    }
    void ScanForDevices() override {}
    StringArrayT GetDeviceNames(bool) override
    {
        StringArrayT names;
        for (const Card& card : mCards)
            names.Add(String(card.name.c_str()));
        return names;
    }
    int GetDefaultDeviceIndex(bool) override { return 0; }
    int GetIndexOfDevice(QF::AudioIODevice*, bool) override { return 0; }
    bool HasSeparateInputsAndOutputs() override { return false; }
    // The input name is ignored, since one device serves both directions. If two cards share a
    // name, the first listed is used; an unknown name gives null.
    QF::AudioIODevice* CreateDevice(const String& output, const String&) override
    {
        for (const Card& card : mCards)
            if (output == String(card.name.c_str()))
                return new BoardDevice(mFolder, card);
        return nullptr;
    }

private:
    const std::string mFolder;
    const std::vector<Card> mCards;
};

} // namespace

std::vector<Card> ParseCards(const std::string& text)
{
    std::vector<Card> cards;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Without a '#', find returns npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        Card card;
        if (!(words >> card.key >> card.inputs >> card.outputs) || card.inputs < 0 || card.outputs < 0 ||
            card.inputs > 64 || card.outputs > 64)
            continue;
        // The name is the rest of the line, so it may contain spaces: "a 2 4 My Card" gives key a,
        // 2 inputs, 4 outputs and the name "My Card". The loop below also removes the '\r' of CRLF
        // files.
        std::getline(words >> std::ws, card.name);
        while (!card.name.empty() && (card.name.back() == ' ' || card.name.back() == '\r'))
            card.name.pop_back();
        // The key names the card's file beside the list: no way out of the folder.
        if (card.name.empty() || card.key.find('/') != std::string::npos || card.key[0] == '.')
            continue;
        cards.push_back(std::move(card));
    }
    return cards;
}

QF::AudioIODeviceType* CreateDeviceType(const std::string& folder, const std::vector<Card>& cards)
{
    return new BoardType(folder, cards);
}

bool InstallFromSysRoot()
{
    const std::string root = qm25::sysroot::root();
    if (root.empty())
        return false;
    const std::string folder = root + "/fake/audio";
    std::ifstream list(folder + "/cards");
    if (!list)
        return false;
    std::stringstream text;
    text << list.rdbuf();
    std::vector<Card> cards = ParseCards(text.str());
    // Folder and cards are captured by value because the factory outlives this call. Types other
    // than ALSA get null. A readable list without a valid card is still installed, as a type with
    // no devices.
    QF::SetDefaultAudioIODeviceTypeFactory([folder, cards](const String& type) -> QF::AudioIODeviceType* {
        return type == String("ALSA") ? CreateDeviceType(folder, cards) : nullptr;
    });
    return true;
}

} // namespace qm25::boardaudio
