/*
 * Checks how panel and touch rotation are read from device-tree files and how connected outputs
 * become placed screens. The fixture writes those files under a test sysroot, so ReadRotation and
 * ScanScreens see only what a test has put there. ScanScreens takes its connectors and CRTCs from
 * a fake DRM object, and its vector is both input and output: a later scan compares against the
 * screens left by the earlier one.
 */
#include "QFFramework/DisplayPort/ScreenScan.h"
#include "tests/support/AssertionRecorder.h"
#include "tests/support/FakeDrmApi.h"
#include "tests/support/Interlock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using namespace QF::Port;

// Device-tree properties inside the test sysroot; removed again by the fixture.
struct DeviceTree : testing::Test
{
    DeviceTree()
    {
        std::string path = qm25ta::GetInterlockState().sysroot;
        // mkdir makes one level at a time, so each parent comes first. Its result is ignored
        // because the directories may remain from an earlier test.
        for (const char* part : {"/sys/firmware", "/devicetree", "/base"}) {
            path += part;
            ::mkdir(path.c_str(), 0755);
        }
        base = path;
        Clear();
    }
    ~DeviceTree() override { Clear(); }
    void Clear()
    {
        for (const char* name : {"kestrel,panel-rotation", "kestrel,touch-rotation", "compatible"})
            std::remove((base + "/" + name).c_str());
    }
    void Property(const char* name, uint32_t degrees)
    {
        // The most significant byte comes first, as in device-tree cells: 180 is written as 00 00
        // 00 B4.
        const char bytes[4] = {char(degrees >> 24), char(degrees >> 16), char(degrees >> 8), char(degrees)};
        std::ofstream(base + "/" + name, std::ios::binary).write(bytes, 4);
    }
    void Compatible(const char* text)
    {
        // Exactly 32 bytes are written whatever the text, so every literal must be padded with
        // NULs to 31 characters plus its terminator. A shorter one would be read past its end.
        std::ofstream(base + "/compatible", std::ios::binary).write(text, 32);
    }
    std::string base;
};

TEST_F(DeviceTree, RotationSources)
{
    Compatible("kestrel,qt51\0kestrel,rk3399\0\0\0\0");
    EXPECT_EQ(ReadRotation(false).panelDegrees, 0) << "no accelerator: nothing turns";
    Rotation r = ReadRotation(true);
    EXPECT_EQ(r.panelDegrees, 90);
    EXPECT_EQ(r.touchIndex, 0);

    Compatible("kestrel,qv65\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");
    r = ReadRotation(true);
    EXPECT_EQ(r.panelDegrees, 270) << "treated as the QV64";
    EXPECT_EQ(r.touchIndex, 3);

    // The compatible file still names qv65, so 180 instead of 270 shows that the property wins
    // over the model.
    Property("kestrel,panel-rotation", 180);
    r = ReadRotation(true);
    EXPECT_EQ(r.panelDegrees, 180);
    EXPECT_EQ(r.touchIndex, 2) << "touch follows the panel without its own property";

    qm25ta::AssertionRecorder assertions;
    // The panel property still says 180, which alone would give index 2. The 45 is not a quarter
    // turn, so the index falls to 0 and an assertion is recorded.
    Property("kestrel,touch-rotation", 45);
    EXPECT_EQ(ReadRotation(true).touchIndex, 0);
    EXPECT_TRUE(assertions.Has("juce_linuxfb_Windowing.cpp", 1506));
}

TEST_F(DeviceTree, ScreensSortedDsiFirstAndLaidOutLeftToRight)
{
    qm25ta::FakeDrmApi drm;
    // Added before the DSI panel on purpose, so the order checked below can only come from
    // sorting.
    drm.Add(40, 11 /* HDMI */, 1920, 1080, 400, 0b11);
    drm.Add(50, kConnectorTypeDSI, 1280, 800, 500, 0b11);
    QF::Port::DrmConnectorInfo off;
    off.id = 60;
    drm.connectors.push_back(off); // not connected: skipped
    std::vector<ScreenPlan> screens;
    ASSERT_TRUE(ScanScreens(drm, false, screens));
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].connectorId, 50u);
    EXPECT_EQ(screens[0].bounds, QF::RectT<int>(0, 0, 1280, 800));
    EXPECT_EQ(screens[1].bounds, QF::RectT<int>(1280, 0, 1920, 1080));
    EXPECT_NE(screens[0].crtcId, screens[1].crtcId);

    // A hot-plug scan with the same connectors keeps the screens.
    ASSERT_TRUE(ScanScreens(drm, false, screens));
    EXPECT_TRUE(screens[0].carriedOver);
    EXPECT_EQ(screens[1].bounds.x, 1280);

    drm.resourcesFail = true;
    EXPECT_FALSE(ScanScreens(drm, false, screens));
    EXPECT_EQ(screens.size(), 2u) << "nothing changes";
}

TEST_F(DeviceTree, PortraitPanelAndCrtcHandOver)
{
    Compatible("kestrel,qt51\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");
    qm25ta::FakeDrmApi drm;
    drm.crtcs = {31};
    drm.Add(50, kConnectorTypeDSI, 1280, 800, 500, 0b1);
    std::vector<ScreenPlan> screens;
    ASSERT_TRUE(ScanScreens(drm, true, screens));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].bounds, QF::RectT<int>(0, 0, 800, 1280)) << "portrait from a landscape mode";
    EXPECT_EQ(screens[0].rotation.touchIndex, 0);

    // The panel goes away and another output wants the only CRTC.
    drm.connectors.clear();
    // CRTC 31 is still held by the screen of connector 50 in the vector, so it must be released
    // before connector 70 can have it.
    drm.Add(70, 11, 1024, 768, 700, 0b1);
    ASSERT_TRUE(ScanScreens(drm, true, screens));
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].connectorId, 70u);
    EXPECT_EQ(screens[0].crtcId, 31u) << "freed by the second pass";
}

} // namespace
