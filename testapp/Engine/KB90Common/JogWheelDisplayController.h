#pragma once

// The link to one jog-wheel display: builds its messages, opens its MIDI
// port pair only while a step runs, and notices the display's echo of the
// image-decoding enable.

#include "Engine/KB90Common/JogWheelDisplayMidiProtocol.h"
#include "Engine/TestAppCommon/MidiClient.h"
#include "QFFramework/Utilities/Storage/Buffer.h"

#include <cstdint>

namespace QF {

class LJogWheelDisplayController : public LMidiClientCallbackReceiver
{
public:
    static RCPtr<LJogWheelDisplayController> Create();
    ~LJogWheelDisplayController() override;

    // Closes what was open, then opens the entry's ports; a failure leaves it closed.
    QFRESULT Open(const MidiPortProperties& port);
    void Close();
    bool IsOpen() const { return static_cast<bool>(mClient); }

    // Each 0x8000FFFF while closed, else the send result.
    QFRESULT SetDisplayBrightness(double brightness);
    QFRESULT EnableImageDecoding();
    QFRESULT EnableDisplayElements(uint16_t mask, uint8_t artworkSlot, uint8_t option);
    QFRESULT SetDisplayElementARGB(uint8_t element, uint32_t colour);
    // Begin, the chunks, commit, as one batch; 0x80000003 and nothing sent
    // for an image the display cannot take.
    QFRESULT UploadAlbumArtworkPNG(uint8_t artworkSlot, const uint8_t* bytes, uint32_t size);
    QFRESULT UploadImage(uint8_t artworkSlot, const RCPtr<LIBuffer>& image);

    const JogWheelDisplayMidiProtocol& GetProtocol() const { return mProtocol; }

    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;
    QFRESULT RemoveContainedReferences() override;

private:
    LJogWheelDisplayController() = default;

    JogWheelDisplayMidiProtocol mProtocol;
    RCPtr<LMidiClient> mClient;
};

} // namespace QF
