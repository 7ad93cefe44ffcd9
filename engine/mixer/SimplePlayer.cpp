/*
 * Plays one audio file at the output's rate, fading it in and out on events. Load and unload swap
 * the source inside PlayerStream, while play/pause and deactivate are dispatched at the head of
 * process() and pick the render function for that same block. A pair of flags keeps the swap and
 * the rendering apart: the loader waits, the audio side gives up and writes silence. Each fade
 * takes one rendered block and then installs its successor, playing or silence. processEvents()
 * watches the position and reports the end of the track.
 */
#include "engine/mixer/SimplePlayer.h"

#include "engine/audiofile/veyAudioFormatReader.h"
#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <tuple>

namespace {

// The handlers are grouped by the side that dispatches them; the destructor passes the same tuples
// to unsubscribe.
const auto simpleAudioSide = std::make_tuple(&SimplePlayer::onPlayPause, &SimplePlayer::onDeactivate);
const auto simpleSent = std::make_tuple(&SimplePlayer::onLoad, &SimplePlayer::onUnLoad);

// The 4-point cubic through y0..y3 between y1 and y2, as the blend of the parabola through
// y0, y1, y2 and the one through y1, y2, y3.
inline float cubic(float y0, float y1, float y2, float y3, float m)
{
    // t is the read point measured from y0, m the same point measured from y1. For 0, 1, 4, 9 and
    // m = 0.5 both parabolas give 2.25, which is 1.5 squared. At m = 0 the result is y1 and at m =
    // 1 it is y2, so neighbouring segments join.
    const float t = 1.0f + m;
    const float p1 = y0 * (t - 1.0f) * (t - 2.0f) * 0.5f - y1 * t * (t - 2.0f) + y2 * t * (t - 1.0f) * 0.5f;
    const float p2 = y1 * (m - 1.0f) * (m - 2.0f) * 0.5f - y2 * m * (m - 2.0f) + y3 * m * (m - 1.0f) * 0.5f;
    return (1.0f - m) * p1 + m * p2;
}

// Fade ramps: the value at frame i, held within 0..1.
inline float ramp(float start, float step, int i)
{
    return std::clamp(start + step * float(i), 0.0f, 1.0f);
}

} // namespace

PlayerStream::PlayerStream() = default;

PlayerStream::~PlayerStream() = default;

void PlayerStream::setSource(std::unique_ptr<veyAudioFormatReader> source)
{
    std::lock_guard<std::mutex> lock(m_loadMutex);
    // Raised before the wait, so that no further block can get in and the loop below ends with the
    // current one.
    m_swapping.store(true);
    // At most the one block that took its turn before the flag went up.
    while (m_rendering.load())
        std::this_thread::yield();
    m_source.setSource(std::move(source));
    // Everything tied to the old file is reset while rendering is still shut out: the end can be
    // reported again, reading starts at frame 0, and the step is recomputed because the new file
    // may have another sample rate.
    m_endReported.store(false, std::memory_order_relaxed);
    m_position.store(0.0, std::memory_order_relaxed);
    m_length.store(int64_t(m_source.lengthInFrames()), std::memory_order_relaxed);
    updateRatio();
    m_swapping.store(false, std::memory_order_release);
}

void PlayerStream::setOutputRate(double rate)
{
    // Written this way round to refuse NaN as well as zero and negative rates; updateRatio()
    // divides by the stored rate.
    if (!(rate > 0.0))
        return;
    std::lock_guard<std::mutex> lock(m_loadMutex);
    m_outputRate.store(rate, std::memory_order_relaxed);
    updateRatio();
}

void PlayerStream::updateRatio()
{
    // Source frames per output frame: a 22050 Hz file on a 44100 Hz output moves by 0.5. Both
    // callers hold m_loadMutex, so the source cannot be exchanged during the calculation.
    m_ratio.store(m_source.sampleRate() / m_outputRate.load(std::memory_order_relaxed),
                  std::memory_order_relaxed);
}

bool PlayerStream::enterRender()
{
    // The flag goes up before the other one is read. The other way round, a loader could start its
    // swap between the two steps and neither side would notice. On refusal the flag must come down
    // again, or the loader would wait forever.
    m_rendering.store(true);
    if (!m_swapping.load())
        return true;
    leaveRender();
    return false;
}

bool PlayerStream::ready()
{
    if (!enterRender())
        return false;
    const bool ready = m_source.hasSource() && m_source.canPlayAt(int64_t(position()));
    // The turn ends with the check, so a swap may still start before the following render(), which
    // takes its own turn.
    leaveRender();
    return ready;
}

void PlayerStream::frame(int64_t index, float* out)
{
    // The neighbours of the first and last frames are those frames: never outside the file.
    const int64_t last = length() - 1;
    // The inner maximum keeps the upper bound at 0 for an empty file, as std::clamp needs bounds
    // in order.
    m_source.readFrameAt(std::clamp<int64_t>(index, 0, std::max<int64_t>(last, 0)), 2, out);
}

void PlayerStream::render(float** outputs, int channels, int frames)
{
    if (!outputs || channels < 1 || frames <= 0)
        return;
    float* left = outputs[0];
    float* right = channels > 1 ? outputs[1] : nullptr;
    if (!enterRender()) {
        std::fill(left, left + frames, 0.0f);
        if (right)
            std::fill(right, right + frames, 0.0f);
        return;
    }
    const int64_t length = this->length();
    double position = this->position();
    const double ratio = rateRatio();
    if (!m_source.hasSource() || length <= 0) {
        std::fill(left, left + frames, 0.0f);
        if (right)
            std::fill(right, right + frames, 0.0f);
        m_position.store(position + ratio * frames, std::memory_order_relaxed);
        leaveRender();
        return;
    }
    // The four frames around the read position, kept while it moves on by a frame or less.
    float window[4][2] = {};
    // A start no real window can equal or follow, since starts begin at -1, so the first audible
    // frame loads all four.
    int64_t windowStart = INT64_MIN;
    for (int i = 0; i < frames; ++i, position += ratio) {
        const int64_t e = int64_t(std::floor(position));
        float l = 0.0f, r = 0.0f;
        if (e >= 0 && e < length) {
            const int64_t start = e - 1;
            // One frame further on, three frames are moved down and one is read. At a step of 0.5,
            // going from 10.9 to 11.4 shifts the window from 9..12 to 10..13 and reads just frame
            // 13. Larger jumps reload the window.
            if (start == windowStart + 1) {
                std::copy(&window[1][0], &window[1][0] + 6, &window[0][0]);
                frame(start + 3, window[3]);
            } else if (start != windowStart) {
                for (int k = 0; k < 4; ++k)
                    frame(start + k, window[k]);
            }
            windowStart = start;
            const float m = float(position - double(e));
            // Exactly on a frame, its samples go out unchanged, without the cubic.
            if (m == 0.0f) {
                l = window[1][0];
                r = window[1][1];
            } else {
                l = cubic(window[0][0], window[1][0], window[2][0], window[3][0], m);
                r = cubic(window[0][1], window[1][1], window[2][1], window[3][1], m);
            }
        }
        left[i] = l;
        if (right)
            right[i] = r;
    }
    // Stored before leaveRender(): setSource() waits for that, so its reset to 0 comes after this
    // write and is not overwritten by it.
    m_position.store(position, std::memory_order_relaxed);
    leaveRender();
}

// ---------------------------------------------------------------------------------------------

SimplePlayer::SimplePlayer(const std::shared_ptr<EventManager>& events)
    : m_events(events), m_first(std::make_unique<PlayerStream>())
{
    // Set before subscribing, because the handlers reach the stream through mainStream().
    m_main.store(m_first.get(), std::memory_order_release);
    m_events->subscribeAudioSide(this, simpleAudioSide);
    m_events->subscribe(this, simpleSent);
}

SimplePlayer::~SimplePlayer()
{
    m_events->unsubscribeAudioSide(this, simpleAudioSide);
    m_events->unsubscribe(this, simpleSent);
}

bool SimplePlayer::setStreamInfo(wzStreamInfo* info)
{
    if (info)
        mainStream().setOutputRate(info->sampleRate());
    return vey::Dsp::setStreamInfo(info);
}

void SimplePlayer::process(int, float**, int outputChannels, float** outputs, int frames, int*, float**)
{
    // Runs ahead of the renderer because the handlers choose it. renderSilence(), and
    // renderFadeIn() while it waits for data, leave the outputs as the caller passed them.
    m_events->tryDispatch();
    if (outputs && outputChannels > 0 && frames > 0)
        (this->*m_renderer)(outputs, outputChannels, frames);
}

void SimplePlayer::processEvents()
{
    m_events->dispatch();
    PlayerStream& stream = mainStream();
    if (playing() && stream.position() >= double(stream.length()) && !stream.endReported()) {
        // Marked before sending: a handler that loads the next file clears the mark in
        // setSource(), and marking afterwards would suppress that file's own end. Playing stays
        // true until an event changes it.
        stream.setEndReported();
        PlayerEvents::TrackEnded ended;
        m_events->send(ended);
    }
}

void SimplePlayer::onLoad(const PlayerEvents::Load& event)
{
    // Takes the source out of the event. The playing state and the renderer are untouched, so a
    // load during playback goes on with the new file from its start.
    mainStream().setSource(std::move(event.source));
}

void SimplePlayer::onUnLoad(const PlayerEvents::UnLoad&)
{
    mainStream().setSource(nullptr);
}

void SimplePlayer::onPlayPause(const PlayerEvents::PlayPause& event)
{
    if (!playing())
        setRenderer(&SimplePlayer::renderFadeIn);
    else if (m_renderer == &SimplePlayer::renderFadeIn)
        // Nothing was heard yet: a fade-out would play a block of the track.
        setRenderer(&SimplePlayer::renderSilence);
    else
        setRenderer(&SimplePlayer::renderFadeOut);
    // Flipped after the choice above, which tests the state before the press; the sender then
    // reads the new state from the event.
    m_playing.store(!playing(), std::memory_order_relaxed);
    event.playing = playing();
}

void SimplePlayer::onDeactivate(const PlayerEvents::Deactivate& event)
{
    // A player that makes no sound yet stays silent.
    const bool sounding =
        m_renderer != &SimplePlayer::renderSilence && m_renderer != &SimplePlayer::renderFadeIn;
    // The renderer chosen here runs in this same block, so the fade-out is still heard although
    // playing() already reads false.
    setRenderer(sounding ? &SimplePlayer::renderFadeOut : &SimplePlayer::renderSilence);
    m_playing.store(false, std::memory_order_relaxed);
    event.pending = false;
}

void SimplePlayer::renderPlay(float** outputs, int channels, int frames)
{
    mainStream().render(outputs, channels, frames);
}

void SimplePlayer::renderFadeIn(float** outputs, int channels, int frames)
{
    PlayerStream& stream = mainStream();
    // Until the data at the position is decoded the player stays silent and tries again.
    if (!stream.ready())
        return;
    stream.render(outputs, channels, frames);
    const int length = int(std::min<double>(frames, stream.outputRate() / 0.01));
    // In a 512-frame block the step is 1/512: frame 0 is scaled by 0, frame 256 by 0.5 and frame
    // 511 by just under 1, from where renderPlay() carries on at full level.
    const float step = 1.0f / float(std::max(length, 1));
    for (int c = 0; c < std::min(channels, 2); ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] *= ramp(0.0f, step, i);
    setRenderer(&SimplePlayer::renderPlay);
}

void SimplePlayer::renderFadeOut(float** outputs, int channels, int frames)
{
    PlayerStream& stream = mainStream();
    const int length = std::max(1, int(std::min<double>(frames, stream.outputRate() / 0.01)));
    stream.render(outputs, channels, length);
    // The mirror of the fade-in: over 512 frames the gain falls from 1 at frame 0 to 1/512 at
    // frame 511, and the following block is silent.
    const float step = 1.0f / float(length);
    for (int c = 0; c < std::min(channels, 2); ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = i < length ? outputs[c][i] * ramp(1.0f, -step, i) : 0.0f;
    setRenderer(&SimplePlayer::renderSilence);
}
