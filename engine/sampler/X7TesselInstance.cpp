#include "engine/sampler/X7TesselInstance.h"

#include <dsp/content/X7ContentCache.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/root/BeatTickTracker.h>
#include <engine/sync/SyncGroup.h>

#include <dsp/framework/wzStreamInfo.h>
#include <engine/nodes/AudioBuffer.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// Equal within double rounding, or within a relative 1e-5 of the larger magnitude; a zero on
// one side compares exactly.
bool nearlyEqual(double a, double b)
{
    if (a == b)
        return true;
    const double difference = std::fabs(a - b);
    if (difference <= 2.220446049250313e-16)
        return true;
    if (a == 0.0 || b == 0.0)
        return false;
    return difference <= 1e-5 * std::max(std::fabs(a), std::fabs(b));
}

bool startsWith(const char* path, const char* prefix)
{
    return path && std::strncmp(path, prefix, std::strlen(prefix)) == 0;
}

char* copyOf(const std::string& text)
{
    char* out = new char[text.size() + 1];
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

} // namespace

X7TesselPathHandler::X7TesselPathHandler(const vey::refptr<StateMap>& stateMap) : m_stateMap(stateMap) {}

QString X7TesselPathHandler::location(const char* name) const
{
    if (!m_stateMap)
        return {};
    const QString folder =
        deckprops::text(m_stateMap->findProperty(QByteArray("/Client/Locations/") + name).get());
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

std::string X7TesselPathHandler::underLocation(const char* name, const char* rest) const
{
    // A patch names content inside a location: a missing location or a rest that climbs out
    // of it (".." steps) opens nothing rather than a file elsewhere on the device.
    const QString root = QDir::cleanPath(location(name));
    if (root.isEmpty())
        return {};
    const QString joined = QDir::cleanPath(root + QLatin1Char('/') + QString::fromUtf8(rest));
    const QString inside = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (joined != root && !joined.startsWith(inside))
        return {};
    return joined.toStdString();
}

std::string X7TesselPathHandler::mapped(const char* path, bool forWriting) const
{
    struct Variable
    {
        const char* prefix;
        const char* location;
        bool writable;
    };
    static const Variable variables[] = {{"$ImportedAudio/", "ImportedAudioPath", false},
                                         {"$SampleMetaData/", "SampleMetaDataPath", true}};
    for (const Variable& v : variables) {
        if (startsWith(path, v.prefix)) {
            if (forWriting && !v.writable)
                return {};
            return underLocation(v.location, path + std::strlen(v.prefix));
        }
    }
    return path ? std::string(path) : std::string();
}

X7File* X7TesselPathHandler::openRead(const char* path)
{
    const std::string file = mapped(path, false);
    return file.empty() ? nullptr : x7OpenFile(file.c_str(), 0);
}

X7File* X7TesselPathHandler::openWrite(const char* path)
{
    const std::string file = mapped(path, true);
    return file.empty() ? nullptr : x7OpenFile(file.c_str(), 1);
}

char* X7TesselPathHandler::expandVariable(const char* path)
{
    static const char prefix[] = "$RenderedDrumLoops";
    if (!startsWith(path, prefix))
        return nullptr;
    const char* rest = path + sizeof(prefix) - 1;
    if (*rest != '\0' && *rest != '/')
        return nullptr;
    const std::string expanded = underLocation("RenderedDrumLoopsPath", rest);
    return expanded.empty() ? nullptr : copyOf(expanded);
}

X7TesselInstance::X7TesselInstance(wzStreamInfo* streamInfo, const vey::refptr<StateMap>& stateMap)
    : X7Instance(nullptr, streamInfo), m_stateMap(stateMap),
      m_connector(new vey::SyncInfowzStreamInfoConnector)
{
    if (!streamInfo) {
        m_ownStream = std::make_unique<wzStreamInfo>();
        m_ownStream->setSampleRate(44100.0f);
        m_ownStream->setBlockSize(1024);
        m_ownStream->setInputChannels(Channels);
        m_ownStream->setOutputChannels(Channels);
        X7Instance::setStreamInfo(m_ownStream.get());
    }
    m_streamManager.fixedLayout = true;
    // The cue hears the third pair at full level from the first block on.
    setTargetGain(1.0f);
}

X7TesselInstance::~X7TesselInstance() = default;

bool X7TesselInstance::setChunk(uint32_t id, const void* data, int size)
{
    auto code = [](const char(&t)[5]) {
        return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
               uint32_t(uint8_t(t[3]));
    };
    const bool play = id == code("plx7");
    if (!play && id != code("stx7"))
        return X7Instance::setChunk(id, data, size);
    if (wzDSP* receiver = m_transport.load(std::memory_order_acquire))
        receiver->setChunk(play ? code("play") : code("stop"), nullptr, 0);
    return true;
}

void X7TesselInstance::setupPathHandler()
{
    if (!contentCache())
        return;
    auto* handler = new X7TesselPathHandler(m_stateMap);
    contentCache()->setPathHandler(handler);
    // Analyses are written there on first load; a fresh device has no such folder yet.
    const QString metadata = handler->location("SampleMetaDataPath");
    if (!metadata.isEmpty())
        QDir().mkpath(metadata);
}

void X7TesselInstance::setBaseTempo(double bpm)
{
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return;
    m_baseTempo.store(bpm);
    // A follower takes its group's tempo every block; alone or leading, the set's tempo is the
    // clock's.
    m_tempo = bpm;
    if (!syncGroup() || !m_following.load(std::memory_order_relaxed))
        m_connector->syncInfo()->tempo = bpm;
}

void X7TesselInstance::setKeyInfo(const vey::SyncInfo::KeyInfo& key)
{
    if (key != keyInfo()) {
        m_keyIndex.store(key.key, std::memory_order_relaxed);
        m_keyMode.store(key.mode, std::memory_order_relaxed);
        m_keyTune.store(key.tune, std::memory_order_relaxed);
        m_keyChanged.store(true, std::memory_order_release);
    }
}

vey::SyncInfo::KeyInfo X7TesselInstance::keyInfo() const
{
    return vey::SyncInfo::KeyInfo(m_keyIndex.load(std::memory_order_relaxed),
                                  m_keyMode.load(std::memory_order_relaxed),
                                  m_keyTune.load(std::memory_order_relaxed));
}

void X7TesselInstance::setSideChainTarget(vey::SideChainDsp* target)
{
    m_sideChainHeld = target;
    m_sideChainTarget.store(target, std::memory_order_release);
}

void X7TesselInstance::setSecondSideChainTarget(vey::SideChainDsp* target)
{
    m_secondHeld = target;
    m_secondTarget.store(target, std::memory_order_release);
}

void X7TesselInstance::sizeBuffers(int frames)
{
    for (int c = 0; c < Channels; ++c) {
        m_buffers[c].assign(size_t(std::max(frames, 1)), 0.0f);
        m_channels[c] = m_buffers[c].data();
    }
}

bool X7TesselInstance::setStreamInfo(wzStreamInfo* info)
{
    wzStreamInfo* own = X7Instance::streamInfo();
    if (info && own && info != own) {
        // A chain's format: the instance keeps rendering six channels into its own stream.
        own->setSampleRate(info->sampleRate());
        own->setBlockSize(info->blockSize());
        own->setOutputChannels(Channels);
        vey::SideChainSenderDsp::setStreamInfo(info);
    }
    wzStreamInfo* stream = own ? own : info;
    if (stream)
        sizeBuffers(stream->blockSize());
    X7Instance::setStreamInfo(stream);
    m_streamManager.fixedLayout = true;
    return true;
}

void X7TesselInstance::process(int inputChannels, float** inputs, int outputChannels, float** outputs,
                               int frames, int*, float**)
{
    wzStreamInfo* stream = X7Instance::streamInfo();
    if (!stream || frames <= 0 || !m_channels[0])
        return;
    // A new key reaches the patch before anything is rendered in it.
    if (m_keyChanged.exchange(false, std::memory_order_acq_rel)) {
        keyInfoChanged(keyInfo());
        m_silentFrames = 0;
    }
    // Without a group the instance keeps its own clock at the set's tempo.
    const bool led = bool(syncGroup());
    // Without a group the set's tempo is the stream's, and the patches are told of a change,
    // so that sequencers step at the new tempo instead of chasing the clock.
    if (!led && stream->tempo() != m_connector->syncInfo()->tempo) {
        stream->setTempo(m_connector->syncInfo()->tempo);
        X7Instance::tempoChanged(wzDSP::TempoChange);
        m_silentFrames = 0;
    }
    // Without a group a requested beat (a drum deck starting from the top) is the own clock's.
    if (!led && m_pendingBeat.exchange(false)) {
        const double beat = m_beat.load();
        m_connector->syncInfo()->setCurrentBeat(beat);
        stream->setBeatPosition(beat);
    }
    vey::SideChainDsp* first = m_sideChainTarget.load(std::memory_order_acquire);
    vey::SideChainDsp* second = m_secondTarget.load(std::memory_order_acquire);
    // A block larger than the buffers (the device's block grew while the instance was out of
    // the chain, or the chain keeps the larger size it had) is rendered in pieces of their
    // length, each at its own beat: nothing is allocated here.
    const int room = int(m_buffers[0].size());
    if (restsThisBlock()) {
        // Nothing rendered adds nothing anywhere; only the clock moves as in a rendered block.
        for (int done = 0; done < frames;) {
            const int n = std::min(frames - done, room);
            if (!led)
                advanceSync(n);
            else if (done + n < frames)
                stream->advance(n);
            done += n;
        }
        return;
    }
    float* in[Channels] = {};
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, room);
        // The block start clears the channels it routes; only the others are cleared here.
        const uint32_t cleared = m_streamManager.hostChannelsCleared();
        for (int c = 0; c < Channels; ++c)
            if (!(cleared & (1u << c)))
                std::fill(m_channels[c], m_channels[c] + n, 0.0f);
        for (int c = 0; inputs && c < std::min(inputChannels, int(Channels)); ++c)
            in[c] = inputs[c] ? inputs[c] + done : nullptr;
        int flags = 0;
        X7Instance::process(inputs ? in : nullptr, m_channels, n, &flags, 0);
        if (outputs && outputChannels >= 2)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    outputs[c][done + i] += m_channels[c][i];
        float* pair[2];
        if (first) {
            float** target = first->input(0).channels();
            pair[0] = target[0] + done;
            pair[1] = target[1] + done;
            vey::AudioBuffer::addStereoBuffers(pair, m_channels + 2, n);
        } else if (m_dryPairFallsBack && outputs && outputChannels >= 2) {
            // A channel without a post-fader point hears the dry pair with the first one, so
            // that a bus switched off its FX is not lost.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    outputs[c][done + i] += m_channels[c + 2][i];
        }
        if (second) {
            float** target = second->input(0).channels();
            pair[0] = target[0] + done;
            pair[1] = target[1] + done;
            vey::AudioBuffer::addStereoBuffers(pair, m_channels + 4, n);
        }
        vey::SideChainSenderDsp::send(m_channels + 4, n, done);
        noteRendered(n);
        if (!led)
            advanceSync(n);
        else if (done + n < frames)
            stream->advance(n); // the group moves the clock itself after the block
        done += n;
    }
}

void X7TesselInstance::setSwitchedOn(bool on)
{
    m_switchedOn.store(on, std::memory_order_release);
    wake();
}

bool X7TesselInstance::restsThisBlock()
{
    const uint32_t wakes = m_wakes.load(std::memory_order_acquire);
    if (wakes != m_wakesSeen) {
        m_wakesSeen = wakes;
        m_silentFrames = 0;
    }
    wzStreamInfo* stream = X7Instance::streamInfo();
    const double rate = stream && stream->sampleRate() > 0.0f ? stream->sampleRate() : 44100.0;
    // A patch list change, or a send still ramping, needs rendered blocks.
    const bool rests = m_restAllowed.load(std::memory_order_acquire) &&
                       !m_switchedOn.load(std::memory_order_acquire) && !patchListChanged() &&
                       !(hasReceiver() && isRamping()) && double(m_silentFrames) >= RestAfterSeconds * rate;
    if (rests)
        markBlockRendered();
    m_resting.store(rests, std::memory_order_release);
    return rests;
}

void X7TesselInstance::noteRendered(int frames)
{
    if (m_switchedOn.load(std::memory_order_relaxed) || !m_restAllowed.load(std::memory_order_relaxed)) {
        m_silentFrames = 0;
        return;
    }
    for (int c = 0; c < Channels; ++c)
        for (int i = 0; i < frames; ++i)
            if (m_channels[c][i] != 0.0f) {
                m_silentFrames = 0;
                return;
            }
    m_silentFrames += frames;
}

void X7TesselInstance::setPendingBeat(double beat)
{
    m_beat.store(beat);
    m_pendingBeat.store(true);
}

double X7TesselInstance::readSyncInfo(const vey::refptr<vey::SyncInfo>& info, bool beatOnly, double)
{
    if (!info)
        return m_tempo;
    if (m_pendingBeat.exchange(false)) {
        const double beat = m_beat.load();
        info->setCurrentBeat(beat);
        m_connector->syncInfo()->setCurrentBeat(beat);
        // Leading its group, the instance's new beat is where the group's clock goes on from.
        if (beatOnly)
            if (const vey::refptr<vey::SyncGroup> group = syncGroup())
                group->setBlockResult(beat, info->tempo, 0.0);
    }
    if (!beatOnly) {
        m_connector->syncInfo()->setCurrentBeat(info->currentBeat);
        m_connector->syncInfo()->tempo = info->tempo.load();
        m_tempo = info->tempo;
    } else {
        // The group's clock runs at the leader's tempo: it is the leader's own clock.
        m_connector->syncInfo()->setCurrentBeat(info->currentBeat);
    }
    if (wzStreamInfo* stream = X7Instance::streamInfo()) {
        const bool tempoChanged = stream->tempo() != info->tempo;
        BeatTickTracker::update(info, mode(), stream, nullptr);
        // Sequencers step at the group's tempo instead of chasing its clock.
        if (tempoChanged) {
            X7Instance::tempoChanged(wzDSP::TempoChange);
            m_silentFrames = 0;
        }
    }
    return m_tempo;
}

void X7TesselInstance::advanceSync(int frames)
{
    m_connector->advance(frames, X7Instance::streamInfo());
}

double X7TesselInstance::writeSyncInfo(const vey::refptr<vey::SyncInfo>& info)
{
    vey::SyncInfo& own = *m_connector->syncInfo();
    if (!nearlyEqual(m_tempo, own.tempo))
        own.tempo = m_tempo;
    if (info) {
        info->tempo = own.tempo.load();
        info->setCurrentBeat(own.currentBeat);
    }
    return own.tempo;
}

void X7TesselInstance::applySync(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int)
{
    m_following.store(!isMaster, std::memory_order_relaxed);
    readSyncInfo(groupInfo, isMaster, 0.0);
}

void X7TesselInstance::advance(const vey::refptr<vey::SyncInfo>&, bool isMaster, int frames)
{
    // A leader's clock is its group's, moved on by the group itself.
    if (!isMaster)
        advanceSync(frames);
}

void X7TesselInstance::provideSync(vey::refptr<vey::SyncInfo>& groupInfo)
{
    writeSyncInfo(groupInfo);
}

void X7TesselInstance::setChildParameterValue(veyPlugin::IDSPInterface*, int, float)
{
    throw std::runtime_error("The method or operation is not implemented.");
}

void X7TesselInstance::childOperation(veyPlugin::IDSPInterface*, int)
{
    throw std::runtime_error("The method or operation is not implemented.");
}
