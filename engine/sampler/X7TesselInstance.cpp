#include "X7TesselInstance.h"

#include <content/X7ContentCache.h>
#include <deck/controls/PropertyAccess.h>
#include <root/BeatTickTracker.h>
#include <sync/SyncGroup.h>

#include <dsp/AudioBuffer.h>
#include <dsp/wzStreamInfo.h>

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
        if ((!forWriting || v.writable) && startsWith(path, v.prefix)) {
            // The "/" after the variable stays: it joins the folder and the rest.
            const size_t word = std::strlen(v.prefix) - 1;
            return location(v.location).toStdString() + (path + word);
        }
    }
    return path ? std::string(path) : std::string();
}

X7File* X7TesselPathHandler::openRead(const char* path)
{
    return x7OpenFile(mapped(path, false).c_str(), 0);
}

X7File* X7TesselPathHandler::openWrite(const char* path)
{
    return x7OpenFile(mapped(path, true).c_str(), 1);
}

char* X7TesselPathHandler::expandVariable(const char* path)
{
    static const char prefix[] = "$RenderedDrumLoops";
    if (!startsWith(path, prefix))
        return nullptr;
    return copyOf(location("RenderedDrumLoopsPath").toStdString() + (path + sizeof(prefix) - 1));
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

void X7TesselInstance::setupPathHandler()
{
    if (contentCache())
        contentCache()->setPathHandler(new X7TesselPathHandler(m_stateMap));
}

void X7TesselInstance::setBaseTempo(double bpm)
{
    if (!(bpm > 0.0) || !std::isfinite(bpm))
        return;
    m_baseTempo.store(bpm);
    if (!syncGroup()) {
        m_tempo = bpm;
        m_connector->syncInfo()->tempo = bpm;
    }
}

void X7TesselInstance::setKeyInfo(const vey::SyncInfo::KeyInfo& key)
{
    if (key != m_key) {
        m_key = key;
        m_keyChanged = true;
    }
}

void X7TesselInstance::setSideChainTarget(vey::SideChainDsp* target)
{
    m_sideChainHeld = target;
    m_sideChainTarget.store(target, std::memory_order_release);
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

void X7TesselInstance::process(int, float** inputs, int outputChannels, float** outputs, int frames, int*,
                               float**)
{
    wzStreamInfo* stream = X7Instance::streamInfo();
    if (!stream || frames <= 0 || !m_channels[0])
        return;
    frames = std::min(frames, int(m_buffers[0].size()));
    for (int c = 0; c < Channels; ++c)
        std::fill(m_channels[c], m_channels[c] + frames, 0.0f);
    // Without a group the instance keeps its own clock at the set's tempo.
    const bool led = bool(syncGroup());
    if (!led && stream->tempo() != m_connector->syncInfo()->tempo)
        stream->setTempo(m_connector->syncInfo()->tempo);
    if (m_ownBeatRequested.exchange(false, std::memory_order_acquire) && !led) {
        const double beat = m_ownBeat.load(std::memory_order_relaxed);
        m_connector->syncInfo()->setCurrentBeat(beat);
        stream->setBeatPosition(beat);
    }
    int flags = 0;
    X7Instance::process(inputs, m_channels, frames, &flags, 0);
    if (outputs && outputChannels >= 2)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                outputs[c][i] += m_channels[c][i];
    // A channel without a post-fader point hears the dry pair with the first one, so that a
    // bus switched off its FX is not lost.
    if (vey::SideChainDsp* target = m_sideChainTarget.load(std::memory_order_acquire))
        vey::AudioBuffer::addStereoBuffers(target->input(0).channels(), m_channels + 2, frames);
    else if (outputs && outputChannels >= 2)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                outputs[c][i] += m_channels[c + 2][i];
    vey::SideChainSenderDsp::process(2, m_channels + 4, 0, nullptr, frames, nullptr, nullptr);
    if (!led)
        advanceSync(frames);
}

void X7TesselInstance::setPendingBeat(double beat)
{
    m_beat = beat;
    m_pendingBeat = true;
    m_ownBeat.store(beat, std::memory_order_relaxed);
    m_ownBeatRequested.store(true, std::memory_order_release);
}

double X7TesselInstance::readSyncInfo(const vey::refptr<vey::SyncInfo>& info, bool beatOnly, double)
{
    if (!info)
        return m_tempo;
    if (m_pendingBeat) {
        info->setCurrentBeat(m_beat);
        m_connector->syncInfo()->setCurrentBeat(m_beat);
        m_pendingBeat = false;
    }
    if (!beatOnly) {
        m_connector->syncInfo()->setCurrentBeat(info->currentBeat);
        m_connector->syncInfo()->tempo = info->tempo.load();
        m_tempo = info->tempo;
    }
    if (X7Instance::streamInfo())
        BeatTickTracker::update(info, mode(), X7Instance::streamInfo(), nullptr);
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
    readSyncInfo(groupInfo, isMaster, 0.0);
}

void X7TesselInstance::advance(const vey::refptr<vey::SyncInfo>&, bool, int frames)
{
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
