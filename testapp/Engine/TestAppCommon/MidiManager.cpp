#include "Engine/TestAppCommon/MidiManager.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "Engine/TestAppCommon/MidiInquirerAndSerialProgrammer.h"
#include "Engine/TestAppCommon/MidiProtocol.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace QF {

namespace {

constexpr const char* kFile = "Engine/TestAppCommon/MidiManager";

std::mutex gSourceLock;
std::function<RCPtr<LMidiManager>()>& Source()
{
    static std::function<RCPtr<LMidiManager>()> source;
    return source;
}

String HexOf(const std::vector<int8_t>& bytes)
{
    return MidiBytesToHex(bytes.data(), bytes.size());
}

} // namespace

std::vector<MidiPortProperties> LMidiManager::BuiltInPortTable()
{
    // The control surface's processor (device 0) and the jog-wheel display's
    // (device 1) share the maker's ID and the product ID that the start-up
    // message addresses; the all-call device ID reaches either.
    MidiPortProperties surface;
    surface.functionID = 0;
    surface.functionIndex = 0;
    surface.manufacturerID = {0x00, 0x02, 0x0B};
    surface.productID = 0x0A;
    surface.deviceID = 0x00;
    surface.inquiryDeviceID = 0x7F;
    MidiPortProperties display = surface;
    display.functionID = 1;
    display.deviceID = 0x01;
    return {surface, display};
}

RCPtr<LMidiManager> LMidiManager::Create()
{
    RCPtr<LMidiManager> manager(new LMidiManager);
    if (manager->Initialize() < 0)
        AssertionFailure(kFile, 22);
    return manager;
}

LMidiManager::~LMidiManager()
{
    mTable.clear();
    mComm = nullptr;
}

QFRESULT LMidiManager::Initialize()
{
    mComm = LMidiCommInterface::Create();
    if (!mComm)
        return static_cast<QFRESULT>(0x80000002u);
    StringArrayT inputs, outputs;
    LMidiCommInterface::GetCapturePortNames(inputs);
    LMidiCommInterface::GetRenderPortNames(outputs);
    gDebugTracer.TraceLine(-1, "MIDI input devices found:  %d", inputs.GetCount());
    for (int32_t i = 0; i < inputs.GetCount(); ++i)
        gDebugTracer.TraceLine(-1, "  MIDI input device #%d:  %s", i, inputs[i].GetCString());
    gDebugTracer.TraceLine(-1, "MIDI output devices found: %d", outputs.GetCount());
    for (int32_t i = 0; i < outputs.GetCount(); ++i)
        gDebugTracer.TraceLine(-1, "  MIDI output device #%d: %s", i, outputs[i].GetCString());
    return 0;
}

QFRESULT LMidiManager::DetectRequiredPorts()
{
    StringArrayT inputs, outputs;
    LMidiCommInterface::GetCapturePortNames(inputs);
    LMidiCommInterface::GetRenderPortNames(outputs);
    mTable = BuiltInPortTable();

    std::vector<int8_t> inquiryIDs;
    for (const MidiPortProperties& entry : mTable)
        if (std::find(inquiryIDs.begin(), inquiryIDs.end(), entry.inquiryDeviceID) == inquiryIDs.end())
            inquiryIDs.push_back(entry.inquiryDeviceID);
    std::sort(inquiryIDs.begin(), inquiryIDs.end());
    std::reverse(inquiryIDs.begin(), inquiryIDs.end());

    std::vector<MidiPortProperties> detected;
    const RCPtr<LMidiInquirer> inquirer = LMidiInquirer::Create();
    for (int32_t i = 0; i < inputs.GetCount(); ++i) {
        const String& name = inputs[i];
        bool paired = false;
        for (int32_t o = 0; o < outputs.GetCount() && !paired; ++o)
            paired = outputs[o] == name;
        if (!paired) {
            gDebugTracer.TraceLine(-1, "Skipping inquiry for input port \"%s\": no matching output port",
                                   name.GetCString());
            continue;
        }
        const bool assigned = std::any_of(mTable.begin(), mTable.end(), [&](const MidiPortProperties& e) {
            return e.inputPortName == name || e.outputPortName == name;
        });
        if (assigned) {
            gDebugTracer.TraceLine(-1, "Skipping inquiry for input port \"%s\": port explicitly assigned",
                                   name.GetCString());
            continue;
        }
        for (int8_t id : inquiryIDs) {
            const QFRESULT result = inquirer->Inquire(name, name, static_cast<uint8_t>(id), 1, 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(mProbePauseMs));
            MidiInquiryReply reply;
            if (result >= 0 && inquirer->GetReply(reply) >= 0) {
                MidiPortProperties port;
                port.manufacturerID = reply.manufacturerID;
                port.productID = reply.productID;
                port.deviceID = reply.deviceID;
                port.firmwareVersion = reply.firmwareVersion;
                port.manufacturingData = reply.manufacturingData;
                port.inputPortName = name;
                port.outputPortName = name;
                detected.push_back(port);
                break;
            }
        }
    }

    bool failed = false;
    for (MidiPortProperties& entry : mTable) {
        gDebugTracer.TraceLine(
            -1,
            "Checking required MIDI port: functionID=%d, functionIndex=%d, manufacturerID=%s, "
            "productID=0x%02X, deviceID=0x%02X, inputPortName=\"%s\", outputPortName=\"%s\"",
            entry.functionID, entry.functionIndex, HexOf(entry.manufacturerID).GetCString(),
            static_cast<int>(entry.productID), static_cast<int>(entry.deviceID),
            entry.inputPortName.GetCString(), entry.outputPortName.GetCString());
        if (!entry.inputPortName.IsEmpty() || !entry.outputPortName.IsEmpty()) {
            gDebugTracer.TraceLine(-1, "  Port name explicitly specified, skipping automatic port detection");
            continue;
        }
        const auto found = std::find_if(detected.begin(), detected.end(), [&](const MidiPortProperties& d) {
            return d.manufacturerID == entry.manufacturerID && d.productID == entry.productID &&
                   d.deviceID == entry.deviceID;
        });
        if (found == detected.end()) {
            gDebugTracer.TraceLine(-1, "  Could not find required MIDI ports");
            failed = true;
            continue;
        }
        gDebugTracer.TraceLine(-1, "  Found MIDI ports: inputPortName=\"%s\", outputPortName=\"%s\"",
                               found->inputPortName.GetCString(), found->outputPortName.GetCString());
        entry.inputPortName = found->inputPortName;
        entry.outputPortName = found->outputPortName;
        entry.firmwareVersion = found->firmwareVersion;
    }
    return failed ? QF_E_FAIL : 0;
}

QFRESULT LMidiManager::OpenOutputPort(const String& name, RCPtr<LRefCountedObject>& port)
{
    if (name.IsEmpty())
        AssertionFailure(kFile, 137);
    if (!mComm) {
        AssertionFailure(kFile, 140);
        return QF_E_FAIL;
    }
    return mComm->OpenRenderPort(name, port);
}

QFRESULT LMidiManager::OpenInputPort(const String& name, RCPtr<LRefCountedObject>& port)
{
    if (name.IsEmpty())
        AssertionFailure(kFile, 149);
    if (!mComm) {
        AssertionFailure(kFile, 152);
        return QF_E_FAIL;
    }
    return mComm->OpenCapturePort(name, port);
}

QFRESULT LMidiManager::FindPortProperties(int32_t functionID, int32_t functionIndex,
                                          MidiPortProperties& out) const
{
    for (const MidiPortProperties& entry : mTable)
        if (entry.functionID == functionID && entry.functionIndex == functionIndex) {
            out = entry;
            return 0;
        }
    return QF_E_FAIL;
}

void SetMidiManagerSource(std::function<RCPtr<LMidiManager>()> source)
{
    std::lock_guard<std::mutex> lock(gSourceLock);
    Source() = std::move(source);
}

RCPtr<LMidiManager> GetApplicationMidiManager()
{
    std::function<RCPtr<LMidiManager>()> source;
    {
        std::lock_guard<std::mutex> lock(gSourceLock);
        source = Source();
    }
    return source ? source() : nullptr;
}

QFRESULT GetMidiPortProperties(int32_t functionID, int32_t functionIndex, MidiPortProperties& out)
{
    const RCPtr<LMidiManager> manager = GetApplicationMidiManager();
    return manager ? manager->FindPortProperties(functionID, functionIndex, out) : QF_E_FAIL;
}

QFRESULT GetMidiPortNames(int32_t functionID, int32_t functionIndex, String& input, String& output)
{
    MidiPortProperties entry;
    const QFRESULT result = GetMidiPortProperties(functionID, functionIndex, entry);
    input = entry.inputPortName;
    output = entry.outputPortName;
    return result;
}

String GetMidiInputPortName(int32_t functionID, int32_t functionIndex)
{
    String input, output;
    GetMidiPortNames(functionID, functionIndex, input, output);
    return input;
}

String GetMidiOutputPortName(int32_t functionID, int32_t functionIndex)
{
    String input, output;
    GetMidiPortNames(functionID, functionIndex, input, output);
    return output;
}

} // namespace QF
