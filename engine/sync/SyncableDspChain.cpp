/*
 * Lets a chain of nodes follow a group through a stream info of its own. Each block applySync
 * copies the group's clock into the connector, and advance then moves that copy and writes its
 * beat to the stream the nodes read. Being asked to lead throws.
 */
#include "engine/sync/SyncableDspChain.h"

#include <engine/root/BeatTickTracker.h>

#include <stdexcept>

namespace vey {

SyncableDspChain::SyncableDspChain()
    : m_ownStreamInfo(std::make_unique<wzStreamInfo>()),
      m_connector(makeRefcounted<SyncInfowzStreamInfoConnector>())
{
}

SyncableDspChain::~SyncableDspChain() = default;

bool SyncableDspChain::setStreamInfo(wzStreamInfo* info)
{
    // A null info keeps the earlier sample rate, yet the chain still counts as prepared
    // afterwards.
    if (info)
        m_ownStreamInfo->setSampleRate(info->sampleRate());
    m_prepared = 1;
    return DspChain::setStreamInfo(m_ownStreamInfo.get());
}

void SyncableDspChain::processTempo(int flags, double beatOffset)
{
    DspChain::processTempo(flags, beatOffset);
}

double SyncableDspChain::tempo()
{
    return m_connector->syncInfo()->tempo;
}

void SyncableDspChain::applySync(const refptr<SyncInfo>& groupInfo, bool isMaster, int)
{
    // Until setStreamInfo has run, blocks are ignored, and so is the master check below.
    if (!m_prepared)
        return;
    m_connector->copyFrom(groupInfo);
    if (isMaster || !m_ownStreamInfo)
        throw std::runtime_error("SyncableDspChain can't be a master.");
    BeatTickTracker::update(groupInfo, 1, m_ownStreamInfo.get(), this);
}

void SyncableDspChain::advance(const refptr<SyncInfo>&, bool, int frames)
{
    // Uses the connector's copy of the clock rather than the group's, which is left unchanged; the
    // next applySync overwrites that copy.
    m_connector->advance(frames, m_ownStreamInfo.get());
}

void SyncableDspChain::provideSync(refptr<SyncInfo>&)
{
    throw std::runtime_error("SyncableDspChain can't be a master.");
}

void SyncableDspChain::resetPhaseTo(const double&)
{
    throw std::runtime_error("SyncableDspChain can't perform a phase reset.");
}

} // namespace vey
