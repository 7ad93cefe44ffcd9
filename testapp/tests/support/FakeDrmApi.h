/*
 * Answers display queries from tables that a test fills, in place of a graphics device. Add enters
 * a connector together with the mask of its encoder, so the ids from GetResources lead through
 * GetConnector to an encoder and from there to its mask.
 */
#pragma once

#include "QFFramework/DisplayPort/ScreenScan.h"

#include <map>
#include <vector>

namespace qm25ta {

// A connector, encoder and CRTC table in memory.
class FakeDrmApi : public QF::Port::DrmApi
{
public:
    std::vector<uint32_t> crtcs{31, 32};
    std::vector<QF::Port::DrmConnectorInfo> connectors;
    // As in DRM, bit n of a mask stands for index n of the CRTC list, not for an id: with {31,
    // 32}, mask 2 means CRTC 32.
    std::map<uint32_t, uint32_t> encoderCrtcs; // encoder id → possible-CRTC mask
    bool resourcesFail = false;

    bool GetResources(std::vector<uint32_t>& ids, std::vector<uint32_t>& crtcOut) override
    {
        if (resourcesFail)
            return false;
        ids.clear();
        for (const auto& c : connectors)
            ids.push_back(c.id);
        crtcOut = crtcs;
        return true;
    }
    bool HasPlaneResources() override { return true; }
    bool GetConnector(uint32_t id, QF::Port::DrmConnectorInfo& out) override
    {
        for (const auto& c : connectors)
            if (c.id == id) {
                out = c;
                return true;
            }
        return false;
    }
    bool GetEncoderPossibleCrtcs(uint32_t encoderId, uint32_t& mask) override
    {
        auto it = encoderCrtcs.find(encoderId);
        if (it == encoderCrtcs.end())
            return false;
        mask = it->second;
        return true;
    }

    // A connected output with one preferred mode.
    void Add(uint32_t id, uint32_t type, uint16_t w, uint16_t h, uint32_t encoder, uint32_t crtcMask)
    {
        QF::Port::DrmConnectorInfo c;
        c.id = id;
        c.type = type;
        c.connected = true;
        c.modes.push_back({w, h, QF::Port::kModeTypePreferred});
        c.encoders.push_back(encoder);
        connectors.push_back(c);
        // An encoder added twice keeps the last mask, which then holds for both connectors.
        encoderCrtcs[encoder] = crtcMask;
    }
};

} // namespace qm25ta
