// Parameter tables of the patch and the patch instance's master settings: one row per parameter, in index
// order. The type objects are built before main and shared by every row that names them.

#include "dsp/tables/UnitTables.h"

#include <dsp/types/UnitParameterTypes.h>

// clang-format off

namespace {

// These objects are defined above the tables because each row stores the address of one. The
// address is valid from the start, but what it points to can be relied on only once its
// constructor has run, so static initialisers in other source files must not read a type through a
// row. Since many rows share an object, changing its range or text changes each of those
// parameters at once. When only one parameter should differ, give it an object of its own.
wzParameterTypeOnOff onOff;
// Only LevelTrim uses this range, which tops out at 0 dB, so the trim can lower the level but not
// raise it.
wzParameterTypedB dB_m100_0(-100.0f, 0.0f);
// Used by Level and AuxMasterSend, both with a default of 0.7072. The square of that is about 0.5,
// and 6 dB is a gain of about 2, so on a squared gain curve the default comes out close to 0 dB.
wzParameterTypedB dB_m100_6(-100.0f, 6.0f);
wzParameterTypePan pan;
// The object names show just the first few entries; the string holds the full list. Here there are
// 33 entries, None and then 32 outputs, so the position of an entry equals its output number.
// Inserting an entry anywhere but at the end would break that match.
wzParameterTypeString list_None_Out_1_Out_2("None|Out 1|Out 2|Out 3|Out 4|Out 5|Out 6|Out 7|Out 8|Out 9|Out 10|Out 11|Out 12|Out 13|Out 14|Out 15|Out 16|Out 17|Out 18|Out 19|Out 20|Out 21|Out 22|Out 23|Out 24|Out 25|Out 26|Out 27|Out 28|Out 29|Out 30|Out 31|Out 32");
// The four send levels use this type rather than the plain dB one. They default to 0.0, the bottom
// of the range, while their on switches default to 1.0, so raising the level is enough to bring a
// send in.
wzParameterTypeLin_dB Lin_dB_m100_0(-100.0f, 0.0f);
wzParameterTypeOff123 off123_16_OMNI(16, "OMNI");
// Nine entries, the letters A to H and then FX. The UI group list further down has the same
// letters without FX, and the two stay separate because the number of entries decides which one a
// normalized value selects.
wzParameterTypeString list_A_B_C("A|B|C|D|E|F|G|H|FX");
// The format prints a sign, so two octaves up reads +2. The range is symmetric, which makes the
// 0.5 default land on zero: -4 + 0.5 * 8 = 0. Changing just one limit would move the default away
// from no shift.
wzParameterTypeInt int_m4_4_pd_oct_1("%+d", "oct", -4, 4, 1);
wzParameterTypeInt int_m12_12_pd_semi_12("%+d", "semi", -12, 12, 12);
// 25 entries for -12 to +12, so the 0.5 default falls on position 0.5 * 24 = 12, the unshifted
// entry. An entry added at one end would move that middle.
wzParameterTypeString list_m12_C_m11_C_m10_D("-12  (C)|-11  (C#)|-10  (D)|-9  (D#)|-8  (E#)|-7  (F)|-6  (F#)|-5  (G)|-4  (G#)|-3  (A)|-2  (A#)|-1  (B)|0  (C)|+1  (C#)|+2  (D)|+3  (D#)|+4  (E#)|+5  (F)|+6  (F#)|+7  (G)|+8  (G#)|+9  (A)|+10  (A#)|+11  (B)|+12  (C)");
wzParameterTypeFloat float_m100_100_p_1f_cents("%+.1f", "cents", -100.0f, 100.0f);
// There is no unit text, hence the null. Both bend ranges default to 0.1, and 0.1 * 24 = 2.4,
// which gives 2 as a whole number.
wzParameterTypeInt int_0_24_12("%d", nullptr, 0, 24, 12);
// KeyLow at 0.0 and KeyHigh at 1.0 span notes 0 to 127, so by default the key range covers the
// whole MIDI keyboard.
wzParameterTypeNote note_0_127(0, 127);
wzParameterTypeInt int_0_127_10("%d", nullptr, 0, 127, 10);
// Velocity limits start at 1 because a MIDI note-on with velocity 0 counts as a note-off. A
// default of 0.0 therefore means 1 here, while the fade rows use the range from 0 and can be zero.
wzParameterTypeInt int_1_127_10("%d", nullptr, 1, 127, 10);
wzParameterTypeString list_m_Poly_Mono("-|Poly|Mono");
// Legato comes before On, so the order is not one of plain off and on states. The first entry, a
// dash, is the 0.0 default and is distinct from Off.
wzParameterTypeString list_m_Off_Legato("-|Off|Legato|On");
// The last argument is the base-2 logarithm of 10. Used as an exponent it turns 0.5 into 0.1, so
// the GlideTime default of 0.5 corresponds to 0.1 * 1000 = 100 %.
wzParameterTypePower power_0_1000_3_321928("%.0f", "%", 0.0f, 1000.0f, 3.321928f);
// MaxPoly defaults to 0.125, and 0.125 * 256 = 32. Raising the upper limit would also raise that
// default unless the row is rescaled.
wzParameterTypeOff123 off123_256_Any(256, "Any");
// Three entries, so the 0.5 default of Priority selects the middle one, Normal.
wzParameterTypeString list_Low_Normal_High("Low|Normal|High");
wzParameterTypePercent percent;
wzParameterTypeString list_Ramp_Step("Ramp|Step");
// The LFO rate type serves both rates in Hz and times in seconds. The rate range starts above
// zero, so the slowest LFO still has a finite period of 1 / 0.01 = 100 s.
wzParameterTypeLfoRate lfoRate_0_01_20_Hz("Hz", 0.01f, 20.0f);
wzParameterTypeString list_Off_1st_On("Off|1st|On");
// Unlike the rate, the delay and fade times may be zero, and 0.0 is their default.
wzParameterTypeLfoRate lfoRate_0_10_s("s", 0.0f, 10.0f);
wzParameterTypeFloat float_0_200_0f("%.0f", "%", 0.0f, 200.0f);
wzParameterTypeModSourceMix modSourceMix_0_100("%.2f", 0.0f, 100.0f);
// Six entries lie 0.2 apart, so the 0.2 default of Mod1Dest selects Pitch (0.2 * 5 = 1) and the
// 0.4 of Mod2Dest selects Cutoff (0.4 * 5 = 2). Adding a destination changes the spacing, and both
// defaults then need recalculating.
wzParameterTypeString list_m_Pitch_Cutoff("-|Pitch|Cutoff|Reso|Amp|Pan");
// Shared by both LFO depths and by the SF rows from SFCutoff to SFAmpVel. Their defaults are all
// 0.5, the middle of the range, which is 0 %.
wzParameterTypeFloat float_m100_100_p_0f("%+.0f", "%", -100.0f, 100.0f);
// Both MasterVolume rows default to 0.5. Squared, that is 0.25, and 12 dB is a gain of about 4, so
// on a squared gain curve the default is close to 0 dB.
wzParameterTypedB dB_m100_12(-100.0f, 12.0f);
wzParameterTypeInt int_m24_24_pd_semi_12("%+d", "semi", -24, 24, 12);
wzParameterTypeString list_m_A_B("-|A|B|C|D|E|F|G|H|I|J|K|L|M|N|O|P");
// The range has 33 values, and the 0.0 default gives -1, one below the 0 to 31 span. Code that
// uses the value as an index has to handle -1 first.
wzParameterTypeInt int_m1_31_pd_10("%+d", nullptr, -1, 31, 10);
wzParameterTypeString list_m_Master_Send_1("-|Master|Send 1|Send 2|Send 3|Send 4");
wzParameterTypeString list_Value_Percent_Bipolar("Value|Percent|Bipolar");
// The range starts at 1, so the 0.0 default of the mute group rows means a polyphony of one voice.
wzParameterTypeInt int_1_32_10("%d", nullptr, 1, 32, 10);
wzParameterTypeString list_A_B_C_2("A|B|C|D|E|F|G|H");
// SFFiltMode defaults to 1.0, which selects the last of the 22 entries, Multiple. A new filter
// mode appended after it would silently become the default, and one inserted earlier changes the
// spacing for stored normalized values.
wzParameterTypeString list_OFF_LP24_LP12("OFF|LP24|LP12|LP6|BP24|BP12|HP24|HP12|HQ LP24|HQ LP18|HQ LP12|HQ LP6|HQ BP24|HQ BP12|HQ HP24|HQ HP18|HQ HP12|HQ HP6|HQ BR24|HQ BR12|ECO LP6|Multiple");
wzParameterTypeInt int_32_1024_10("%d", nullptr, 32, 1024, 10);
// Stops at 119 because MIDI reserves controllers 120 to 127 for channel mode messages. The knob
// defaults are controller numbers divided by 119, for example 91 / 119 = 0.7647059 and 74 / 119 =
// 0.62184876.
wzParameterTypeInt int_0_119_10("%d", nullptr, 0, 119, 10);
// The 0.5 default of OctaveDisplay selects the middle entry, C3.
wzParameterTypeString list_60_C3_C4("60|C3|C4");
wzParameterTypeFloat float_20_90_0f("%.0f", "%", 20.0f, 90.0f);

// The first column must equal the row's position, because wzUnitTable::find returns the position
// and not this number. Names must be unique, since that search stops at the first match; labels
// need not be, and Transpose and LiveTranspose share one. Label and type are null on the text
// rows, but also on SoloActive, the Mod data rows, LogoBitmap and SFPartParamTable, whose kind is
// 0, so check the pointers and not the kind before using them. The last column is 3 only on the
// output, MIDI and key and velocity range rows.
const wzParameterDescription kX7PatchRows[] = {
    {0, "Mute", 0, 0.0f, "Mute", &onOff, nullptr, 0},
    {1, "Solo", 0, 0.0f, "Solo", &onOff, nullptr, 0},
    {2, "LevelTrim", 0, 0.5f, "Level Trim", &dB_m100_0, nullptr, 0},
    {3, "Level", 0, 0.7072f, "Level", &dB_m100_6, nullptr, 0},
    {4, "Pan", 0, 0.5f, "Pan", &pan, nullptr, 0},
    {5, "OutputBus", 0, 0.03f, "Output", &list_None_Out_1_Out_2, nullptr, 3},
    {6, "Send1On", 0, 1.0f, "Send 1", &onOff, nullptr, 0},
    {7, "Send1Pre", 0, 0.0f, "Send 1 Pre", &onOff, nullptr, 0},
    {8, "Send1Level", 0, 0.0f, "Send 1 Level", &Lin_dB_m100_0, nullptr, 0},
    {9, "Send2On", 0, 1.0f, "Send 2", &onOff, nullptr, 0},
    {10, "Send2Pre", 0, 0.0f, "Send 2 Pre", &onOff, nullptr, 0},
    {11, "Send2Level", 0, 0.0f, "Send 2 Level", &Lin_dB_m100_0, nullptr, 0},
    {12, "Send3On", 0, 1.0f, "Send 3", &onOff, nullptr, 0},
    {13, "Send3Pre", 0, 0.0f, "Send 3 Pre", &onOff, nullptr, 0},
    {14, "Send3Level", 0, 0.0f, "Send 3 Level", &Lin_dB_m100_0, nullptr, 0},
    {15, "Send4On", 0, 1.0f, "Send 4", &onOff, nullptr, 0},
    {16, "Send4Pre", 0, 0.0f, "Send 4 Pre", &onOff, nullptr, 0},
    {17, "Send4Level", 0, 0.0f, "Send 4 Level", &Lin_dB_m100_0, nullptr, 0},
    {18, "PartSends", 0, 1.0f, "Enable Part Sends", &onOff, nullptr, 0},
    {19, "PartOutputs", 0, 1.0f, "Enable Part Outputs", &onOff, nullptr, 0},
    {20, "MidiChannel", 0, 0.0f, "MIDI Channel", &off123_16_OMNI, nullptr, 3},
    {21, "MidiBus", 0, 0.0f, "MIDI Bus", &list_A_B_C, nullptr, 3},
    {22, "Octave", 0, 0.5f, "Octave", &int_m4_4_pd_oct_1, nullptr, 0},
    {23, "Transpose", 0, 0.5f, "Semitones", &int_m12_12_pd_semi_12, nullptr, 0},
    {24, "LiveTranspose", 0, 0.5f, "Semitones", &list_m12_C_m11_C_m10_D, nullptr, 0},
    {25, "FineTune", 0, 0.5f, "Fine Tune", &float_m100_100_p_1f_cents, nullptr, 0},
    {26, "BendRangeUp", 0, 0.1f, "Pitch Bend Up", &int_0_24_12, nullptr, 0},
    {27, "BendRangeDown", 0, 0.1f, "Pitch Bend Down", &int_0_24_12, nullptr, 0},
    {28, "KeyLow", 0, 0.0f, "Key Range Low", &note_0_127, nullptr, 3},
    {29, "KeyLowFade", 0, 0.0f, "Key Fade Low", &int_0_127_10, nullptr, 3},
    {30, "KeyHigh", 0, 1.0f, "Key Range High", &note_0_127, nullptr, 3},
    {31, "KeyHighFade", 0, 0.0f, "Key Fade High", &int_0_127_10, nullptr, 3},
    {32, "VelLow", 0, 0.0f, "Vel Range Low", &int_1_127_10, nullptr, 3},
    {33, "VelLowFade", 0, 0.0f, "Vel Fade Low", &int_0_127_10, nullptr, 3},
    {34, "VelHigh", 0, 1.0f, "Vel Range High", &int_1_127_10, nullptr, 3},
    {35, "VelHighFade", 0, 0.0f, "Vel Fade High", &int_0_127_10, nullptr, 3},
    {36, "MonoMode", 0, 0.0f, "Mono/Poly Mode", &list_m_Poly_Mono, nullptr, 0},
    {37, "GlideMode", 0, 0.0f, "Glide Mode", &list_m_Off_Legato, nullptr, 0},
    {38, "GlideTime", 0, 0.5f, "Glide Time", &power_0_1000_3_321928, nullptr, 0},
    {39, "MaxPoly", 0, 0.125f, "Max Polyphony", &off123_256_Any, nullptr, 0},
    {40, "Priority", 0, 0.5f, "Priority", &list_Low_Normal_High, nullptr, 0},
    {41, "Edit1", 0, 0.5f, "Smart Knob 1", &percent, nullptr, 0},
    {42, "Edit2", 0, 0.5f, "Smart Knob 2", &percent, nullptr, 0},
    {43, "Edit3", 0, 0.5f, "Smart Knob 3", &percent, nullptr, 0},
    {44, "Edit4", 0, 0.5f, "Smart Knob 4", &percent, nullptr, 0},
    {45, "Edit5", 0, 0.5f, "Smart Knob 5", &percent, nullptr, 0},
    {46, "Edit6", 0, 0.5f, "Smart Knob 6", &percent, nullptr, 0},
    {47, "Mod1On", 0, 1.0f, "LFO1 On", &onOff, nullptr, 0},
    {48, "Mod1Mode", 0, 0.0f, "LFO1 Mode", &list_Ramp_Step, nullptr, 0},
    {49, "Mod1Sync", 0, 0.0f, "LFO1 Sync", &onOff, nullptr, 0},
    {50, "Mod1Rate", 0, 0.5f, "LFO1 Rate", &lfoRate_0_01_20_Hz, nullptr, 0},
    {51, "Mod1Trig", 0, 0.0f, "LFO1 Key Trig", &list_Off_1st_On, nullptr, 0},
    {52, "Mod1Delay", 0, 0.0f, "LFO1 Delay", &lfoRate_0_10_s, nullptr, 0},
    {53, "Mod1Fade", 0, 0.0f, "LFO1 Fade", &lfoRate_0_10_s, nullptr, 0},
    {54, "Mod1RandomRate", 0, 0.0f, "LFO1 Random Rate", &percent, nullptr, 0},
    {55, "Mod1RandomDepth", 0, 0.0f, "LFO1 Random Depth", &float_0_200_0f, nullptr, 0},
    {56, "Mod1RandomStart", 0, 0.0f, "LFO1 Random Start", &percent, nullptr, 0},
    {57, "Mod1Source", 0, 0.5f, "LFO1 Source Mix", &modSourceMix_0_100, nullptr, 0},
    {58, "Mod1Dest", 0, 0.2f, "LFO1 Dest", &list_m_Pitch_Cutoff, nullptr, 0},
    {59, "Mod1Depth", 0, 0.5f, "LFO1 Depth", &float_m100_100_p_0f, nullptr, 0},
    {60, "Mod2On", 0, 1.0f, "LFO2 On", &onOff, nullptr, 0},
    {61, "Mod2Mode", 0, 0.0f, "LFO2 Mode", &list_Ramp_Step, nullptr, 0},
    {62, "Mod2Sync", 0, 0.0f, "LFO2 Sync", &onOff, nullptr, 0},
    {63, "Mod2Rate", 0, 0.5f, "LFO2 Rate", &lfoRate_0_01_20_Hz, nullptr, 0},
    {64, "Mod2Trig", 0, 0.0f, "LFO2 Key Trig", &list_Off_1st_On, nullptr, 0},
    {65, "Mod2Delay", 0, 0.0f, "LFO2 Delay", &lfoRate_0_10_s, nullptr, 0},
    {66, "Mod2Fade", 0, 0.0f, "LFO2 Fade", &lfoRate_0_10_s, nullptr, 0},
    {67, "Mod2RandomRate", 0, 0.0f, "LFO2 Random Rate", &percent, nullptr, 0},
    {68, "Mod2RandomDepth", 0, 0.0f, "LFO2 Random Depth", &float_0_200_0f, nullptr, 0},
    {69, "Mod2RandomStart", 0, 0.0f, "LFO2 Random Start", &percent, nullptr, 0},
    {70, "Mod2Source", 0, 0.5f, "LFO2 Source Mix", &modSourceMix_0_100, nullptr, 0},
    {71, "Mod2Dest", 0, 0.4f, "LFO2 Dest", &list_m_Pitch_Cutoff, nullptr, 0},
    {72, "Mod2Depth", 0, 0.5f, "LFO2 Depth", &float_m100_100_p_0f, nullptr, 0},
    {73, "MasterVolume", 0, 0.5f, "Master Volume", &dB_m100_12, nullptr, 0},
    {74, "MasterTranspose", 0, 0.5f, "Master Transpose", &int_m24_24_pd_semi_12, nullptr, 0},
    {75, "MasterFineTune", 0, 0.5f, "Master Fine Tune", &float_m100_100_p_1f_cents, nullptr, 0},
    {76, "AutomationChannel", 0, 0.0f, "Automation Channel", &list_m_A_B, nullptr, 0},
    {77, "SendAllCCsToParts", 0, 0.0f, "Also Send Assigned CCs to Parts", &onOff, nullptr, 0},
    {78, "KeyswitchStartNote", 0, 0.1875f, "Keyswitch Start Note", &note_0_127, nullptr, 0},
    {79, "KeyswitchMidiEnable", 0, 1.0f, "Keyswitch MIDI Enable", &onOff, nullptr, 0},
    {80, "CurrentKeyswitch", 0, 0.0f, "Current Keyswitch", &int_m1_31_pd_10, nullptr, 0},
    {81, "SoloSafe", 0, 0.0f, "Solo Safe", &onOff, nullptr, 0},
    {82, "AuxEffectPatch", 0, 0.0f, "Patch Renders Aux FX", &list_m_Master_Send_1, nullptr, 0},
    {83, "AuxMasterSend", 0, 0.7072f, "Master Send Level", &dB_m100_6, nullptr, 0},
    {84, "BypassAllFX", 0, 0.0f, "Disable All Effects", &onOff, nullptr, 0},
    {85, "Disabled", 0, 0.0f, "Disable Patch MIDI Input", &onOff, nullptr, 0},
    {86, "SoloActive", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {87, "Edit1Display", 0, 0.5f, "Smart Knob 1 Display", &list_Value_Percent_Bipolar, nullptr, 0},
    {88, "Edit2Display", 0, 0.5f, "Smart Knob 2 Display", &list_Value_Percent_Bipolar, nullptr, 0},
    {89, "Edit3Display", 0, 0.5f, "Smart Knob 3 Display", &list_Value_Percent_Bipolar, nullptr, 0},
    {90, "Edit4Display", 0, 0.5f, "Smart Knob 4 Display", &list_Value_Percent_Bipolar, nullptr, 0},
    {91, "Edit5Display", 0, 0.5f, "Smart Knob 5 Display", &list_Value_Percent_Bipolar, nullptr, 0},
    {92, "Edit6Display", 0, 0.5f, "Smart Knob 6 Display", &list_Value_Percent_Bipolar, nullptr, 0},
    {93, "MuteGroup1Poly", 0, 0.0f, "Mute Group 1 Polyphony", &int_1_32_10, nullptr, 0},
    {94, "MuteGroup2Poly", 0, 0.0f, "Mute Group 2 Polyphony", &int_1_32_10, nullptr, 0},
    {95, "MuteGroup3Poly", 0, 0.0f, "Mute Group 3 Polyphony", &int_1_32_10, nullptr, 0},
    {96, "MuteGroup4Poly", 0, 0.0f, "Mute Group 4 Polyphony", &int_1_32_10, nullptr, 0},
    {97, "MuteGroup5Poly", 0, 0.0f, "Mute Group 5 Polyphony", &int_1_32_10, nullptr, 0},
    {98, "MuteGroup6Poly", 0, 0.0f, "Mute Group 6 Polyphony", &int_1_32_10, nullptr, 0},
    {99, "MuteGroup7Poly", 0, 0.0f, "Mute Group 7 Polyphony", &int_1_32_10, nullptr, 0},
    {100, "MuteGroup8Poly", 0, 0.0f, "Mute Group 8 Polyphony", &int_1_32_10, nullptr, 0},
    {101, "Mod1Name", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {102, "Mod1Data", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {103, "Mod2Name", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {104, "Mod2Data", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {105, "Comment", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {106, "Keywords", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {107, "Author", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {108, "Name", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {109, "MetaData", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {110, "LogoBitmap", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {111, "UiRef", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {112, "UiGroup", 0, 0.0f, "UI Group", &list_A_B_C_2, nullptr, 0},
    {113, "SFFiltMode", 0, 1.0f, "Filter Mode", &list_OFF_LP24_LP12, nullptr, 0},
    {114, "SFCutoff", 0, 0.5f, "Cutoff", &float_m100_100_p_0f, nullptr, 0},
    {115, "SFReso", 0, 0.5f, "Resonance", &float_m100_100_p_0f, nullptr, 0},
    {116, "SFFiltEnvDepth", 0, 0.5f, "Filter Env Depth", &float_m100_100_p_0f, nullptr, 0},
    {117, "SFFiltAttack", 0, 0.5f, "Filter Attack", &float_m100_100_p_0f, nullptr, 0},
    {118, "SFFiltHold", 0, 0.5f, "Filter Hold", &float_m100_100_p_0f, nullptr, 0},
    {119, "SFFiltDecay", 0, 0.5f, "Filter Decay", &float_m100_100_p_0f, nullptr, 0},
    {120, "SFFiltSustain", 0, 0.5f, "Filter Sustain", &float_m100_100_p_0f, nullptr, 0},
    {121, "SFFiltRelease", 0, 0.5f, "Filter Release", &float_m100_100_p_0f, nullptr, 0},
    {122, "SFAmpAttack", 0, 0.5f, "Attack", &float_m100_100_p_0f, nullptr, 0},
    {123, "SFAmpHold", 0, 0.5f, "Hold", &float_m100_100_p_0f, nullptr, 0},
    {124, "SFAmpDecay", 0, 0.5f, "Decay", &float_m100_100_p_0f, nullptr, 0},
    {125, "SFAmpSustain", 0, 0.5f, "Sustain", &float_m100_100_p_0f, nullptr, 0},
    {126, "SFAmpRelease", 0, 0.5f, "Release", &float_m100_100_p_0f, nullptr, 0},
    {127, "SFAmpVel", 0, 0.5f, "Vel Sens", &float_m100_100_p_0f, nullptr, 0},
    {128, "SFPartParamTable", 0, 0.0f, nullptr, nullptr, nullptr, 0},
};

// Some names also occur in the patch table but at other positions: MasterFineTune is 1 here and 75
// there, MasterTranspose 2 here and 74 there. An index is thus meaningful only together with its
// table. The keyswitch defaults are note numbers divided by 127, such as 24 / 127 = 0.18897638 and
// 84 / 127 = 0.6614173.
const wzParameterDescription kX7InstanceMasterRows[] = {
    {0, "MasterVolume", 0, 0.5f, "Master Volume", &dB_m100_12, nullptr, 0},
    {1, "MasterFineTune", 0, 0.5f, "Master Fine Tune", &float_m100_100_p_1f_cents, nullptr, 0},
    {2, "MasterTranspose", 0, 0.5f, "Master Transpose", &int_m24_24_pd_semi_12, nullptr, 0},
    {3, "MaxPolyphony", 0, 1.0f, "Max Polyphony", &int_32_1024_10, nullptr, 0},
    {4, "BypassAllFX", 0, 0.0f, "Bypass All Effects", &onOff, nullptr, 0},
    {5, "Knob1DefaultCC", 0, 0.7647059f, "Smart Knob 1 CC", &int_0_119_10, nullptr, 0},
    {6, "Knob2DefaultCC", 0, 0.7815126f, "Smart Knob 2 CC", &int_0_119_10, nullptr, 0},
    {7, "Knob3DefaultCC", 0, 0.62184876f, "Smart Knob 3 CC", &int_0_119_10, nullptr, 0},
    {8, "Knob4DefaultCC", 0, 0.5966387f, "Smart Knob 4 CC", &int_0_119_10, nullptr, 0},
    {9, "Knob5DefaultCC", 0, 0.6134454f, "Smart Knob 5 CC", &int_0_119_10, nullptr, 0},
    {10, "Knob6DefaultCC", 0, 0.60504204f, "Smart Knob 6 CC", &int_0_119_10, nullptr, 0},
    {11, "KeyswitchStart", 0, 0.18897638f, "Keyswitch Start", &note_0_127, nullptr, 0},
    {12, "KeyswitchDrums", 0, 0.6614173f, "Keyswitch Start (Drums)", &note_0_127, nullptr, 0},
    {13, "OctaveDisplay", 0, 0.5f, "Label Middle C as", &list_60_C3_C4, nullptr, 0},
    {14, "MaxCPUUsage", 0, 1.0f, "Max CPU Usage", &float_20_90_0f, nullptr, 0},
    {15, "ViewGroupName1", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {16, "ViewGroupName2", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {17, "ViewGroupName3", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {18, "ViewGroupName4", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {19, "ViewGroupName5", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {20, "ViewGroupName6", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {21, "ViewGroupName7", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {22, "ViewGroupName8", 0, 0.0f, nullptr, nullptr, nullptr, 0},
};

} // namespace

namespace UnitTables {

// The counts are written by hand and must follow the array: rows 0 to 128 make 129. Too large a
// row count makes find read past the end, and too small a one hides the last rows. 73 is the
// position of MasterVolume, so inserting a row before it shifts that boundary too.
const wzUnitTable X7Patch = {"X7Patch", kX7PatchRows, 129, 73, 129};
// Rows 0 to 22 make 23, and here all three numbers are equal, so a new row means changing each of
// them.
const wzUnitTable X7InstanceMaster = {"X7InstanceMaster", kX7InstanceMasterRows, 23, 23, 23};

} // namespace UnitTables

// clang-format on
