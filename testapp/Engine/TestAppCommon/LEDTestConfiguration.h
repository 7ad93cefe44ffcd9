#pragma once

// What drives the LED test: for each LED of the surface, the label that
// shows it and the messages that put it into each look, plus the
// panel-wide messages. Built once from the board's table.

#include "Engine/TestAppCommon/MidiManager.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {

struct LEDBinding
{
    struct Look
    {
        int32_t id = 0;
        Array<MidiMessage> messages;
    };

    StringArrayT controlPath;
    Look offLook;
    Look onLook;
    Array<Look> cycledLooks;
};

class LEDTestConfiguration
{
public:
    // Built on the first call, with the board's table; never changed after.
    static LEDTestConfiguration& Get();

    const Array<LEDBinding>& GetBindings() const { return mBindings; }
    const Array<MidiMessage>& GetAllOffMessages() const { return mAllOffMessages; }
    const Array<MidiMessage>& GetAllOnMessages() const { return mAllOnMessages; }
    Array<MidiMessage> GetTestStartMessages() const { return mTestStartMessages; }
    Array<MidiMessage> GetTestEndMessages() const { return mTestEndMessages; }
    // First: a step back; second: a step forward.
    const MidiMessage& GetFirstEncoderMessage() const { return mFirstEncoderMessage; }
    const MidiMessage& GetSecondEncoderMessage() const { return mSecondEncoderMessage; }
    const MidiPortProperties& GetPort() const { return mPort; }

    // type 0: control change; type 1: note off (value 0) or on (1, 2).
    // Anything else is an assertion and an empty message.
    static MidiMessage CreateLEDMessage(int type, int channel, int number, int value);
    // Colour 0xAARRGGBB, addressed to the configuration's port.
    MidiMessage CreateRGBLEDMessage(int bank, int led, uint32_t colour) const;
    void AddLEDBinding(const StringArrayT& controlPath, int type, int channel, int number);
    void AddRGBLEDBinding(const StringArrayT& controlPath, int bank, int led, bool includeWhite);

    // Used by the board table while it fills the configuration.
    void SetPort(const MidiPortProperties& port) { mPort = port; }
    void SetEncoderMessages(const MidiMessage& first, const MidiMessage& second)
    {
        mFirstEncoderMessage = first;
        mSecondEncoderMessage = second;
    }
    Array<MidiMessage>& AllOffMessages() { return mAllOffMessages; }
    Array<MidiMessage>& AllOnMessages() { return mAllOnMessages; }
    Array<LEDBinding>& Bindings() { return mBindings; }

    LEDTestConfiguration() = default;

private:
    Array<LEDBinding> mBindings;
    MidiPortProperties mPort;
    Array<MidiMessage> mAllOffMessages;
    Array<MidiMessage> mAllOnMessages;
    Array<MidiMessage> mTestStartMessages;
    Array<MidiMessage> mTestEndMessages;
    MidiMessage mSecondEncoderMessage;
    MidiMessage mFirstEncoderMessage;
};

} // namespace QF
