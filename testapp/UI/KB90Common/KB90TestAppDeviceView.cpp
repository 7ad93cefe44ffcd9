#include "UI/KB90Common/KB90TestAppDeviceView.h"

#include "QFFramework/ControlBase/Look.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/Platform/KB90FrameBuffer.h"
#include "UI/KB90Common/ShutdownPanel.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/System/Clock.h"

namespace QF {

namespace {
constexpr const char* kFile = "UI/KB90Common/KB90TestAppDeviceView";
constexpr int32_t kShutdownDelayMs = 6000;
} // namespace

LKB90TestAppDeviceView::LKB90TestAppDeviceView(const RCPtr<LControl>& parent, const String& name)
    : LTestAppDeviceView(parent, name), mMilliseconds(&GetMillisecondCounter)
{
}

void LKB90TestAppDeviceView::SetMillisecondSource(std::function<uint32_t()> source)
{
    mMilliseconds = source ? std::move(source) : std::function<uint32_t()>(&GetMillisecondCounter);
}

void LKB90TestAppDeviceView::PerformSystemShutdown()
{
    gDebugTracer.TraceLine(-1, "LKB90TestAppDeviceView::PerformSystemShutdown");
    if (mShutdownRequested) {
        gDebugTracer.TraceLine(
            -1, "LKB90TestAppDeviceView::PerformSystemShutdown: Shutdown has been already requested");
        return;
    }
    const RCPtr<LControl> top = GetTopLevelControl();
    if (!top) {
        AssertionFailure(kFile, 60);
        return;
    }
    // Without the panel nothing changes, so that a later press tries again.
    const RCPtr<LControl> child = top->FindChildByName(String("shutdownPanel"));
    if (!child || !dynamic_cast<LShutdownPanel*>(child.Get()))
        return;
    // Straight into the frame buffer: the picture stays on the display once
    // the user interface stops drawing.
    if (const RCPtr<LLook> look = child->GetLook(0)) {
        RCPtr<LBitmap> picture = look->GetImage();
        if (!picture && look->GetClientPart())
            picture = look->GetClientPart()->GetBitmap();
        if (picture)
            KB90::DrawImageToFrameBuffer(*picture);
    }
    SetVisible(false);
    child->SetVisible(true);
    mRequestTime = mMilliseconds();
    mShutdownRequested = true;
    mShutdownStarted = false;
    SubscribeIdle();
}

void LKB90TestAppDeviceView::ProcessIdle()
{
    LTestAppDeviceView::ProcessIdle();
    if (!mShutdownRequested || mShutdownStarted)
        return;
    // A signed difference measures the delay across the counter's wrap.
    const auto elapsed = static_cast<int32_t>(mMilliseconds() - mRequestTime);
    if (elapsed <= kShutdownDelayMs)
        return;
    gDebugTracer.TraceLine(-1, "LKB90TestAppDeviceView::ProcessIdle: Initiating shutdown");
    UnsubscribeIdle();
    mShutdownStarted = true;
    KB90::RunCommand("poweroff");
}

} // namespace QF
