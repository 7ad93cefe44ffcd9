/*
 * Works out which screens to drive, on which CRTC, in which mode and at what rotation. ScanScreens
 * reads the DRM resources and the board's rotation, lets ScanOnce match connectors against the
 * existing plans, and scans a second time if departed screens were blocking CRTCs. SortAndLayout
 * then places the result from left to right. The caller's list is replaced only at the end, so a
 * failed query leaves it as it was.
 */
#include "QFFramework/DisplayPort/ScreenScan.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "core/sysroot/SysRoot.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace QF {
namespace Port {

namespace {

const char* const kWindowingFile = "modules/juce_gui_basics/native/juce_linuxfb_Windowing.cpp";

// Returns true only if the read reached the end of the file. After a read error out keeps the
// bytes received so far, and if the file cannot be opened out is not touched.
bool ReadFile(const std::string& boardPath, std::string& out)
{
    const int fd = qm25::sysroot::openInside(boardPath, O_RDONLY);
    if (fd < 0)
        return false;
    out.clear();
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            out.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    return n == 0;
}

// Device tree cells are big-endian whatever the CPU: the bytes 00 00 01 0E give 256 + 14 = 270.
// Fewer than four bytes count as 0.
int BigEndianProperty(const std::string& bytes)
{
    if (bytes.size() < 4)
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    return static_cast<int>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 |
                            uint32_t(b[3]));
}

// Both angles are in degrees; touch is converted to an index when a row is used.
struct ModelRow
{
    const char* prefix;
    int panel;
    int touch;
};

// "kestrel,qv65" behaves as the QV64 (decided: otherwise it runs sideways).
const ModelRow kModels[] = {
    {"kestrel,qt51", 90, 0},    {"kestrel,qn31", 90, 0},    {"kestrel,qn32", 90, 90},
    {"kestrel,qt52", 270, 270}, {"kestrel,qt53", 270, 270}, {"kestrel,qt54", 270, 270},
    {"kestrel,qt55", 270, 270}, {"kestrel,qt56", 270, 270}, {"kestrel,qv61", 270, 270},
    {"kestrel,qv62", 270, 270}, {"kestrel,qv63", 270, 270}, {"kestrel,qm21", 270, 270},
    {"kestrel,qm22", 270, 270}, {"kestrel,qm23", 270, 270}, {"kestrel,qm24", 270, 270},
    {"kestrel,qm25", 270, 270}, {"kestrel,qm26", 270, 270}, {"kestrel,qv64", 270, 270},
    {"kestrel,qv65", 270, 270},
};

} // namespace

// The index counts quarter turns. Angles are not normalised, so 360 or -90 also ends in the
// assertion.
int DegreesToTouchIndex(int degrees)
{
    switch (degrees) {
    case 0:
        return 0;
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        AssertionFailure(kWindowingFile, 1506);
        return 0;
    }
}

Rotation ReadRotation(bool accelerator)
{
    Rotation r;
    // Without the accelerator the default Rotation stands, whatever the board says.
    if (!accelerator)
        return r;
    std::string bytes;
    // An explicit property takes precedence over the model table. If the touch property cannot be
    // read, touch follows the panel's angle.
    if (ReadFile("/sys/firmware/devicetree/base/kestrel,panel-rotation", bytes)) {
        r.panelDegrees = BigEndianProperty(bytes);
        std::string touch;
        const int touchDegrees = ReadFile("/sys/firmware/devicetree/base/kestrel,touch-rotation", touch)
                                     ? BigEndianProperty(touch)
                                     : r.panelDegrees;
        r.touchIndex = DegreesToTouchIndex(touchDegrees);
        return r;
    }
    std::string compatible;
    ReadFile("/sys/firmware/devicetree/base/compatible", compatible);
    compatible = compatible.c_str(); // the first entry ends at its NUL
    // Matching by prefix also accepts longer names that begin with a row's text. The prefixes are
    // distinct and equally long, so at most one row fits; if none does, the default Rotation is
    // returned.
    for (const ModelRow& row : kModels)
        if (compatible.compare(0, std::char_traits<char>::length(row.prefix), row.prefix) == 0) {
            r.panelDegrees = row.panel;
            r.touchIndex = DegreesToTouchIndex(row.touch);
            return r;
        }
    return r;
}

namespace {

// Fills next with the usable screens and removes from current each one it finds again, so what
// remains in current has lost its display. Returns true if a connected screen got no CRTC.
bool ScanOnce(DrmApi& drm, const std::vector<uint32_t>& connectorIds, const std::vector<uint32_t>& crtcs,
              const Rotation& rotation, std::vector<ScreenPlan>& current, std::vector<ScreenPlan>& next)
{
    // Bit i stands for crtcs[i], as in the encoders' possible masks, and 32 bits limit the loops
    // to 32 CRTCs. Screens that have gone still count as holding theirs.
    uint32_t used = 0;
    for (const ScreenPlan& s : current)
        for (size_t i = 0; i < crtcs.size() && i < 32; ++i)
            if (crtcs[i] == s.crtcId)
                used |= 1u << i;
    bool leftWithoutCrtc = false;
    for (uint32_t id : connectorIds) {
        DrmConnectorInfo c;
        if (!drm.GetConnector(id, c) || !c.connected || c.modes.empty())
            continue;
        // The first mode listed serves if none is marked as preferred.
        DrmModeInfo mode = c.modes.front();
        for (const DrmModeInfo& m : c.modes)
            if (m.type & kModeTypePreferred) {
                mode = m;
                break;
            }
        auto old = std::find_if(current.begin(), current.end(),
                                [&](const ScreenPlan& s) { return s.connectorId == id; });
        uint32_t crtc = 0;
        if (old != current.end()) {
            // A known connector keeps its CRTC even when its size has changed.
            crtc = old->crtcId;
        } else {
            for (uint32_t encoder : c.encoders) {
                uint32_t possible = 0;
                if (!drm.GetEncoderPossibleCrtcs(encoder, possible))
                    continue;
                // Takes the first CRTC that the encoder can use and nobody holds: with possible
                // 0b11 and used 0b01 it is crtcs[1].
                for (size_t i = 0; i < crtcs.size() && i < 32 && !crtc; ++i)
                    if ((possible & (1u << i)) && !(used & (1u << i))) {
                        used |= 1u << i;
                        crtc = crtcs[i];
                    }
                if (crtc)
                    break;
            }
            if (!crtc) {
                leftWithoutCrtc = true;
                continue;
            }
        }
        const bool turned = rotation.panelDegrees == 90 || rotation.panelDegrees == 270;
        const int w = turned ? mode.vdisplay : mode.hdisplay;
        const int h = turned ? mode.hdisplay : mode.vdisplay;
        // Only the logical size is compared; on a match the old plan is kept whole, including its
        // mode.
        if (old != current.end() && old->bounds.width == w && old->bounds.height == h) {
            ScreenPlan kept = *old;
            kept.carriedOver = true;
            next.push_back(kept);
            current.erase(old);
            continue;
        }
        if (old != current.end())
            current.erase(old);
        ScreenPlan s;
        s.connectorId = id;
        s.connectorType = c.type;
        s.crtcId = crtc;
        s.mode = mode;
        s.rotation = rotation;
        s.bounds = RectT<int>(0, 0, w, h);
        next.push_back(s);
    }
    return leftWithoutCrtc;
}

} // namespace

bool ScanScreens(DrmApi& drm, bool accelerator, std::vector<ScreenPlan>& screens)
{
    std::vector<uint32_t> connectorIds, crtcs;
    if (!drm.GetResources(connectorIds, crtcs) || !drm.HasPlaneResources())
        return false;
    const Rotation rotation = ReadRotation(accelerator);
    std::vector<ScreenPlan> current = screens;
    for (ScreenPlan& s : current)
        s.carriedOver = false;
    std::vector<ScreenPlan> next;
    const bool leftWithoutCrtc = ScanOnce(drm, connectorIds, crtcs, rotation, current, next);
    // Suppose the only CRTC belongs to an unplugged screen and another has been plugged in. The
    // first pass finds no CRTC for the new one; the second starts from next, which lacks the old
    // screen, so the CRTC is free. Screens placed in the first pass keep theirs.
    if (leftWithoutCrtc && !current.empty()) {
        // Screens that were not carried over still hold CRTCs: free them and scan again.
        std::vector<ScreenPlan> again;
        ScanOnce(drm, connectorIds, crtcs, rotation, next, again);
        next = again;
    }
    SortAndLayout(next);
    screens = next;
    return true;
}

void SortAndLayout(std::vector<ScreenPlan>& screens)
{
    // DSI panels come first and connector ids settle the rest, so the order does not depend on how
    // the driver lists connectors.
    std::stable_sort(screens.begin(), screens.end(), [](const ScreenPlan& a, const ScreenPlan& b) {
        const bool aDsi = a.connectorType == kConnectorTypeDSI;
        const bool bDsi = b.connectorType == kConnectorTypeDSI;
        if (aDsi != bDsi)
            return aDsi;
        return a.connectorId < b.connectorId;
    });
    // Each screen starts where the previous one ends: widths of 1080 and 1920 give x positions of
    // 0 and 1080.
    int x = 0;
    for (ScreenPlan& s : screens) {
        s.bounds.x = x;
        s.bounds.y = 0;
        x += s.bounds.width;
    }
}

} // namespace Port
} // namespace QF
