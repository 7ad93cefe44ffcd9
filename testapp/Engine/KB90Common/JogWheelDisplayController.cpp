#include "Engine/KB90Common/JogWheelDisplayController.h"

#include "QFFramework/Debug/DebugTracer.h"

namespace QF {

namespace {
constexpr QFRESULT kClosed = static_cast<QFRESULT>(0x8000FFFFu);
constexpr QFRESULT kTooLarge = static_cast<QFRESULT>(0x80000003u);
} // namespace

RCPtr<LJogWheelDisplayController> LJogWheelDisplayController::Create()
{
    return RCPtr<LJogWheelDisplayController>(new LJogWheelDisplayController);
}

LJogWheelDisplayController::~LJogWheelDisplayController()
{
    Close();
}

QFRESULT LJogWheelDisplayController::Open(const MidiPortProperties& port)
{
    Close();
    mProtocol.SetPortProperties(port);
    mClient =
        LMidiClient::Create(port.functionID, port.functionIndex, RCPtr<LMidiClientCallbackReceiver>(this));
    if (!mClient)
        return static_cast<QFRESULT>(0x80000002u);
    // The client holds this controller as its receiver: a back reference.
    AdjustContainedRefCount(+1);
    const QFRESULT result = mClient->Open();
    if (result < 0)
        Close();
    return result;
}

void LJogWheelDisplayController::Close()
{
    if (!mClient)
        return;
    AdjustContainedRefCount(-1);
    mClient->SetCallbackReceiver(nullptr);
    mClient->Close();
    mClient = nullptr;
}

QFRESULT LJogWheelDisplayController::SetDisplayBrightness(double brightness)
{
    return mClient ? mClient->SendMessage(mProtocol.CreateSetDisplayBrightness(brightness)) : kClosed;
}

QFRESULT LJogWheelDisplayController::EnableImageDecoding()
{
    return mClient ? mClient->SendMessage(mProtocol.CreateEnableImageDecoding()) : kClosed;
}

QFRESULT LJogWheelDisplayController::EnableDisplayElements(uint16_t mask, uint8_t artworkSlot, uint8_t option)
{
    return mClient ? mClient->SendMessage(mProtocol.CreateEnableDisplayElements(mask, artworkSlot, option))
                   : kClosed;
}

QFRESULT LJogWheelDisplayController::SetDisplayElementARGB(uint8_t element, uint32_t colour)
{
    return mClient ? mClient->SendMessage(mProtocol.CreateSetDisplayElementARGB(element, colour)) : kClosed;
}

QFRESULT LJogWheelDisplayController::UploadAlbumArtworkPNG(uint8_t artworkSlot, const uint8_t* bytes,
                                                           uint32_t size)
{
    if (!mClient)
        return kClosed;
    // The begin message of a too-large image is empty: the display would
    // take the chunks without knowing the size, so nothing goes out.
    if (size > mProtocol.GetMaxArtworkSize() || (!bytes && size > 0)) {
        gDebugTracer.TraceLine(1, "Jog-wheel display artwork of %u bytes refused: at most %u bytes", size,
                               mProtocol.GetMaxArtworkSize());
        return kTooLarge;
    }
    Array<MidiMessage> batch;
    batch.Add(mProtocol.CreateBeginAlbumArtworkPNGUpload(size));
    uint32_t checksum = 0;
    const Array<MidiMessage> data = mProtocol.CreateUploadAlbumArtworkPNGData(bytes, size, checksum);
    for (int32_t i = 0; i < data.GetCount(); ++i)
        batch.Add(data[i]);
    batch.Add(mProtocol.CreateCommitAlbumArtworkPNGUpload(artworkSlot, checksum));
    return mClient->SendMessages(batch);
}

QFRESULT LJogWheelDisplayController::UploadImage(uint8_t artworkSlot, const RCPtr<LIBuffer>& image)
{
    if (!image)
        return UploadAlbumArtworkPNG(artworkSlot, nullptr, 0);
    return UploadAlbumArtworkPNG(artworkSlot, static_cast<const uint8_t*>(image->GetData()),
                                 image->GetSize());
}

void LJogWheelDisplayController::OnMidiMessage(const MidiMessage& message, uint32_t)
{
    const MidiMessage echo = mProtocol.CreateEnableImageDecoding();
    if (message.Equals(echo))
        gDebugTracer.TraceLine(
            -1, "Received \"Enable Images Decoding\" message back from wheel display: deviceID=%02X",
            static_cast<uint8_t>(mProtocol.GetPortProperties().deviceID));
}

QFRESULT LJogWheelDisplayController::RemoveContainedReferences()
{
    if (mClient) {
        mClient->SetCallbackReceiver(nullptr);
        AdjustContainedRefCount(-1);
        mClient->Close();
        mClient = nullptr;
    }
    return LMidiClientCallbackReceiver::RemoveContainedReferences();
}

} // namespace QF
