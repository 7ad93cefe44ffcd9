/*
 * Runs the display test as a small state machine. InitializeAsync lists the displays and starts a
 * worker, which waits until they all answer, enables decoding, waits again, uploads the pictures
 * and sets Initialized; from then on encoder steps move through the subtests. mStateMutex guards
 * the public operations, but the worker must not take it, because Uninitialize and InitializeAsync
 * join the worker while holding it. mDisplays belongs to the worker during Initialing and to the
 * holder of the mutex afterwards. State changes and verification results reach observers as
 * notifications.
 */
#include "Engine/KB90Common/JogWheelDisplayTestEngine.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/JogWheelDisplayTestImageProvider.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "Engine/KB90Common/JogWheelDisplayTestEngine";
constexpr int32_t kDisplayFunctionID = 1;
constexpr uint32_t kFirstInquiryDelayMs = 1000;
// Wait between enabling image decoding and asking the displays again.
constexpr uint32_t kDecodingStartMs = 20000;
constexpr uint32_t kRetryMs = 500;
constexpr uint32_t kInquiryTimeoutMs = 500;
constexpr uint32_t kInquiryPauseMs = 20;
constexpr uint32_t kOffPauseMs = 50;

// One row per subtest, indexed by the Subtest value, so the rows must keep the order of that enum.
// The slots 1 to 4 are those that UploadTestImages fills.
struct SubtestLook
{
    uint16_t mask;
    uint8_t slot;
    double brightness;
};

// What entering each subtest shows on every display.
constexpr SubtestLook kSubtests[] = {
    {0x0000, 0, 1.0},  // Off
    {0x0001, 1, 1.0},  // WhiteSquare: image 0
    {0x0014, 0, 1.0},  // WhiteRings: elements 2 and 4, coloured white
    {0x0001, 2, 1.0},  // Brightness100%: image 1
    {0x0001, 3, 0.25}, // Brightness25%: image 2
    {0x0001, 4, 1.0},  // DisplayID: image 3
};

} // namespace

RCPtr<LJogWheelDisplayTestEngine>
LJogWheelDisplayTestEngine::Create(std::shared_ptr<JogWheelDisplayTestClock> clock)
{
    return RCPtr<LJogWheelDisplayTestEngine>(new LJogWheelDisplayTestEngine(std::move(clock)));
}

// Without a clock the engine uses the steady one. The encoder client is given the engine as its
// receiver, and the flag records that this reference was counted, so that
// RemoveContainedReferences takes it back once.
LJogWheelDisplayTestEngine::LJogWheelDisplayTestEngine(std::shared_ptr<JogWheelDisplayTestClock> clock)
    : mClock(clock ? std::move(clock) : std::make_shared<JogWheelDisplayTestClock>())
{
    mHandler = RCPtr<LNotificationHandler<LJogWheelDisplayTestEngine>>(
        new LNotificationHandler<LJogWheelDisplayTestEngine>(this));
    if (!mHandler)
        ThrowNullPointer("Failed to create LNotificationHandler", kFile, 23);
    mEncoderClient = LEncoderMidiClient::Create(0, 0, RCPtr<LEncoderMidiClientCallbackReceiver>(this));
    if (!mEncoderClient)
        ThrowNullPointer("Failed to create LEncoderMidiClient", kFile, 26);
    // The encoder client holds the engine as its receiver: a back reference.
    AdjustContainedRefCount(+1);
    mHoldsBackReference = true;
}

// The order matters: the worker and the encoder callbacks both use mDisplays, so the worker is
// ended and the encoder client stopped before the list is cleared.
LJogWheelDisplayTestEngine::~LJogWheelDisplayTestEngine()
{
    Uninitialize();
    // Uninitialize joins only during Initialing. A worker that finished normally is still
    // joinable, and destroying a joinable std::thread ends the program.
    if (mWorker.joinable())
        mWorker.join();
    if (mEncoderClient) {
        mEncoderClient->Stop();
        mEncoderClient->SetCallbackReceiver(nullptr);
    }
    mEncoderClient = nullptr;
    mDisplays.clear();
    mHandler = nullptr;
}

const char* LJogWheelDisplayTestEngine::StateName(int32_t state)
{
    switch (state) {
    case NotInitialized:
        return "NotInitialized";
    case Initialing:
        return "Initialing";
    case Initialized:
        return "Initialized";
    default:
        return "UNKNOWN";
    }
}

const char* LJogWheelDisplayTestEngine::SubtestName(int32_t subtest)
{
    // Same order as the Subtest enum, since the value is the index.
    static const char* const names[] = {"Off",           "WhiteSquare", "WhiteRings", "Brightness100%",
                                        "Brightness25%", "DisplayID"};
    return subtest >= 0 && subtest <= DisplayID ? names[subtest] : "UNKNOWN";
}

void LJogWheelDisplayTestEngine::Log(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Cuts text longer than 511 characters instead of overrunning the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gDebugTracer.TraceLine(-1, "LJogWheelDisplayTestEngine: %s", text);
}

void LJogWheelDisplayTestEngine::Post(uint8_t kind, int32_t value)
{
    // Each notification gets a payload of its own, so a later Post cannot change one that an
    // observer still holds.
    RCPtr<JogWheelDisplayTestEngineChangedNotification> payload(
        new JogWheelDisplayTestEngineChangedNotification);
    payload->kind = kind;
    payload->value = value;
    LNotificationCenter::PostNotification(kChangedNotification, RCPtr<LRefCountedObject>(payload.Get()),
                                          GetDefaultNotificationCenter());
}

// Takes no lock, since the worker calls it too; mState is atomic for that reason. It posts even if
// the state stays the same.
void LJogWheelDisplayTestEngine::SetState(int32_t state)
{
    Log("mState: %s -> %s", StateName(mState), StateName(state));
    mState = state;
    Post(JogWheelDisplayTestEngineChangedNotificationPayload::StateChanged, state);
}

QFRESULT LJogWheelDisplayTestEngine::Initialize(const JogWheelDisplayTestEngineSettings& settings)
{
    // Recursive, because InitializeAsync locks the same mutex again further down.
    std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    if (mState != NotInitialized)
        return static_cast<QFRESULT>(0x8000FFFFu);
    mDisplayIDSubtestEnabled = settings.displayIDSubtestEnabled;
    mDecrementMessages = settings.decrementMessages;
    mIncrementMessages = settings.incrementMessages;
    mEncoderClient->SetEncoderMessages(mDecrementMessages, mIncrementMessages);
    return InitializeAsync();
}

QFRESULT LJogWheelDisplayTestEngine::Start()
{
    Log("starting listening to encoder");
    // The result goes just to the log; the caller gets that of InitializeAsync, which is 1 if
    // Initialize has already started the worker. Encoder steps that arrive before Initialized are
    // ignored.
    const QFRESULT result = mEncoderClient->Start();
    Log("start listening to encoder result: 0x%08X", static_cast<uint32_t>(result));
    return InitializeAsync();
}

void LJogWheelDisplayTestEngine::Stop()
{
    // Done while the state still allows it, and without effect unless Initialized. Stop neither
    // aborts a running worker nor changes the state.
    ResetToOff();
    Log("stoppping listening to encoder");
    mEncoderClient->Stop();
    Log("stopped listening to encoder");
}

QFRESULT LJogWheelDisplayTestEngine::InitializeAsync()
{
    std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    Log("InitializeAsync: mState=%s", StateName(mState));
    if (mState == Initialing || mState == Initialized)
        return 1;
    SetState(Initialing);
    // Withdraws an earlier verification, as the sequence starts over.
    Post(JogWheelDisplayTestEngineChangedNotificationPayload::Verification, 0);
    // The previous worker has ended (it set the state back), so the list is
    // nobody else's now.
    if (mWorker.joinable())
        mWorker.join();
    FindDisplays();
    // Cleared after the old worker has been joined and before the new one starts; an abort left
    // over from Uninitialize would otherwise end the new worker at its first wait.
    mAbort = false;
    mWorker = std::thread([this] { InitDisplayWorker(); });
    return 0;
}

void LJogWheelDisplayTestEngine::FindDisplays()
{
    std::vector<JogWheelDisplayEntry> displays;
    MidiPortProperties port;
    // Port indexes are tried from 0 until the first negative result. The position in the list
    // later decides which digit a display shows.
    for (int32_t i = 0; GetMidiPortProperties(kDisplayFunctionID, i, port) >= 0; ++i)
        displays.push_back({LJogWheelDisplayController::Create(), port});
    mDisplays.swap(displays);
}

// Sleeps until the time is up or Uninitialize sets mAbort, and returns at once if it is already
// set.
bool LJogWheelDisplayTestEngine::WaitForAbort(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(mAbortMutex);
    // Fixed once, so that spurious wake-ups, after which the loop waits again, do not lengthen the
    // total time.
    const JogWheelDisplayTestClock::TimePoint deadline =
        mClock->Now() + std::chrono::milliseconds(milliseconds);
    while (!mAbort && mClock->Now() < deadline)
        mClock->WaitUntil(mAbortCondition, lock, deadline);
    return mAbort;
}

// Asks each display even after one has failed, and is true only if all answered. With no displays
// it is true as well, so the worker then reaches Initialized after its two fixed waits, 21
// seconds.
bool LJogWheelDisplayTestEngine::InquireAllDisplays()
{
    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    bool all = true;
    for (const JogWheelDisplayEntry& display : mDisplays) {
        if (inquirer->Inquire(display.port.inputPortName, display.port.outputPortName, 0x7F, 1,
                              kInquiryTimeoutMs) < 0)
            all = false;
        mClock->Sleep(kInquiryPauseMs);
    }
    return all;
}

void LJogWheelDisplayTestEngine::EnableImageDecodingOnAllDisplays()
{
    for (JogWheelDisplayEntry& display : mDisplays) {
        Log("Sending \"Enable Image Deconding\" command to MIDI port \"%s\"",
            display.port.outputPortName.GetCString());
        // A port that was already open is left open; one opened here is closed again. If opening
        // fails, the display is skipped.
        const bool wasOpen = display.controller->IsOpen();
        if (!wasOpen)
            display.controller->Open(display.port);
        if (display.controller->IsOpen())
            display.controller->EnableImageDecoding();
        if (!wasOpen)
            display.controller->Close();
    }
}

void LJogWheelDisplayTestEngine::UploadTestImages()
{
    const JogWheelDisplayTestImageProvider provider;
    // These three pictures are the same for each display, so they are fetched once, outside the
    // loop.
    const RCPtr<LIBuffer> white = provider.GetImage(0, 0);
    const RCPtr<LIBuffer> full = provider.GetImage(1, 0);
    const RCPtr<LIBuffer> quarter = provider.GetImage(2, 0);
    for (size_t i = 0; i < mDisplays.size(); ++i) {
        JogWheelDisplayEntry& display = mDisplays[i];
        // The digit depends on the position in the list: the first display gets 1, any other gets
        // 2.
        const RCPtr<LIBuffer> number = provider.GetImage(3, static_cast<int32_t>(i));
        display.controller->Open(display.port);
        // Image n goes to slot n + 1, which is what the rows of kSubtests rely on.
        display.controller->UploadImage(1, white);
        display.controller->UploadImage(2, full);
        display.controller->UploadImage(3, quarter);
        display.controller->UploadImage(4, number);
        // Opaque black for element 0 and opaque white for elements 2 and 4, the two that
        // WhiteRings shows with mask 0x0014.
        display.controller->SetDisplayElementARGB(0, 0xFF000000u);
        display.controller->SetDisplayElementARGB(2, 0xFFFFFFFFu);
        display.controller->SetDisplayElementARGB(4, 0xFFFFFFFFu);
        display.controller->Close();
    }
}

// An abort is noticed only in WaitForAbort, so an inquiry round or an upload in progress runs to
// its end first. After an abort the state returns to NotInitialized, which permits a new
// InitializeAsync.
void LJogWheelDisplayTestEngine::InitDisplayWorker()
{
    Log("initDisplayWorker thread started");
    bool aborted = WaitForAbort(kFirstInquiryDelayMs);
    while (!aborted && !InquireAllDisplays())
        aborted = WaitForAbort(kRetryMs);
    if (!aborted) {
        EnableImageDecodingOnAllDisplays();
        aborted = WaitForAbort(kDecodingStartMs);
        while (!aborted && !InquireAllDisplays())
            aborted = WaitForAbort(kRetryMs);
    }
    Log("initDisplayWorker thread aborted: %d", aborted ? 1 : 0);
    if (aborted) {
        SetState(NotInitialized);
    } else {
        // Comes before Initialized is set, because from that moment the encoder thread may use the
        // same controllers.
        UploadTestImages();
        SetState(Initialized);
    }
    Log("initDisplayWorker thread exited");
}

// Expects the caller to hold mStateMutex with the state Initialized. All ports are opened first
// and closed last, so the displays change one right after the other. A value outside the table
// sends nothing but is still stored.
void LJogWheelDisplayTestEngine::EnterSubtest(int32_t subtest)
{
    for (JogWheelDisplayEntry& display : mDisplays)
        display.controller->Open(display.port);
    Log("entering subtest %s", SubtestName(subtest));
    if (subtest >= Off && subtest <= DisplayID) {
        const SubtestLook& look = kSubtests[subtest];
        for (JogWheelDisplayEntry& display : mDisplays) {
            display.controller->EnableDisplayElements(look.mask, look.slot, 0);
            // Off hides the elements, then pauses before setting the brightness. With two displays
            // this takes 100 ms.
            if (subtest == Off)
                mClock->Sleep(kOffPauseMs);
            display.controller->SetDisplayBrightness(look.brightness);
        }
    }
    for (JogWheelDisplayEntry& display : mDisplays)
        display.controller->Close();
    mSubtest = subtest;
}

void LJogWheelDisplayTestEngine::NextSubtest()
{
    std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    if (mState != Initialized)
        return;
    // The last subtest is Brightness25, or DisplayID if that is enabled. Reaching it posts
    // Verification 1; further steps forward do nothing.
    switch (mSubtest) {
    case Off:
    case WhiteSquare:
    case WhiteRings:
        EnterSubtest(mSubtest + 1);
        break;
    case Brightness100:
        EnterSubtest(Brightness25);
        if (!mDisplayIDSubtestEnabled)
            Post(JogWheelDisplayTestEngineChangedNotificationPayload::Verification, 1);
        break;
    case Brightness25:
        if (mDisplayIDSubtestEnabled) {
            EnterSubtest(DisplayID);
            Post(JogWheelDisplayTestEngineChangedNotificationPayload::Verification, 1);
        }
        break;
    default:
        break;
    }
}

void LJogWheelDisplayTestEngine::PreviousSubtest()
{
    std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    if (mState != Initialized)
        return;
    // Stops at Off. Stepping back posts no Verification 0, so a result already reported stands
    // until ResetToOff or a new initialisation.
    if (mSubtest > Off && mSubtest <= DisplayID)
        EnterSubtest(mSubtest - 1);
}

void LJogWheelDisplayTestEngine::ResetToOff()
{
    std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    if (mState != Initialized)
        return;
    EnterSubtest(Off);
    Post(JogWheelDisplayTestEngineChangedNotificationPayload::Verification, 0);
}

// Ends a running initialisation and waits for the worker. From Initialized it only changes the
// state; the finished thread is joined by the next InitializeAsync or the destructor.
void LJogWheelDisplayTestEngine::Uninitialize()
{
    std::lock_guard<std::recursive_mutex> lock(mStateMutex);
    if (mState == Initialing) {
        Log("starting initDisplayWorker abort");
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the worker's
            // check and its wait. The lock is released before the join, because the worker needs
            // it to return from the wait.
            std::lock_guard<std::mutex> abortLock(mAbortMutex);
            mAbort = true;
            mAbortCondition.notify_all();
        }
        if (mWorker.joinable())
            mWorker.join();
        Log("finished initDisplayWorker abort");
    }
    // Set after the join, so it overrides Initialized if the worker finished before it saw the
    // abort.
    SetState(NotInitialized);
}

void LJogWheelDisplayTestEngine::OnEncoderDecrement()
{
    PreviousSubtest();
}

void LJogWheelDisplayTestEngine::OnEncoderIncrement()
{
    NextSubtest();
}

void LJogWheelDisplayTestEngine::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& notification)
{
    if (notification && mHandler)
        mHandler->Handle(source, notification);
}

QFRESULT LJogWheelDisplayTestEngine::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                                 const char* name)
{
    // Removes the handler's entry for this name before the base class drops the subscription
    // itself.
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LNotificationClient::Unsubscribe(distributor, name);
}

// Undoes the back reference made in the constructor. The flag makes a repeated call harmless to
// the count.
QFRESULT LJogWheelDisplayTestEngine::RemoveContainedReferences()
{
    if (mEncoderClient)
        mEncoderClient->SetCallbackReceiver(nullptr);
    if (mHoldsBackReference) {
        mHoldsBackReference = false;
        AdjustContainedRefCount(-1);
    }
    return LNotificationClient::RemoveContainedReferences();
}

} // namespace QF
