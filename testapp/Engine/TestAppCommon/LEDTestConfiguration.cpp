/*
 * Builds the messages for each LED look and holds the two configuration singletons, which the
 * board's tables fill on first use. The table code adds bindings through AddLEDBinding and
 * AddRGBLEDBinding, which turn an LED's address into ready-made off, on and cycled looks.
 */
#include "Engine/TestAppCommon/LEDTestConfiguration.h"

#include "Engine/KB90Common/FrontPanelTables.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "Engine/TestAppCommon/RGBLEDCalibrationConfiguration.h"
#include "Engine/TestAppCommon/RGBLEDProtocol.h"

namespace QF {

LEDTestConfiguration& LEDTestConfiguration::Get()
{
    // A function-local static: concurrent first calls construct it once.
    static LEDTestConfiguration* configuration = [] {
        static LEDTestConfiguration instance;
        KB90::FillLEDTestConfiguration(instance);
        return &instance;
    }();
    return *configuration;
}

// Channel, number and value are masked into their MIDI ranges. Type 0, channel 2, number 10, value
// 2 gives B2 0A 02; type 1 with the same arguments gives 92 0A 02, and with value 0 it gives 82 0A
// 00.
MidiMessage LEDTestConfiguration::CreateLEDMessage(int type, int channel, int number, int value)
{
    const int ch = channel & 0x0F;
    if (type == 0)
        return MidiMessage(0xB0 + ch, number & 0x7F, value & 0x7F);
    if (type != 1) {
        AssertionFailure("Engine/TestAppCommon/LEDTestConfiguration", 112);
        return MidiMessage();
    }
    if (value == 0)
        return MidiMessage(0x80 + ch, number & 0x7F, 0);
    if (value == 1 || value == 2)
        return MidiMessage(0x90 + ch, number & 0x7F, value);
    AssertionFailure("Engine/TestAppCommon/LEDTestConfiguration", 121);
    return MidiMessage();
}

MidiMessage LEDTestConfiguration::CreateRGBLEDMessage(int bank, int led, uint32_t colour) const
{
    // Uses the port as it is now, so SetPort must come before any RGB binding is added.
    return CreateSetRGBLEDMessageFromColour(MidiDeviceAddress(mPort), static_cast<int8_t>(led), colour,
                                            static_cast<int8_t>(bank));
}

void LEDTestConfiguration::AddLEDBinding(const StringArrayT& controlPath, int type, int channel, int number)
{
    LEDBinding binding;
    binding.controlPath = controlPath;
    binding.offLook.id = 0;
    binding.offLook.messages.Add(CreateLEDMessage(type, channel, number, 0));
    binding.onLook.id = 1;
    binding.onLook.messages.Add(CreateLEDMessage(type, channel, number, 2));
    // A single-colour LED has nothing to cycle through but its on look.
    binding.cycledLooks.Add(binding.onLook);
    mBindings.Add(binding);
}

void LEDTestConfiguration::AddRGBLEDBinding(const StringArrayT& controlPath, int bank, int led,
                                            bool includeWhite)
{
    const auto look = [&](int32_t id, uint32_t colour) {
        LEDBinding::Look l;
        l.id = id;
        l.messages.Add(CreateRGBLEDMessage(bank, led, colour));
        return l;
    };
    LEDBinding binding;
    binding.controlPath = controlPath;
    binding.offLook = look(0, 0xFF000000u);
    binding.onLook = look(1, 0xFFFFFFFFu);
    binding.cycledLooks.Add(look(2, 0xFFFF0000u));
    binding.cycledLooks.Add(look(3, 0xFF00FF00u));
    binding.cycledLooks.Add(look(4, 0xFF0000FFu));
    // White reuses the on look with its id 1, so the cycle has ids 2, 3, 4, 1 with it and 2, 3, 4
    // without.
    if (includeWhite)
        binding.cycledLooks.Add(binding.onLook);
    mBindings.Add(binding);
}

RGBLEDCalibrationConfiguration& RGBLEDCalibrationConfiguration::Get()
{
    // The static initialiser runs once, so no caller gets the instance before the table has filled
    // it.
    static RGBLEDCalibrationConfiguration* configuration = [] {
        static RGBLEDCalibrationConfiguration instance;
        KB90::FillRGBLEDCalibrationConfiguration(instance);
        return &instance;
    }();
    return *configuration;
}

} // namespace QF
