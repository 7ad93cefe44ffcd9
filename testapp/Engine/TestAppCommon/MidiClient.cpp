#include "Engine/TestAppCommon/MidiClient.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "Engine/TestAppCommon/MidiManager.h"

#include <algorithm>
#include <mutex>

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/MidiClient";
constexpr const char* kCaptured = "NID_MIDI_DATA_CAPTURED";
constexpr QFRESULT kNotOpen = static_cast<QFRESULT>(0x80000004u);

// Clients are made on the main, test and engine threads.
std::mutex gLiveClientsMutex;
std::vector<LMidiClient*>& LiveClients()
{
    static std::vector<LMidiClient*> clients;
    return clients;
}
} // namespace

LMidiClient::LMidiClient(const String& inputPortName, const String& outputPortName,
                         const RCPtr<LMidiClientCallbackReceiver>& receiver)
    : mInputPortName(inputPortName), mOutputPortName(outputPortName), mReceiver(receiver)
{
    std::lock_guard<std::mutex> lock(gLiveClientsMutex);
    LiveClients().push_back(this);
}

LMidiClient::~LMidiClient()
{
    // Subscribed clients were closed when their last outside reference went;
    // what is left holds no capture registration.
    mRenderPort = nullptr;
    mCapturePort = nullptr;
    mComm = nullptr;
    std::lock_guard<std::mutex> lock(gLiveClientsMutex);
    auto& clients = LiveClients();
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
}

std::vector<LMidiClient*> LMidiClient::GetLiveClients()
{
    std::lock_guard<std::mutex> lock(gLiveClientsMutex);
    return LiveClients();
}

RCPtr<LMidiClient> LMidiClient::CreateForPorts(const String& inputPortName, const String& outputPortName,
                                               const RCPtr<LMidiClientCallbackReceiver>& receiver)
{
    return RCPtr<LMidiClient>(new LMidiClient(inputPortName, outputPortName, receiver));
}

RCPtr<LMidiClient> LMidiClient::Create(int32_t functionID, int32_t functionIndex,
                                       const RCPtr<LMidiClientCallbackReceiver>& receiver)
{
    MidiPortProperties ports;
    if (GetMidiPortProperties(functionID, functionIndex, ports) < 0)
        AssertionFailure(kFile, 96);
    return CreateForPorts(receiver ? ports.inputPortName : String(), ports.outputPortName, receiver);
}

QFRESULT LMidiClient::Open()
{
    const QFRESULT result = OpenPorts();
    mOpen = result >= 0;
    return result;
}

QFRESULT LMidiClient::Close()
{
    ClosePorts();
    mOpen = false;
    return 0;
}

QFRESULT LMidiClient::OpenPorts()
{
    ClosePorts();
    if (mInputPortName.IsEmpty() && mOutputPortName.IsEmpty())
        return QF_E_INVALIDARG;
    const RCPtr<LMidiManager> manager = GetApplicationMidiManager();
    if (!manager) {
        AssertionFailure(kFile, 160);
        return QF_E_FAIL;
    }
    mComm = manager->GetCommInterface();
    if (!mComm) {
        AssertionFailure(kFile, 166);
        return QF_E_FAIL;
    }
    if (!mOutputPortName.IsEmpty()) {
        const QFRESULT result = manager->OpenOutputPort(mOutputPortName, mRenderPort);
        if (result < 0) {
            ClosePorts();
            return result;
        }
    }
    if (!mInputPortName.IsEmpty()) {
        const QFRESULT result = manager->OpenInputPort(mInputPortName, mCapturePort);
        mCapturePortID = mCapturePort ? mComm->GetPortID(mCapturePort) : nullptr;
        if (result < 0) {
            ClosePorts();
            return result;
        }
        if (mCaptureEnabled) {
            const QFRESULT subscribed = SubscribeCapture();
            if (subscribed < 0) {
                ClosePorts();
                return subscribed;
            }
        }
    }
    return 0;
}

QFRESULT LMidiClient::SubscribeCapture()
{
    if (mSubscribed || !mComm || !mCapturePort)
        return 1;
    // The filter only selects captured messages, so it is registered with
    // the capture subscription and dropped with it.
    mComm->SetMidiFilter(RCPtr<LNotificationClient>(this), mFilter);
    if (!Subscribe(RCPtr<LNotificationDistributor>(mComm.Get()), kCaptured)) {
        AssertionFailure(kFile, 190);
        mComm->SetMidiFilter(RCPtr<LNotificationClient>(this), nullptr);
        return QF_E_FAIL;
    }
    mSubscribed = true;
    return 0;
}

void LMidiClient::UnsubscribeCapture()
{
    if (mSubscribed && mComm) {
        Unsubscribe(RCPtr<LNotificationDistributor>(mComm.Get()), kCaptured);
        mComm->SetMidiFilter(RCPtr<LNotificationClient>(this), nullptr);
    }
    mSubscribed = false;
}

void LMidiClient::SetCaptureEnabled(bool enabled)
{
    mCaptureEnabled = enabled;
    if (!mOpen)
        return;
    if (enabled)
        SubscribeCapture();
    else
        UnsubscribeCapture();
}

void LMidiClient::SetCallbackReceiver(const RCPtr<LMidiClientCallbackReceiver>& receiver)
{
    MutexLock lock(mReceiverMutex);
    mReceiver = receiver;
}

void LMidiClient::ClosePorts()
{
    UnsubscribeCapture();
    mRenderPort = nullptr;
    mCapturePort = nullptr;
    mCapturePortID = nullptr;
    mComm = nullptr;
}

QFRESULT LMidiClient::SendMessage(const MidiMessage& message)
{
    if (!mComm || !mRenderPort)
        return kNotOpen;
    return mComm->SendMessage(mRenderPort, message);
}

QFRESULT LMidiClient::SendMessages(const IArray<MidiMessage>& messages)
{
    QFRESULT result = 1;
    for (int32_t i = 0; i < messages.GetCount(); ++i) {
        result = SendMessage(messages.GetData()[i]);
        if (result < 0)
            return result;
    }
    return result;
}

QFRESULT LMidiClient::SendHexMessage(const String& hex)
{
    return SendMessage(MidiMessage(hex));
}

QFRESULT LMidiClient::SendHexMessages(const StringArrayT& hex)
{
    QFRESULT result = 1;
    for (int32_t i = 0; i < hex.GetCount(); ++i) {
        result = SendHexMessage(hex[i]);
        if (result < 0)
            return result;
    }
    return result;
}

void LMidiClient::SetMidiFilter(const RCPtr<LIMidiFilter>& filter)
{
    mFilter = filter;
    if (mComm && mSubscribed)
        mComm->SetMidiFilter(RCPtr<LNotificationClient>(this), filter);
}

void LMidiClient::ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                                      const ConstRCPtr<LNotification>& notification)
{
    if (!notification)
        return;
    const auto* record = dynamic_cast<const LMidiCaptureNotificationData*>(notification->GetPayload().Get());
    // Messages of other ports reach only the clients of those ports.
    if (!record || !mCapturePortID || record->mCapturePort != mCapturePortID)
        return;
    RCPtr<LMidiClientCallbackReceiver> receiver;
    {
        MutexLock lock(mReceiverMutex);
        receiver = mReceiver;
    }
    if (receiver)
        receiver->OnMidiMessage(
            MidiMessage(record->mMessage.GetData(), static_cast<uint32_t>(record->mMessage.GetCount())),
            record->mTimeStampMs);
}

QFRESULT LMidiClient::RemoveContainedReferences()
{
    Close();
    return LNotificationClient::RemoveContainedReferences();
}

} // namespace QF
