#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

class QString;

// Every stretch of the output that the player filled with silence instead of music: the
// device running dry (an xrun it reported, or an underrun only our clock saw), a block that
// took longer to render than it lasts, a deck's reader with no decoded audio yet. The audio
// threads record them with atomics only; a watcher off those threads takes the new ones,
// logs each and reads the totals.
class AudioGaps
{
public:
    enum Kind : int
    {
        DeviceXrun = 0,
        LateBlock = 1,
        ReaderDry = 2,
        KindCount = 3,
    };

    struct Gap
    {
        Kind kind = DeviceXrun;
        // How long the output went without the music, in frames at `rate`.
        int64_t frames = 0;
        uint32_t rate = 44100;
        // CLOCK_MONOTONIC nanoseconds of the moment the gap was seen to end.
        int64_t when = 0;
        // A device xrun that the device itself did not report (a sound server's plugin keeps
        // playing silence instead).
        bool unreported = false;

        double milliseconds() const { return rate ? 1000.0 * double(frames) / double(rate) : 0.0; }
    };

    struct Total
    {
        int64_t count = 0;
        double milliseconds = 0.0;
    };

    // Any thread, the audio threads included: no lock, no allocation, no log.
    void report(Kind kind, int64_t frames, uint32_t rate, bool unreported = false) noexcept;
    static int64_t now() noexcept;

    // The watcher: each gap recorded since the last call, oldest first. Gaps that found the
    // queue full are in the totals only; they are counted and handed back as `lost`.
    size_t takeNew(const std::function<void(const Gap&)>& each, int64_t* lost = nullptr);
    // Takes the new gaps and logs each with its kind, length and wall-clock time; answers how
    // many it logged, and gives the last one's description ("<kind>, <ms> ms, at <time>").
    size_t logNew(QString* last = nullptr);

    Total total(Kind kind) const;
    static const char* name(Kind kind);

private:
    static constexpr size_t Slots = 256;
    struct Slot
    {
        std::atomic<uint64_t> sequence{0};
        Gap gap;
    };
    // A bounded many-writer queue: each slot's sequence says whether it is free for the write
    // of that turn or holds the gap of the read of that turn.
    std::array<Slot, Slots> m_slots{};
    std::atomic<uint64_t> m_writeIndex{0};
    uint64_t m_readIndex = 0;
    std::atomic<int64_t> m_lost{0};
    std::array<std::atomic<int64_t>, KindCount> m_counts{};
    // Microseconds, so that gaps of different rates add up.
    std::array<std::atomic<int64_t>, KindCount> m_microseconds{};

public:
    AudioGaps();
};

// The one record of the process: devices, host and readers all report to it.
AudioGaps& audioGaps();
