#include "Engine/TestAppCommon/MidiLoopbackTest.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace QF {

namespace {

constexpr const char* kFile = "Engine/TestAppCommon/MidiLoopbackTest";
constexpr const char* kCaptured = "NID_MIDI_DATA_CAPTURED";

String Format(const char* format, int value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return String(text);
}

// The listed port a reference names: the exact name, else the first that
// contains it in any case; the reference itself when none does.
String ResolvePortName(const StringArrayT& names, const String& reference)
{
    for (int32_t i = 0; i < names.GetCount(); ++i)
        if (names[i] == reference)
            return names[i];
    const String wanted = reference.ToLower();
    for (int32_t i = 0; i < names.GetCount(); ++i)
        if (names[i].ToLower().Find(wanted) >= 0)
            return names[i];
    return reference;
}

} // namespace

RCPtr<LMidiLoopbackTest> LMidiLoopbackTest::Create(const Array<MidiLoop>& loops)
{
    return RCPtr<LMidiLoopbackTest>(new LMidiLoopbackTest(loops));
}

LMidiLoopbackTest::LMidiLoopbackTest(const Array<MidiLoop>& loops)
    : mHandler(new LNotificationHandler<LMidiLoopbackTest>(this)), mLoops(loops)
{
}

LMidiLoopbackTest::~LMidiLoopbackTest() = default;

void LMidiLoopbackTest::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                            const ConstRCPtr<LNotification>& notification)
{
    if (mHandler && notification)
        mHandler->Handle(source, notification);
}

QFRESULT LMidiLoopbackTest::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mHandler)
        mHandler->Remove(distributor, name);
    return LNotificationClient::Unsubscribe(distributor, name);
}

int32_t LMidiLoopbackTest::RunTest()
{
    for (int32_t i = 0; i < mLoops.GetCount(); ++i) {
        mCurrentLoop = i;
        if (RunLoop(mLoops[i]) != 0)
            return -1;
    }
    return 0;
}

int32_t LMidiLoopbackTest::RunLoop(const MidiLoop& loop)
{
    Log(String("Acquiring MIDI manager"));
    const RCPtr<LMidiManager> manager = GetApplicationMidiManager();
    if (!manager) {
        AssertionFailure(kFile, 67);
        return -1;
    }
    bool failed = false;
    bool subscribed = false;
    Log(String("Acquiring MIDI communication interface"));
    mComm = manager->GetCommInterface();
    mCommID = mComm.Get();
    if (!mComm) {
        AssertionFailure(kFile, 74);
        failed = true;
    }
    if (!failed) {
        Log(String("Acquiring MIDI capture port reference: ") + loop.captureReference);
        StringArrayT names;
        LMidiCommInterface::GetCapturePortNames(names);
        if (manager->OpenInputPort(ResolvePortName(names, loop.captureReference), mCapturePort) < 0) {
            AssertionFailure(kFile, 82);
            failed = true;
        }
    }
    if (!failed) {
        Log(String("Acquiring MIDI render port reference: ") + loop.renderReference);
        StringArrayT names;
        LMidiCommInterface::GetRenderPortNames(names);
        if (manager->OpenOutputPort(ResolvePortName(names, loop.renderReference), mRenderPort) < 0) {
            AssertionFailure(kFile, 90);
            failed = true;
        }
    }
    if (!failed) {
        {
            std::lock_guard<std::recursive_mutex> lock(mMutex);
            mRenderedMessages.SetCount(0);
            mCapturedMessages.SetCount(0);
        }
        Log(String("Preparing MIDI messages for test"));
        for (int n = 0; n < 128; ++n) {
            mRenderedMessages.Add(MidiMessage(0x90, n, 0x40));
            mRenderedMessages.Add(MidiMessage(0x80, n, 0x40));
        }
        Log(String("Registering notification handler for capture MIDI data"));
        if (mHandler->Subscribe(&LMidiLoopbackTest::OnMidiDataCaptured,
                                RCPtr<LNotificationDistributor>(mComm.Get()), kCaptured) < 0) {
            AssertionFailure(kFile, 124);
            failed = true;
        } else {
            subscribed = true;
        }
    }
    if (!failed) {
        Log(Format("Sending out MIDI data: %d messages", mRenderedMessages.GetCount()));
        for (int32_t i = 0; i < mRenderedMessages.GetCount(); ++i) {
            if (mComm->SendMessage(mRenderPort, mRenderedMessages[i]) < 0) {
                AssertionFailure(kFile, 134);
                failed = true;
                break;
            }
            if (mSpacingMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(mSpacingMs));
        }
        if (!failed) {
            // The tail may still be on its way; a complete stream needs no more waiting.
            std::unique_lock<std::recursive_mutex> lock(mMutex);
            mCapturedChanged.wait_for(lock, std::chrono::milliseconds(mTailMs), [this] {
                return mCapturedMessages.GetCount() >= mRenderedMessages.GetCount();
            });
        }
    }
    if (subscribed)
        mHandler->Unsubscribe(RCPtr<LNotificationDistributor>(mComm.Get()), kCaptured);
    mCapturePort = nullptr;
    mRenderPort = nullptr;
    mCommID = nullptr;
    mComm = nullptr;
    if (failed)
        return -1;
    return Verify();
}

int32_t LMidiLoopbackTest::Verify()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    Log(Format("Rendered message count: %d", mRenderedMessages.GetCount()));
    Log(Format("Captured message count: %d", mCapturedMessages.GetCount()));
    if (mRenderedMessages.GetCount() != mCapturedMessages.GetCount())
        return -1;
    int32_t result = 0;
    for (int32_t ix = 0; ix < mRenderedMessages.GetCount(); ++ix) {
        const MidiMessage& r = mRenderedMessages[ix];
        const MidiMessage& c = mCapturedMessages[ix];
        if (r.GetCount() != c.GetCount()) {
            AssertionFailure(kFile, 170);
            char text[160];
            std::snprintf(text, sizeof text,
                          "Message size verification failed: ix=%d, renderedSize=%d, capturedSize=%d", ix,
                          r.GetCount(), c.GetCount());
            Log(String(text));
            result = -1;
        } else if (std::memcmp(r.GetData(), c.GetData(), static_cast<size_t>(r.GetCount())) != 0) {
            AssertionFailure(kFile, 176);
            Log(Format("Message data verification failed: ix=%d", ix));
            Log(String("Rendered: ") + MidiBytesToHex(r));
            Log(String("Captured: ") + MidiBytesToHex(c));
            result = -1;
        }
    }
    return result;
}

NotificationHandlerResultCode
LMidiLoopbackTest::OnMidiDataCaptured(const RCPtr<LNotificationDistributor>& source,
                                      const ConstRCPtr<LNotification>& notification)
{
    const auto* record = dynamic_cast<const LMidiCaptureNotificationData*>(notification->GetPayload().Get());
    if (!record) {
        AssertionFailure(kFile, 43);
        return 1;
    }
    if (!source || source.Get() != mCommID.load()) {
        AssertionFailure(kFile, 44);
        return 1;
    }
    const int32_t index = mCurrentLoop;
    if (index < 0 || index >= mLoops.GetCount() ||
        record->mPortName.ToLower().Find(mLoops[index].captureReference.ToLower()) < 0)
        return 1;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        mCapturedMessages.Add(
            MidiMessage(record->mMessage.GetData(), static_cast<uint32_t>(record->mMessage.GetCount())));
    }
    mCapturedChanged.notify_all();
    return 1;
}

Array<MidiMessage> LMidiLoopbackTest::GetRenderedMessages() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mRenderedMessages;
}

Array<MidiMessage> LMidiLoopbackTest::GetCapturedMessages() const
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return mCapturedMessages;
}

} // namespace QF
