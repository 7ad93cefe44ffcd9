/*
 * Plays one track after another from two streams that swap roles at each crossfade. processEvents
 * watches the main stream's position and asks for the next track near the end; onLoadIdleTrack
 * puts that track into the idle stream. onTriggerCrossfade then makes the idle stream the main one
 * and switches to renderCrossfade, which puts renderPlay back when the fade is over. setStreamInfo
 * has to come before the first crossfade, since it gives the scratch its room.
 */
#include "engine/mixer/ZonePlayer.h"

#include "engine/audiofile/veyAudioFormatReader.h"
#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>
#include <tuple>

namespace {

const auto zoneAudioSide = std::make_tuple(&ZonePlayer::onTriggerCrossfade);
const auto zoneSent = std::make_tuple(&ZonePlayer::onLoadIdleTrack);

} // namespace

ZonePlayer::ZonePlayer(const std::shared_ptr<EventManager>& events)
    : SimplePlayer(events), m_second(std::make_unique<PlayerStream>()), m_scratch(2)
{
    m_events->subscribeAudioSide(this, zoneAudioSide);
    m_events->subscribe(this, zoneSent);
}

ZonePlayer::~ZonePlayer()
{
    m_events->unsubscribeAudioSide(this, zoneAudioSide);
    m_events->unsubscribe(this, zoneSent);
}

// Worked out from mainStream() at each call, so the swap in onTriggerCrossfade turns the answer
// from the incoming track to the outgoing one.
PlayerStream& ZonePlayer::idleStream() const
{
    return &mainStream() == m_first.get() ? *m_second : *m_first;
}

bool ZonePlayer::setStreamInfo(wzStreamInfo* info)
{
    if (info) {
        m_first->setOutputRate(info->sampleRate());
        m_second->setOutputRate(info->sampleRate());
        // The old track of a crossfade renders into these: two channels at least.
        const int channels = std::max(2, info->outputChannels());
        const int frames = std::max(1, info->blockSize());
        m_blockLength = unsigned(frames);
        m_scratch.resize(size_t(channels));
        for (std::vector<float>& buffer : m_scratch)
            buffer.resize(size_t(frames), 0.0f);
    }
    return vey::Dsp::setStreamInfo(info);
}

void ZonePlayer::processEvents()
{
    m_events->dispatch();
    if (!playing())
        return;
    PlayerStream& stream = mainStream();
    const double length = double(stream.length());
    // The stream's own mark limits TrackEnded to one send while the position stays at the end.
    if (stream.position() >= length && !stream.endReported()) {
        stream.setEndReported();
        ZonePlayerEvents::TrackEnded ended;
        m_events->send(ended);
        return;
    }
    // Asked at least a block before the end: a shorter crossfade would otherwise be jumped over
    // and the track just end.
    const double window = double(std::max(crossfadeLength(), m_blockLength));
    // With a crossfade of 0 and blocks of 512 frames, the request goes out within the last 512
    // frames. m_requested then holds back repeats until onTriggerCrossfade clears it.
    if (!m_requested.load(std::memory_order_relaxed) && length > 30.0 * stream.outputRate() &&
        stream.position() > length - window) {
        m_requested.store(true, std::memory_order_relaxed);
        ZonePlayerEvents::LoadTrackToFade next;
        m_events->send(next);
    }
}

void ZonePlayer::onLoadIdleTrack(const ZonePlayerEvents::LoadIdleTrack& event)
{
    // The source is mutable, so its ownership can move out of the const event.
    idleStream().setSource(std::move(event.source));
}

void ZonePlayer::onTriggerCrossfade(const ZonePlayerEvents::TriggerCrossfade&)
{
    m_main.store(&idleStream(), std::memory_order_release);
    // Latched here, so that a later setCrossfadeLength leaves the running fade's slope alone.
    m_activeLength = crossfadeLength();
    m_newGain = 0.0f;
    m_oldGain = 1.0f;
    m_blockCount = 0;
    m_requested.store(false, std::memory_order_relaxed);
    m_crossfading.store(true, std::memory_order_relaxed);
    setRenderer(static_cast<Renderer>(&ZonePlayer::renderCrossfade));
}

void ZonePlayer::renderCrossfade(float** outputs, int channels, int frames)
{
    const unsigned length = m_activeLength;
    // A crossfade of no length is a cut.
    const float step = length > 0 ? 1.0f / float(length) : 1.0f;
    const float u = length > 0 ? float(frames) / float(length) : 1.0f;
    // The gains step a block ahead before rendering: for 1000 frames in blocks of 250, the new
    // track's first block ramps from 0.25 to 0.5 and its fourth stays at 1.
    m_newGain = std::min(m_newGain + u, 1.0f);
    m_oldGain = std::max(m_oldGain - u, 0.0f);

    mainStream().render(outputs, channels, frames);
    for (int c = 0; c < std::min(channels, 2); ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] *= std::clamp(m_newGain + step * float(i), 0.0f, 1.0f);

    // The old track, through the scratch a piece at a time should a block outgrow it.
    PlayerStream& old = idleStream();
    float* scratch[2] = {m_scratch[0].data(), m_scratch[1].data()};
    const int room = int(m_scratch[0].size());
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, room);
        old.render(scratch, 2, n);
        for (int c = 0; c < std::min(channels, 2); ++c)
            for (int i = 0; i < n; ++i)
                outputs[c][done + i] +=
                    scratch[c][i] * std::clamp(m_oldGain - step * float(done + i), 0.0f, 1.0f);
        done += n;
    }

    // The division drops a remainder, which the one-block lead makes up for: 1000 frames in blocks
    // of 256 give 3 blocks, and the third ramps from 0.768 to 1.
    const unsigned blocks = std::max(1u, frames > 0 ? length / unsigned(frames) : 1u);
    if (++m_blockCount >= blocks) {
        m_blockCount = 0;
        m_crossfading.store(false, std::memory_order_relaxed);
        setRenderer(&ZonePlayer::renderPlay);
    }
}
