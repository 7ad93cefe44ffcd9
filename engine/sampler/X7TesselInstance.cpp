#include "X7TesselInstance.h"

#include <root/BeatTickTracker.h>

#include <dsp/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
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

} // namespace

X7TesselInstance::X7TesselInstance(wzStreamInfo* streamInfo)
    : X7Instance(nullptr, streamInfo), m_connector(new vey::SyncInfowzStreamInfoConnector)
{
    m_streamManager.fixedLayout = true;
}

X7TesselInstance::~X7TesselInstance() = default;

void X7TesselInstance::setPendingBeat(double beat)
{
    m_beat = beat;
    m_pendingBeat = true;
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
    if (streamInfo())
        BeatTickTracker::update(info, mode(), streamInfo(), nullptr);
    return m_tempo;
}

void X7TesselInstance::advanceSync(int frames)
{
    m_connector->advance(frames, streamInfo());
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
