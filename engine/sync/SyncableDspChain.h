#pragma once

#include "engine/sync/SyncInfowzStreamInfoConnector.h"
#include "engine/sync/Syncable.h"

#include <engine/nodes/DspChain.h>
#include <dsp/framework/wzStreamInfo.h>

#include <memory>

namespace vey {

// A chain whose nodes follow a sync group: it keeps its own stream info, which the
// group's tempo and beat drive every block. It can only follow, never lead.
class SyncableDspChain : public Syncable, public DspChain
{
public:
    SyncableDspChain();
    ~SyncableDspChain() override;

    // Takes only the sample rate; the nodes always see the chain's own stream info.
    bool setStreamInfo(wzStreamInfo* info) override;
    void processTempo(int flags, double beatOffset) override;

    double tempo() override;
    void applySync(const refptr<SyncInfo>& groupInfo, bool isMaster, int frames) override;
    void advance(const refptr<SyncInfo>& groupInfo, bool isMaster, int frames) override;
    // Both throw std::runtime_error.
    void provideSync(refptr<SyncInfo>& groupInfo) override;
    void resetPhaseTo(const double& beat) override;

    wzStreamInfo* ownStreamInfo() const { return m_ownStreamInfo.get(); }
    const refptr<SyncInfowzStreamInfoConnector>& connector() const { return m_connector; }
    bool isPrepared() const { return m_prepared != 0; }

private:
    std::unique_ptr<wzStreamInfo> m_ownStreamInfo;
    refptr<SyncInfowzStreamInfoConnector> m_connector;
    uint8_t m_prepared = 0;
};

} // namespace vey
