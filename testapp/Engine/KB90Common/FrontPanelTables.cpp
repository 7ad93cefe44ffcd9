#include "Engine/KB90Common/FrontPanelTables.h"

#include "Engine/TestAppCommon/LEDTestConfiguration.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/RGBLEDCalibrationConfiguration.h"

#include <iterator>

namespace QF {
namespace KB90 {

namespace {

struct LEDRow
{
    const char* name;
    bool rgb;
    int number;
    bool white;
};

// In the order the LED test steps through them.
const LEDRow kLEDRows[] = {
    {"led01USB", false, 45, false},
    {"led02SD", false, 46, false},
    {"led03Network", false, 47, false},
    {"button02View", false, 14, false},
    {"button03Source", false, 13, false},
    {"button04Shortcuts", false, 12, false},
    {"button05Layer", true, 11, false},
    {"button08Load", false, 18, false},
    {"button09AutoLoopSet", false, 10, false},
    {"button10ManualLoopIn", false, 8, false},
    {"button11ManualLoopOut", false, 9, false},
    {"button12Censor", false, 7, false},
    {"button13TrackPrev", false, 5, false},
    {"button14TrackNext", false, 6, false},
    {"button15BeatJumpBack", false, 3, false},
    {"button16BeatJumpForward", false, 4, false},
    {"button17Cue", false, 2, false},
    {"button18PlayPause", false, 1, false},
    {"led07WheelRing", true, 40, true},
    {"button23SlipMode", false, 23, false},
    {"button26Shift", false, 26, false},
    {"button27HotCueMode", true, 27, false},
    {"button28SavedLoop", true, 30, false},
    {"button29RollMode", true, 28, false},
    {"button30SlicerLoops", true, 29, false},
    {"button31ParameterBack", false, 52, false},
    {"button32ParameterForward", false, 53, false},
    {"button33Pad01", true, 32, false},
    {"button34Pad02", true, 33, false},
    {"button35Pad03", true, 34, false},
    {"button36Pad04", true, 35, false},
    {"button37Pad05", true, 36, false},
    {"button38Pad06", true, 37, false},
    {"button39Pad07", true, 38, false},
    {"button40Pad08", true, 39, false},
    {"button19MotorOnOff", false, 19, false},
    {"button20Sync", false, 20, false},
    {"button21MasterDeck", false, 21, false},
    {"button22KeyLock", false, 22, false},
    {"led04PitchArrowUp", false, 41, false},
    {"led05PitchFaderCenter", false, 42, false},
    {"led06PitchArrowDown", false, 43, false},
    {"button24PitchDown", false, 24, false},
    {"button25PitchUp", false, 25, false},
    {"led08USBSDPipe", false, 48, false},
};

struct CalibrationRow
{
    const char* path;
    int led;
};

const CalibrationRow kCalibrationRows[] = {
    {"calibrationGroup/button27HotCueMode", 27}, {"calibrationGroup/button28SavedLoop", 30},
    {"calibrationGroup/button29RollMode", 28},   {"calibrationGroup/button30SlicerLoops", 29},
    {"calibrationGroup/button33Pad01", 32},      {"calibrationGroup/button34Pad02", 33},
    {"calibrationGroup/button35Pad03", 34},      {"calibrationGroup/button36Pad04", 35},
    {"calibrationGroup/button37Pad05", 36},      {"calibrationGroup/button38Pad06", 37},
    {"calibrationGroup/button39Pad07", 38},      {"calibrationGroup/button40Pad08", 39},
};

StringArrayT LEDPath(const char* controlName)
{
    StringArrayT path;
    path.Add(String("ledGroup"));
    path.Add(String(controlName));
    return path;
}

} // namespace

void AddLEDBinding(LEDTestConfiguration& configuration, const char* controlName, int note)
{
    configuration.AddLEDBinding(LEDPath(controlName), 1, 0, note);
}

void AddRGBLEDBinding(LEDTestConfiguration& configuration, const char* controlName, int led,
                      bool includeWhite)
{
    configuration.AddRGBLEDBinding(LEDPath(controlName), 0, led, includeWhite);
}

void FillLEDTestConfiguration(LEDTestConfiguration& configuration)
{
    configuration.SetEncoderMessages(MidiMessage(String("B0067F")), MidiMessage(String("B00601")));
    configuration.AllOffMessages().Add(MidiMessage(String("807500")));
    configuration.AllOnMessages().Add(MidiMessage(String("907501")));
    // An unknown port leaves the default record; the bindings go in all the same.
    MidiPortProperties port;
    if (GetMidiPortProperties(0, 0, port) == 0)
        configuration.SetPort(port);
    for (const LEDRow& row : kLEDRows) {
        if (row.rgb)
            AddRGBLEDBinding(configuration, row.name, row.number, row.white);
        else
            AddLEDBinding(configuration, row.name, row.number);
    }
}

void FillRGBLEDCalibrationConfiguration(RGBLEDCalibrationConfiguration& configuration)
{
    configuration.mFirstEncoderPrefix = MidiMessage(String("B006"));
    configuration.mSecondEncoderPrefix = MidiMessage(String("B006"));
    for (const CalibrationRow& row : kCalibrationRows) {
        RGBLEDSelectionMapping mapping;
        mapping.bank = 0;
        mapping.led = static_cast<int8_t>(row.led);
        mapping.buttonMessages.Add(MidiMessage(0x90, row.led));
        mapping.controlPath = String(row.path);
        configuration.mSelectionMappings.push_back(mapping);
    }
    configuration.mAllOffMessages.SetCount(0);
    configuration.mAllOffMessages.Add(MidiMessage(String("807500")));
    configuration.mStoreBeforeBrightnessChange = false;
}

} // namespace KB90
} // namespace QF
