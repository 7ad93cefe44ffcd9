/*
 * Auditions one file at a time by sending a single note to one of two owned players, chosen from
 * the path's ending. Parameter writes go to both players, so either is ready when the file type
 * changes. The Play parameter only sets m_request; process compares it with m_applied near the top
 * of each block and sends the note events there. Loading clears m_applied, so a reload starts
 * again even while the last file still sounds. In process the ducking comes before the players
 * render, which keeps the audition itself at full level.
 */
#include "dsp/units/instruments/Preview.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/dj/SlicePlayer.h"
#include "dsp/units/dj/Stretcher.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

Preview::Preview(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_stretcher(std::make_unique<Stretcher>(nullptr, streamInfo)),
      m_slices(std::make_unique<SlicePlayer>(nullptr, streamInfo))
{
    // The table comes first because setStreamInfo, at the end of this constructor, reads the
    // parameter values back and pushes them into both players.
    installUnitTable(*this, UnitTables::Preview);
    // An audition is not shared content: files load quietly.
    m_slices->setQuietLoading(true);
    m_stretcher->setLightLoading(true);
    X7PatchServices* services = x7ServicesOf(parent);
    X7Patch* patch = x7PatchOf(parent);
    attach(patch ? &patch->voices() : nullptr, services ? services->contentCache() : nullptr,
           services ? services->renderContext() : nullptr);
    setStreamInfo(streamInfo);
}

// Defined here because the header only forward-declares the two player types, and unique_ptr needs
// them complete to delete them.
Preview::~Preview() = default;

void Preview::attach(X7PatchVoices* voices, X7ContentCache* cache, X7RenderContext* context)
{
    if (voices) {
        m_stretcher->attachToPatch(voices);
        m_slices->attachToPatch(voices);
    }
    if (cache) {
        m_stretcher->setContentCache(cache);
        m_slices->setContentCache(cache);
    }
    m_context = context;
}

bool Preview::isRexPath(const std::string& p)
{
    // At least one character must precede the four-character ending, so a bare ".rx2" does not
    // count. Mixed case such as ".Rx2" does not match either.
    if (p.size() < 5)
        return false;
    const std::string end = p.substr(p.size() - 4);
    return end == ".rx2" || end == ".rex" || end == ".REX" || end == ".RX2";
}

void Preview::setParameterValue(int i, float x)
{
    wzDSP::setParameterValue(i, x);
    if (i < 0 || i >= totalCount())
        return;
    x = value(i);
    switch (i) {
    case Play:
        m_request = x >= 0.5f;
        // A Play write, on or off, cancels the automatic start that setChunk may have pending.
        m_pendingStart = false;
        break;
    case Pitch: {
        // The stretcher's -24..+24 range is used from -12 to +12.
        const float y = 0.5f * x + 0.25f;
        // x = 0 gives 0.25, and 0.25 * 48 - 24 = -12 semitones; x = 1 gives 0.75, which is +12.
        m_stretcher->setParameterValue(Stretcher::Pitch, y);
        m_slices->setParameterValue(SlicePlayer::Pitch, y);
        break;
    }
    case Level:
        m_stretcher->setParameterValue(Stretcher::Level, x);
        m_slices->setParameterValue(SlicePlayer::Level, x);
        break;
    case Sync:
        m_sync = x >= 0.5f;
        m_stretcher->setParameterValue(Stretcher::TempoSync, m_sync ? 1.0f : 0.0f);
        m_stretcher->setParameterValue(Stretcher::Mode, m_sync ? 0.0f : 1.0f);
        m_slices->setParameterValue(SlicePlayer::PreviewInSync, m_sync ? 1.0f : 0.0f);
        break;
    case Duck:
        m_duck = x >= 0.5f;
        break;
    case Out:
        // Rounds to the nearest of the bus numbers 0 to 31, for example 0.5 * 31 + 0.5 = 16.
        m_bus = int(x * 31.0f + 0.5f);
        break;
    default:
        break;
    }
}

bool Preview::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    m_stretcher->setStreamInfo(info);
    m_slices->setStreamInfo(info);
    // Play is zeroed before the loop below re-sends the stored values, otherwise a stream change
    // would start the audition again.
    wzDSP::setParameterValue(Play, 0.0f);
    m_request = m_applied = false;
    m_duckGain = 1.0f;
    for (int i = Play; i <= Out; ++i)
        setParameterValue(i, value(i));
    return true;
}

void Preview::tempoChanged(unsigned flags)
{
    m_stretcher->tempoChanged(flags);
    m_slices->tempoChanged(flags);
}

void Preview::forwardToObserver()
{
    wzDSP::forwardToObserver();
    m_stretcher->forwardToObserver();
    m_slices->forwardToObserver();
}

bool Preview::setChunk(uint32_t id, const void* data, int size)
{
    if (id == ClearLoaderFlagChunk)
        return true; // the loader keeps no such flag here
    if (id != LoadChunk || !data || size <= 0)
        return false;
    const char* text = static_cast<const char*>(data);
    const std::string path(text, strnlen(text, size_t(size)));
    setParameterValue(Play, 0.0f);
    // With m_applied false, the Play write at the end differs from it, so process sends a fresh
    // note even if the previous one was never stopped.
    m_applied = false;
    m_rex = isRexPath(path);
    // Set after the Play write above, which clears it. If Play is written again while the file
    // loads, the flag is false afterwards and that write wins over the automatic start.
    m_pendingStart = true;
    if (path != m_path) {
        m_path = path;
        const int n = int(path.size()) + 1;
        if (m_rex) {
            if (!m_slices->setChunk(SlicePlayer::Content, path.c_str(), n))
                return false;
            m_slices->setParameterValue(SlicePlayer::UseRootNote, 1.0f);
        } else if (!m_stretcher->setChunk(Stretcher::Content, path.c_str(), n)) {
            return false;
        }
        if (!m_pendingStart)
            return true;
    }
    setParameterValue(Play, 1.0f);
    return true;
}

const void* Preview::getChunk(uint32_t id, int& size)
{
    size = 0;
    switch (id) {
    case DescriptionChunk:
        return m_rex ? m_slices->getChunk(SlicePlayer::ContentInfo, size)
                     : m_stretcher->getChunk(Stretcher::ContentInfo, size);
    case PlayingChunk:
        // The answer lives in a member because the caller gets a pointer to it; the next query
        // overwrites it.
        m_playingAnswer =
            m_rex ? m_slices->view().lastTriggered >= 0 : m_stretcher->view().playPosition >= 0.0;
        size = 1;
        return &m_playingAnswer;
    default:
        return nullptr;
    }
}

void Preview::sendNote(wzDSP& target, uint8_t status, uint8_t note, uint8_t velocity)
{
    X7MidiEvent e{};
    e.bytes[0] = status;
    e.bytes[1] = note;
    e.bytes[2] = velocity;
    // A 0x10 note carries a float gain in its bytes, which would otherwise stay at the zero of the
    // cleared event.
    if (status == 0x10)
        NoteEvent::setFloat(e.bytes, NoteEvent::GainAt, 1.0f);
    target.midiEvent(&e, 0);
}

void Preview::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (frames <= 0)
        return;
    const wzStreamInfo* info = streamInfo();
    // Without a running transport the bar number grows by one each block, so it differs from
    // m_lastBar and a synced start does not wait.
    int bar = m_lastBar + 1;
    if (info && info->isPlaying() && info->barLength() > 0.0)
        bar = int(std::floor((info->beatPosition() - info->startBeat()) / info->barLength()));
    // Only a synced start waits for a new bar; a stop takes effect at once. With a start beat of 0
    // and 4 beats a bar, beat 9 is bar 2, so a request made there is applied in the first block
    // whose position reaches beat 12.
    if (m_request != m_applied && !(m_sync && m_request && bar == m_lastBar)) {
        m_applied = m_request;
        // Both players are released, since the previous file may have been of the other type.
        sendNote(*m_slices, 0x80, 46, 64);
        sendNote(*m_stretcher, 0x80, 60, 64);
        if (m_applied) {
            if (m_rex)
                sendNote(*m_slices, 0x10, 46, 100);
            else
                sendNote(*m_stretcher, 0x10, 60, 100);
        }
    }
    m_lastBar = bar;

    float** through = inputs && inputs[0] && inputs[1] ? inputs : outputs;
    if (m_duck && through && through[0] && through[1]) {
        // A negative target means no gain work: nothing is playing and the gain is back at 1.
        float target = -1.0f;
        if (m_applied)
            target = 1e-6f;
        else if (m_duckGain < 1.0f)
            target = 1.0f;
        if (target > 0.0f) {
            // One-pole smoothing by 32 / rate a sample; at 44100 Hz the time constant is about
            // 1378 samples, or 31 ms.
            const float k = 32.0f / (info && info->sampleRate() > 0.0f ? info->sampleRate() : 44100.0f);
            float g = m_duckGain;
            for (int i = 0; i < frames; ++i) {
                g += (target - g) * k;
                through[0][offset + i] *= g;
                through[1][offset + i] *= g;
            }
            // The smoothing only approaches 1, so the last percent is snapped; after that the
            // block loop is skipped.
            if (target == 1.0f && g > 0.99f)
                g = 1.0f;
            m_duckGain = g;
        }
    }

    float** bus = m_context ? m_context->outputBus(m_bus, 2) : outputs;
    if (!bus || !bus[0] || !bus[1])
        return;
    // The players get their own flag word, so the caller's silent flag is only ever cleared here,
    // and only when one of them cleared its copy.
    int local = OutputSilent;
    m_stretcher->process(nullptr, bus, frames, &local, offset);
    m_slices->process(nullptr, bus, frames, &local, offset);
    if (flags && !(local & OutputSilent))
        *flags &= ~OutputSilent;
}
