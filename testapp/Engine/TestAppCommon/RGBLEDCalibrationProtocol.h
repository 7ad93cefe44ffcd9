#pragma once

// Per-LED colour calibration kept by each processor: three seven-bit levels
// per RGB LED, read, set and stored over SysEx, and the balance arithmetic
// the calibration page adjusts them with.

#include "Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Engine/TestAppCommon/MidiProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QF {

struct RGBLEDCalibrationEntry
{
    int8_t bank = 0;
    int8_t led = -1;
    int8_t red = 127;
    int8_t green = 127;
    int8_t blue = 127;
};
using RGBLEDCalibrationEntries = std::vector<RGBLEDCalibrationEntry>;

class StartRGBLEDCalibrationMessage : public CommonMIDIHeader
{
public:
    StartRGBLEDCalibrationMessage(const MidiDeviceAddress& address, int8_t percent);
    void AppendTo(MidiMessage& message) const override;
    int8_t percent = 0;
};

class RequestRGBLEDCalibrationDataMessage : public CommonMIDIHeader
{
public:
    explicit RequestRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address);
};

class SetRGBLEDCalibrationDataMessage : public CommonMIDIHeader
{
public:
    SetRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address,
                                    const RGBLEDCalibrationEntries& entries);
    void AppendTo(MidiMessage& message) const override;
    bool hasBankByte = false;
    RGBLEDCalibrationEntries entries;
};

class SetRGBLEDCalibrationDataMessageQM23 : public SetRGBLEDCalibrationDataMessage
{
public:
    SetRGBLEDCalibrationDataMessageQM23(const MidiDeviceAddress& address,
                                        const RGBLEDCalibrationEntries& entries);
};

class StoreRGBLEDCalibrationDataMessage : public CommonMIDIHeader
{
public:
    explicit StoreRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address);
};

// Stores the brightness, clamped to 0..1, into the address; sends whole percent.
MidiMessage CreateStartRGBLEDCalibrationMessage(MidiDeviceAddress& address, double brightness);
// The older protocol asks by restarting at the address's brightness.
MidiMessage CreateRequestRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address);
MidiMessage CreateSetRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address,
                                                  const RGBLEDCalibrationEntries& entries);
MidiMessage CreateStoreRGBLEDCalibrationDataMessage(const MidiDeviceAddress& address);

// 0 and the reply's entries, or 0x80000003. A reply that fails before its
// message ID (another product, a broken frame) leaves the entries as they
// were; a later failure leaves them empty. Each step is a level-5 trace
// line; the lines also go to trace when given.
QFRESULT ParseRGBLEDCalibrationData(const MidiDeviceAddress& address, const MidiMessage& message,
                                    RGBLEDCalibrationEntries& entries,
                                    std::vector<std::string>* trace = nullptr);

// Levels: index 0 red, 1 green, 2 blue.
void SetRGBLEDLevels(int8_t levels[3], int red, int green, int blue);
void SetRGBLEDLevelsToFull(int8_t levels[3]);
int8_t GetRGBLEDLevel(const int8_t levels[3], int index);
// Saturates at 0 and 127.
void AdjustRGBLEDLevel(int8_t& level, int delta);
// Shifts the balance toward (delta > 0) or away from (delta < 0) one
// component; delta is -127..127.
void AdjustRGBLEDLevelBalanced(int8_t levels[3], int index, int delta);

} // namespace QF
