#include "UI/TestAppCommon/SwitchesTestDeviceSpecificInfo.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "UI/TestAppCommon/UIUtils.h"

namespace QF {

namespace {
constexpr const char* kFile = "Engine/SwitchesTestDeviceSpecificInfo";
constexpr int32_t kChannel = 0;

MidiInputTestBinding WithPath(const StringArrayT& path)
{
    MidiInputTestBinding binding;
    binding.controlPath = path;
    return binding;
}

void AddStep(MidiInputTestBinding& binding, const MidiMessage& message)
{
    binding.midiIn.Add(Array<MidiMessage>(message));
}

void AddIgnoreTexts(MidiInputTestBinding& binding, const StringArrayT& texts)
{
    for (int32_t i = 0; i < texts.GetCount(); ++i)
        binding.ignorePrefixes.Add(MidiMessage(texts[i]));
}

StringArrayT Texts(std::initializer_list<const char*> texts)
{
    StringArrayT out;
    for (const char* text : texts)
        out.Add(String(text));
    return out;
}
} // namespace

MidiInputTestBinding MakeSwitchBinding(const StringArrayT& path, int32_t kind, int32_t polarity,
                                       int32_t channel, int32_t number)
{
    if (kind != 0 && kind != 1) {
        AssertionFailure(kFile, 37);
        kind = 0;
    }
    MidiInputTestBinding binding = WithPath(path);
    if (kind == 1) {
        AddStep(binding, MidiMessage(0xB0 + channel, number, 0x7F));
        AddStep(binding, MidiMessage(0xB0 + channel, number, 0x00));
        return binding;
    }
    if (polarity != 0 && polarity != 1) {
        AssertionFailure(kFile, 43);
        polarity = 0;
    }
    const MidiMessage press(0x90 + channel, number, 0x7F);
    const MidiMessage release(0x80 + channel, number, 0x00);
    AddStep(binding, polarity == 1 ? press : release);
    AddStep(binding, polarity == 1 ? release : press);
    return binding;
}

MidiInputTestBinding MakeControllerBinding(const StringArrayT& path, int32_t channel, int32_t controller)
{
    MidiInputTestBinding binding = WithPath(path);
    AddStep(binding, MidiMessage(0xB0 + channel, controller));
    return binding;
}

MidiInputTestBinding MakeFourteenBitControllerBinding(const StringArrayT& path, int32_t channel, int32_t msb,
                                                      int32_t lsb)
{
    MidiInputTestBinding binding = WithPath(path);
    AddStep(binding, MidiMessage(0xB0 + channel, msb));
    AddStep(binding, MidiMessage(0xB0 + channel, lsb));
    return binding;
}

MidiInputTestBinding MakePlatterPotBinding(const StringArrayT& path, int32_t channel, int32_t msb,
                                           int32_t lsb, const StringArrayT& ignoreTexts)
{
    MidiInputTestBinding binding = MakeFourteenBitControllerBinding(path, channel, msb, lsb);
    AddIgnoreTexts(binding, ignoreTexts);
    return binding;
}

MidiInputTestBinding MakePlatterTouchBinding(const StringArrayT& path, int32_t channel, int32_t note,
                                             const StringArrayT& ignoreTexts)
{
    MidiInputTestBinding binding = WithPath(path);
    AddStep(binding, MidiMessage(0x90 + channel, note, 0x7F));
    AddStep(binding, MidiMessage(0x80 + channel, note, 0x00));
    AddIgnoreTexts(binding, ignoreTexts);
    return binding;
}

void FillSwitchesTestBindings(MidiInputTestBindings& out)
{
    // Ordered by control name, not by note: row 28 is note 30.
    static const struct
    {
        const char* name;
        int32_t note;
    } kRows[] = {
        {"button01EjectMedia", 15},
        {"button02View", 14},
        {"button03Source", 13},
        {"button04Shortcuts", 12},
        {"button05Layer", 11},
        {"button06Back", 16},
        {"button07Forward", 17},
        {"button08Load", 18},
        {"button09AutoLoopSet", 10},
        {"button10ManualLoopIn", 8},
        {"button11ManualLoopOut", 9},
        {"button12Censor", 7},
        {"button13TrackPrev", 5},
        {"button14TrackNext", 6},
        {"button15BeatJumpBack", 3},
        {"button16BeatJumpForward", 4},
        {"button17Cue", 2},
        {"button18PlayPause", 1},
        {"button19MotorOnOff", 19},
        {"button20Sync", 20},
        {"button21MasterDeck", 21},
        {"button22KeyLock", 22},
        {"button23SlipMode", 23},
        {"button24PitchDown", 24},
        {"button25PitchUp", 25},
        {"button26Shift", 26},
        {"button27HotCueMode", 27},
        {"button28SavedLoop", 30},
        {"button29RollMode", 28},
        {"button30SlicerLoops", 29},
        {"button31ParameterBack", 52},
        {"button32ParameterForward", 53},
        {"button33Pad01", 32},
        {"button34Pad02", 33},
        {"button35Pad03", 34},
        {"button36Pad04", 35},
        {"button37Pad05", 36},
        {"button38Pad06", 37},
        {"button39Pad07", 38},
        {"button40Pad08", 39},
    };
    out.RemoveAll();
    for (const auto& row : kRows)
        out.Add(
            MakeSwitchBinding(UIUtils::MakeControlPath("buttonGroup", row.name), 0, 1, kChannel, row.note));
}

void FillPotsTestBindings(MidiInputTestBindings& out)
{
    out.RemoveAll();
    out.Add(MakeControllerBinding(UIUtils::MakeControlPath("potGroup", "pot01StopTime"), kChannel, 7));
    out.Add(MakeFourteenBitControllerBinding(UIUtils::MakeControlPath("potGroup", "pot02PitchFader"),
                                             kChannel, 8, 40));
}

void FillEncodersTestBindings(MidiInputTestBindings& out)
{
    out.RemoveAll();
    out.Add(MakeControllerBinding(UIUtils::MakeControlPath("encoderGroup", "encoder01Main"), kChannel, 6));
    out.Add(
        MakeControllerBinding(UIUtils::MakeControlPath("encoderGroup", "encoder02AutoLoop"), kChannel, 3));
}

void FillPlatterTestBindings(MidiInputTestBindings& out)
{
    out.RemoveAll();
    // While the rotation is tested CC 54/55, pitch bend and notes are noise;
    // while the touch is tested every controller and pitch bend is.
    out.Add(MakePlatterPotBinding(UIUtils::MakeControlPath("platterGroup", "pot"), kChannel, 17, 49,
                                  Texts({"B036", "B037", "E0", "90", "80"})));
    out.Add(MakePlatterTouchBinding(UIUtils::MakeControlPath("platterGroup", "touch"), kChannel, 40,
                                    Texts({"B0", "E0"})));
}

} // namespace QF
