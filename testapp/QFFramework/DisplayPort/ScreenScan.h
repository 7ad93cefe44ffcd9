#pragma once

// Finding the player's screens: connected DRM connectors, their modes and
// CRTCs, panel and touch rotation from the device tree, and the left-to-right
// layout with the DSI panel first. Behind DrmApi so that it runs on a fake.

#include "QFFramework/Utilities/Graphics/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QF {
namespace Port {

constexpr uint32_t kModeTypePreferred = 8;
constexpr uint32_t kConnectorTypeDSI = 16;

struct DrmModeInfo
{
    uint16_t hdisplay = 0;
    uint16_t vdisplay = 0;
    uint32_t type = 0;
};

struct DrmConnectorInfo
{
    uint32_t id = 0;
    uint32_t type = 0;
    bool connected = false;
    std::vector<DrmModeInfo> modes;
    std::vector<uint32_t> encoders;
};

// The part of libdrm the scan uses.
class DrmApi
{
public:
    virtual ~DrmApi() = default;
    virtual bool GetResources(std::vector<uint32_t>& connectors, std::vector<uint32_t>& crtcs) = 0;
    virtual bool HasPlaneResources() = 0;
    virtual bool GetConnector(uint32_t id, DrmConnectorInfo& out) = 0;
    virtual bool GetEncoderPossibleCrtcs(uint32_t encoderId, uint32_t& mask) = 0;
};

struct Rotation
{
    int panelDegrees = 0; // handed to the rotating flipper
    int touchIndex = 0;   // 0..3 quarter turns
};

// Without the accelerator nothing is rotated. With it, the device tree's
// rotation properties, else the board model's row (read through BoardPath).
Rotation ReadRotation(bool accelerator);
int DegreesToTouchIndex(int degrees); // 0, 90, 180, 270; others assert (line 1506) and give 0

struct ScreenPlan
{
    uint32_t connectorId = 0;
    uint32_t connectorType = 0;
    uint32_t crtcId = 0;
    DrmModeInfo mode;
    Rotation rotation;
    RectT<int> bounds; // x on the desktop; logical width and height
    bool carriedOver = false;
};

// One scan: connected connectors with a mode and a free CRTC become screens;
// a current screen with the same connector and logical size is carried over.
// When a connector found no CRTC while old screens still hold theirs, those
// are dropped and the scan runs once more. Returns false (nothing changed)
// when the resources cannot be read.
bool ScanScreens(DrmApi& drm, bool accelerator, std::vector<ScreenPlan>& screens);
void SortAndLayout(std::vector<ScreenPlan>& screens);

} // namespace Port
} // namespace QF
