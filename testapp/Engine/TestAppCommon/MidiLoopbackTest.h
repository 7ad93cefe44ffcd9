#pragma once

// Checks MIDI connections looped back in hardware: 256 note messages out of
// a render port must come back, the same and in order, on a capture port.

#include "QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "Engine/TestAppCommon/ThreadedTest.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace QF {

class LMidiLoopbackTest : public LThreadedTest, public LNotificationClient
{
public:
    struct MidiLoop
    {
        String captureReference; // a name or part of one, any case
        String renderReference;
    };

    static RCPtr<LMidiLoopbackTest> Create(const Array<MidiLoop>& loops);
    ~LMidiLoopbackTest() override;

    // 0 when every loop passed (or there are none), -1 at the first that fails.
    int32_t RunTest() override;
    NotificationHandlerResultCode OnMidiDataCaptured(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& notification);

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // 5 ms between messages and up to 1 s for the tail; tests shorten them.
    void SetTimings(uint32_t spacingMs, uint32_t tailMs)
    {
        mSpacingMs = spacingMs;
        mTailMs = tailMs;
    }
    Array<MidiMessage> GetRenderedMessages() const;
    Array<MidiMessage> GetCapturedMessages() const;

private:
    explicit LMidiLoopbackTest(const Array<MidiLoop>& loops);
    int32_t RunLoop(const MidiLoop& loop);
    int32_t Verify();

    RCPtr<LNotificationHandler<LMidiLoopbackTest>> mHandler;
    Array<MidiLoop> mLoops;
    RCPtr<LMidiCommInterface> mComm;
    // The same, for the delivery thread's identity check.
    std::atomic<const LNotificationDistributor*> mCommID{nullptr};
    RCPtr<LRefCountedObject> mCapturePort;
    RCPtr<LRefCountedObject> mRenderPort;
    Array<MidiMessage> mRenderedMessages;
    Array<MidiMessage> mCapturedMessages;
    std::atomic<int32_t> mCurrentLoop{0};
    mutable std::recursive_mutex mMutex;
    std::condition_variable_any mCapturedChanged;
    uint32_t mSpacingMs = 5;
    uint32_t mTailMs = 1000;
};

} // namespace QF
