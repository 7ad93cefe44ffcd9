#pragma once

#include "engine/mixer/SimplePlayer.h"

#include <vector>

namespace ZonePlayerEvents {
// Sent (synchronously): the next track, into the idle stream.
struct LoadIdleTrack : Event
{
    explicit LoadIdleTrack(std::unique_ptr<veyAudioFormatReader> s = {}) : source(std::move(s)) {}
    mutable std::unique_ptr<veyAudioFormatReader> source;
};
// Posted: the idle track becomes the playing one, crossfaded from the one that played.
struct TriggerCrossfade : Event
{
};
// Sent by the player: the track ended without a next one.
struct TrackEnded : Event
{
};
// Sent by the player once per track, a crossfade length before its end: the next track, please.
struct LoadTrackToFade : Event
{
};
} // namespace ZonePlayerEvents

// The second room's player: a track list played with a crossfade from each track into the
// next. Only tracks longer than 30 seconds ask for the next one; a shorter one just ends.
class ZonePlayer : public SimplePlayer
{
public:
    explicit ZonePlayer(const std::shared_ptr<EventManager>& events);
    ~ZonePlayer() override;

    void processEvents() override;
    // Also sizes the crossfade's scratch from the format's channels and largest block.
    bool setStreamInfo(wzStreamInfo* info) override;

    // In output frames; the controller sets it from "ZoneCrossfadeTime".
    void setCrossfadeLength(unsigned frames) { m_crossfadeLength.store(frames, std::memory_order_relaxed); }
    unsigned crossfadeLength() const { return m_crossfadeLength.load(std::memory_order_relaxed); }
    bool crossfading() const { return m_crossfading.load(std::memory_order_relaxed); }
    PlayerStream& idleStream() const;

    void onLoadIdleTrack(const ZonePlayerEvents::LoadIdleTrack& event);
    void onTriggerCrossfade(const ZonePlayerEvents::TriggerCrossfade& event);

private:
    void renderCrossfade(float** outputs, int channels, int frames);

    std::unique_ptr<PlayerStream> m_second;
    std::atomic<unsigned> m_crossfadeLength{0};
    unsigned m_activeLength = 0;
    unsigned m_blockCount = 0;
    float m_newGain = 0.0f;
    float m_oldGain = 1.0f;
    std::atomic<bool> m_requested{false};
    std::atomic<bool> m_crossfading{false};
    std::vector<std::vector<float>> m_scratch;
    unsigned m_blockLength = 0;
};
