#pragma once

// The application's MIDI ports by function: which input and output port
// carry the control surface (function 0) and the jog-wheel display
// (function 1). Filled once at start-up by asking every port pair for its
// SysEx identity.

#include "QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace QF {

struct MidiPortProperties
{
    int32_t functionID = -1;
    int32_t functionIndex = 0;
    std::vector<int8_t> manufacturerID;
    int8_t productID = static_cast<int8_t>(0xFF);
    int8_t deviceID = static_cast<int8_t>(0xFF);
    int8_t inquiryDeviceID = static_cast<int8_t>(0xFF);
    std::vector<int8_t> firmwareVersion;
    std::vector<int8_t> manufacturingData;
    String inputPortName;
    String outputPortName;
    int8_t rgbLEDMessageID = -1;
    uint8_t hasRGBBankByte = 0;
    uint8_t useQM23CalibrationProtocol = 0;
};

class LMidiManager : public virtual LRefCountedObject
{
public:
    // Initialised; a failed initialisation leaves it without interface.
    static RCPtr<LMidiManager> Create();
    ~LMidiManager() override;

    // 0x80000002 without a communication interface.
    QFRESULT Initialize();
    // 0x80000008 when an entry of the built-in table stays without ports.
    QFRESULT DetectRequiredPorts();
    QFRESULT OpenOutputPort(const String& name, RCPtr<LRefCountedObject>& port);
    QFRESULT OpenInputPort(const String& name, RCPtr<LRefCountedObject>& port);
    const RCPtr<LMidiCommInterface>& GetCommInterface() const { return mComm; }
    // The first entry of the pair; 0x80000008 (record untouched) when none.
    QFRESULT FindPortProperties(int32_t functionID, int32_t functionIndex, MidiPortProperties& out) const;
    const std::vector<MidiPortProperties>& GetPortTable() const { return mTable; }

    // The board's functions, before detection.
    static std::vector<MidiPortProperties> BuiltInPortTable();
    // The pause after every identity request of the detection (tests shorten it).
    void SetProbePause(uint32_t milliseconds) { mProbePauseMs = milliseconds; }

private:
    RCPtr<LMidiCommInterface> mComm;
    std::vector<MidiPortProperties> mTable;
    uint32_t mProbePauseMs = 100;
};

// The application's manager, for the lookups below; the application sets it.
void SetMidiManagerSource(std::function<RCPtr<LMidiManager>()> source);
RCPtr<LMidiManager> GetApplicationMidiManager();
QFRESULT GetMidiPortProperties(int32_t functionID, int32_t functionIndex, MidiPortProperties& out);
QFRESULT GetMidiPortNames(int32_t functionID, int32_t functionIndex, String& input, String& output);
String GetMidiInputPortName(int32_t functionID, int32_t functionIndex);
String GetMidiOutputPortName(int32_t functionID, int32_t functionIndex);

} // namespace QF
