#pragma once

#include "engine/deck/events/EventManager.h"
#include "engine/deck/track/DirectAccessSource.h"
#include "engine/nodes/Dsp.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class veyAudioFormatReader;

// What the preview and zone players are told and tell.
namespace PlayerEvents {
// Sent (synchronously): the player takes the source.
struct Load : Event
{
    explicit Load(std::unique_ptr<veyAudioFormatReader> s = {}) : source(std::move(s)) {}
    mutable std::unique_ptr<veyAudioFormatReader> source;
};
struct UnLoad : Event
{
};
// Posted: play if silent, stop if playing; carries the playing state after it back.
struct PlayPause : Event
{
    mutable bool playing = false;
    // Sent by a load, which pauses and resumes on its own: the shown play state stays.
    bool internal = false;
};
// Posted: fade out and stop; the flag is cleared once it was taken.
struct Deactivate : Event
{
    mutable bool pending = true;
};
// Sent by the player once per load when the end of the file was reached.
struct TrackEnded : Event
{
};
} // namespace PlayerEvents

// One file a player reads: its streaming reader, the read position in source frames and the
// step of one output frame.
class PlayerStream
{
public:
    PlayerStream();
    ~PlayerStream();

    // Any thread but the audio thread; takes the source (none empties the stream). Waits for a
    // block that renders this stream to end, and the blocks that start meanwhile read silence:
    // no block sees half of the old file and half of the new, nor moves the new one's position.
    void setSource(std::unique_ptr<veyAudioFormatReader> source);
    void setOutputRate(double rate);

    // Audio thread: n frames into the outputs (channel 0 and, with two or more, channel 1),
    // written, not added. Between frames the 4-point cubic of the neighbours, which are held at
    // the file's ends. Silence while a new source is being handed over.
    void render(float** outputs, int channels, int frames);
    // The file's data at the read position is decoded (false while a source is handed over).
    bool ready();
    bool hasData() { return m_source.hasSource(); }

    int64_t length() const { return m_length.load(std::memory_order_relaxed); }
    double position() const { return m_position.load(std::memory_order_relaxed); }
    void setPosition(double frames) { m_position.store(frames, std::memory_order_relaxed); }
    double outputRate() const { return m_outputRate.load(std::memory_order_relaxed); }
    double rateRatio() const { return m_ratio.load(std::memory_order_relaxed); }
    bool endReported() const { return m_endReported.load(std::memory_order_relaxed); }
    void setEndReported() { m_endReported.store(true, std::memory_order_relaxed); }
    PlayerDirectAccessSource& source() { return m_source; }

private:
    // The audio side's turn on the reader: taken for a render or a readiness check, refused
    // while a loader swaps the source. Never waits.
    bool enterRender();
    void leaveRender() { m_rendering.store(false, std::memory_order_release); }
    void frame(int64_t index, float* out);
    void updateRatio();

    PlayerDirectAccessSource m_source;
    std::atomic<int64_t> m_length{0};
    std::atomic<double> m_position{0.0};
    std::atomic<bool> m_endReported{false};
    std::atomic<double> m_outputRate{44100.0};
    std::atomic<double> m_ratio{1.0};
    // The two sides of a hand-over: each raises its flag, then looks at the other's (both in
    // one total order, so that at least one of them sees the other).
    std::atomic<bool> m_rendering{false};
    std::atomic<bool> m_swapping{false};
    // Loaders and rate changes, one at a time; never taken on the audio thread.
    std::mutex m_loadMutex;
};

// The library's preview player: one file, faded in on play and out on stop, driven only by
// the events of its bus. Audio-side events (play/pause, deactivate) take effect at the start of
// the next block; loads run on the sender's thread.
class SimplePlayer : public vey::Dsp
{
public:
    explicit SimplePlayer(const std::shared_ptr<EventManager>& events);
    ~SimplePlayer() override;

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    // The event step (control side): deleted events, and the end of the track.
    void processEvents() override;
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;

    bool playing() const { return m_playing.load(std::memory_order_relaxed); }
    PlayerStream& mainStream() const { return *m_main.load(std::memory_order_acquire); }
    EventManager& events() const { return *m_events; }

    void onLoad(const PlayerEvents::Load& event);
    void onUnLoad(const PlayerEvents::UnLoad& event);
    void onPlayPause(const PlayerEvents::PlayPause& event);
    void onDeactivate(const PlayerEvents::Deactivate& event);

protected:
    using Renderer = void (SimplePlayer::*)(float** outputs, int channels, int frames);
    void renderSilence(float**, int, int) {}
    void renderPlay(float** outputs, int channels, int frames);
    void renderFadeIn(float** outputs, int channels, int frames);
    void renderFadeOut(float** outputs, int channels, int frames);
    void setRenderer(Renderer renderer) { m_renderer = renderer; }

    std::shared_ptr<EventManager> m_events;
    std::unique_ptr<PlayerStream> m_first;
    // The stream that plays; the zone player's crossfade swaps it on the audio thread.
    std::atomic<PlayerStream*> m_main{nullptr};
    // Read and written on the audio thread only once the player runs.
    Renderer m_renderer = &SimplePlayer::renderSilence;
    std::atomic<bool> m_playing{false};
};
