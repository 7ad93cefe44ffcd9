// Parameter tables of the instruments and the synthesiser engine rows that Sampler and SuperAnalog share: one
// row per parameter, in index order. The type objects are built before main and shared by every row that
// names them.

#include "dsp/tables/UnitTables.h"

#include <dsp/types/UnitParameterTypes.h>

// clang-format off

namespace {

// The dynamics tables define objects with this and other equal names. The unnamed namespace gives
// each source file its own, so the names don't clash at link time, and a change here leaves the
// effects untouched.
wzParameterTypeBiPercent biPercent("%+.0f");
// The arguments are format, unit, the two ends, then a further number that the object name repeats
// at its end. AnaloguePoly stores 1.0, which is 8 voices. AudioInputSynth stores 0.44, and 1 +
// 0.44 x 7 = 4.08 gives 4 voices.
wzParameterTypeInt int_1_8_voices_1("%d", "voices", 1, 8, 1);
wzParameterTypeOnOff onOff;
// On a squared scale the low end is finer: the doubling detune of 0.4 gives 0.16 semitones, not
// 0.4.
wzParameterTypeSquared squared_0_1_2f_Semi("%.2f", "Semi", 0.0f, 1.0f);
// On a geometric scale the polyphonic synth's glide of 0.1 is about 17 ms, while the bassline's
// 0.5 is about 141 ms. Both rows share this object.
wzParameterTypeExp exp_0_01_2_s("s", nullptr, 0.01f, 2.0f);
// Six choices, of which the name quotes three. The 0.6 in the oscillator row is position 3, the 8'
// range, whether scaled by 5 and rounded or by 6 and truncated. Adding a range would call for a
// new check of that fraction.
wzParameterTypeString list_Wide_32_16("Wide|32'|16'|8'|4'|2'");
// Symmetric about zero, so 0.5 is in tune. Three decimals are shown because a squared law gives
// very small steps near the centre.
wzParameterTypeBiSquared bisquared_m12_12_3f("%.3f", nullptr, -12.0f, 12.0f);
// The text argument names what sets this object apart from vacuumWave_Noise, which has the same
// numeric range. On a linear scale the shape value of 0.334 is about 100 out of 300, a third of
// the way along.
wzParameterTypeVacuumWave vacuumWave_Tri("Tri", 0.0f, 300.0f);
wzParameterTypeString list_Single_Quad("Single|Quad");
wzParameterTypePercent percent;
// Differs from list_Wide_32_16 only in its first choice, Lo in place of Wide, so 0.6 selects 8'
// for the second oscillator too.
wzParameterTypeString list_Lo_32_16("Lo|32'|16'|8'|4'|2'");
wzParameterTypeVacuumWave vacuumWave_Noise("Noise", 0.0f, 300.0f);
wzParameterTypeInt int_0_360_deg_12("%d", "deg", 0, 360, 12);
// The filter slope is a continuous value up to 24 dB per octave and not a list of fixed slopes.
// The row starts at the steepest end.
wzParameterTypeFloat float_0_24_0f_dB_oct("%.0f", "dB/oct", 0.0f, 24.0f);
// Takes a unit and the two ends but no format. Both envelopes of the polyphonic synth use it for
// attack, decay and release, so a new range alters six rows together.
wzParameterTypeWarpedExp warpedexp_0_001_100_s("s", 0.001f, 100.0f);
// Eleven destinations, with Off at position 0, which is where Env 3 starts.
wzParameterTypeString list_Off_Pitch_Osc_2_Pitch("Off|Pitch|Osc 2 Pitch|LFO 1 Rate|LFO 2 Rate|Osc1 Quad Det.|Osc 1 Shape|Osc 2 Shape|Osc 1 Vol|Osc 2 Vol|Ring Vol");
// Five destinations. The LFO 1 row stores 0.333, which is position 1, Pitch, whether scaled by 4
// and rounded (1.33) or by 5 and truncated (1.67).
wzParameterTypeString list_Off_Pitch_Filter("Off|Pitch|Filter|Level|Pan");
wzParameterTypeString list_Env_1_Env_2_Osc_1("Env 1|Env 2|Osc 1|Osc 2");
// Has no Off choice, so a modulation that uses it is switched off by its depth. Mod 1 starts at
// the first entry, Pitch, and LFO 2 at the last, Quad Detune.
wzParameterTypeString list_Pitch_Osc_1_Shape_Osc_2_Shape("Pitch|Osc 1 Shape|Osc 2 Shape|Osc 1 Pitch|Osc 2 Pitch|LPF|Quad Detune");
// On a squared scale the 0.524 in both LFO rows gives 0.01 + 0.2746 x 19.99, about 5.5 Hz.
wzParameterTypeSquared squared_0_01_20_2f_Hz("%.2f", "Hz", 0.01f, 20.0f);
wzParameterTypeString list_Free_Sync_Drift("Free|Sync|Drift");
// Shared by level rows in six tables or more, from the polyphonic synth to the engine, so a change
// of range is felt widely. If the law squares the fraction as an amplitude, 0.5 gives 0.25, about
// -12 dB, which cancels the +12 dB top and leaves unity gain.
wzParameterTypedB dB_m100_12(-100.0f, 12.0f);
wzParameterTypeExp exp_20_20000_Hz("Hz", nullptr, 20.0f, 20000.0f);
wzParameterTypeString list_Full_Bright("Full|Bright");
// The bassline's Level of 0.7071 squares to 0.5, about -6 dB, which on a squared amplitude law
// cancels the +6 dB top and gives unity. Replacing the type with one that has another top would
// need another fraction.
wzParameterTypedB dB_m100_6(-100.0f, 6.0f);
// Zero is a legal ratio here, so code that uses the value can't assume that it is at least 1.
wzParameterTypeInt int_0_32_10("%d", nullptr, 0, 32, 10);
wzParameterPUMix pUMix(0.0f, 100.0f);
wzParameterTypeFloat float_0_5_1f_mm("%.1f", "mm", 0.0f, 5.0f);
// The distance starts at 0.1 mm, unlike the height type above, which goes down to 0.
wzParameterTypeFloat float_0_1_10_1f_mm("%.1f", "mm", 0.1f, 10.0f);
// The sec objects take only their two ends, with no unit or format text. The several ranges keep
// decay, release, bell and noise times apart, so each can be changed alone.
wzParameterTypeSec sec_0_1_20(0.1f, 20.0f);
wzParameterAttack attack(0.0f, 100.0f);
wzParameterTypeSec sec_0_003_0_05(0.003f, 0.05f);
wzParameterTypeSec sec_0_1_5(0.1f, 5.0f);
wzParameterTypeSec sec_0_1_7(0.1f, 7.0f);
// Covers five octaves upwards and nothing below zero, so the bell can be tuned up but not down.
wzParameterTypeInt int_0_60_semi_12("%d", "semi", 0, 60, 12);
wzParameterTypeSec sec_0_1_3(0.1f, 3.0f);
// On a geometric scale the noise frequency of 0.8 is 200 x 80^0.8, about 6.7 kHz.
wzParameterTypeExp exp_200_16000_Hz("Hz", nullptr, 200.0f, 16000.0f);
wzParameterTypeInt int_1_50_ms_10("%d", "ms", 1, 50, 10);
// The unit and an explicit format are both given. The tremolo rate of 0.78 is 0.25 x 52^0.78 on a
// geometric scale, about 5.4 Hz.
wzParameterTypeExp exp_0_25_13_2f_Hz("Hz", "%.2f", 0.25f, 13.0f);
wzParameterTypeString list_Trem_Pan("Trem|Pan");
wzParameterTypeInt int_1_48_Voices_10("%d", "Voices", 1, 48, 10);
// Nine whole steps from 0 to 8, the usual drawbar marks, so the 8' row at 1.0 is pulled fully out.
wzParameterTypeInt int_0_8_1("%d", nullptr, 0, 8, 1);
wzParameterTypeString list_Poly_Mono("Poly|Mono");
wzParameterTypeInt int_m2_2_pd_1("%+d", nullptr, -2, 2, 1);
// The ends lie a factor of two either side of 5.5 Hz, so 0.5 on a geometric scale is exactly that
// vibrato rate.
wzParameterTypeExp exp_2_75_11_Hz("Hz", nullptr, 2.75f, 11.0f);
// Prints no plus sign, whereas float_m12_12_p_2f covers the same range with one. The first serves
// VocalSynth and the second Harmonizer.
wzParameterTypeFloat float_m12_12_2f("%.2f", nullptr, -12.0f, 12.0f);
wzParameterTypeInt int_m24_24_pd_12("%+d", nullptr, -24, 24, 12);
wzParameterTypeFloat float_m100_100_p_0f_cents("%+.0f", "cents", -100.0f, 100.0f);
// Four choices: Noise follows the three input channels, though the name leaves it out.
wzParameterTypeString list_Stereo_Left_Right("Stereo|Left|Right|Noise");
wzParameterTypeString list_Gate_Ring_Reso("Gate|Ring|Reso");
// Shared by the audio input synth's attack and by the engine's delay, glide and envelope times.
// Zero is a legal end, so the range can't be a plain geometric one.
X7EnvelopeTime x7EnvelopeTime_0_100("%.2f", "s", 0.0f, 100.0f);
// On a squared scale the hold value of 0.1 is 0.01 x 500, which is 5 ms.
wzParameterTypeSquared squared_0_500_1f_ms("%.1f", "ms", 0.0f, 500.0f);
// The same class as x7EnvelopeTime_0_100 with a shorter top, so equal fractions in the two don't
// stand for equal times.
X7EnvelopeTime x7EnvelopeTime_0_30("%.2f", "s", 0.0f, 30.0f);
// The top is unity. Harmonizer's Thru starts at the silent end, while the engine's attack and hold
// levels start at the top.
wzParameterTypedB dB_m100_0(-100.0f, 0.0f);
wzParameterTypeString list_Relative_Absolute("Relative|Absolute");
wzParameterTypeFloat float_m12_12_p_2f("%+.2f", nullptr, -12.0f, 12.0f);
wzParameterTypeString list_Stop_Play("Stop|Play");
// Only the capital S in the unit, and in the object name, tells this from int_m12_12_pd_semi_12.
// Preview uses this one and the engine the other.
wzParameterTypeInt int_m12_12_pd_Semi_12("%+d", "Semi", -12, 12, 12);
wzParameterTypeInt int_1_32_10("%d", nullptr, 1, 32, 10);
// Covers the whole MIDI note range. The filter root of 0.475 is 0.475 x 127, about 60.3, so note
// 60, middle C.
wzParameterTypeNote note_0_127(0, 127);
wzParameterTypeInt int_0_127_10("%d", nullptr, 0, 127, 10);
// Starts at 1 because a MIDI note-on with velocity 0 counts as a note-off. The velocity fades use
// the object from 0 instead, since no fade is a valid setting.
wzParameterTypeInt int_1_127_10("%d", nullptr, 1, 127, 10);
// A two-entry list used by the Mono and Legato rows, where the other switches use onOff. The order
// puts Off at position 0, so 0.0 means off in both kinds.
wzParameterTypeString list_Off_On("Off|On");
wzParameterTypeString list_Last_First_Lowest("Last|First|Lowest|Highest");
// Five choices, with Any at position 0, so the number in a label equals its position.
wzParameterTypeString list_Any_1_2("Any|1|2|3|4");
// The text stands in for a number where no limit applies, and 256 bounds the count. Its sibling
// off123_8_Off has the same form with a top of 8 and the word Off.
wzParameterTypeOff123 off123_256_Any(256, "Any");
// With three choices 0.5 is the middle one, Normal, so a part starts with neither a raised nor a
// lowered priority.
wzParameterTypeString list_Low_Normal_High("Low|Normal|High");
wzParameterTypeOff123 off123_8_Off(8, "Off");
// On a squared scale the unison detune of 0.5 gives 25 cents, not 50.
wzParameterTypeSquared squared_0_100_1f_cents("%.1f", "cents", 0.0f, 100.0f);
wzParameterTypeInt int_m4_4_pd_oct_1("%+d", "oct", -4, 4, 1);
wzParameterTypeInt int_m12_12_pd_semi_12("%+d", "semi", -12, 12, 12);
// Signed and symmetric, so 0.5 is no detune, with the finest steps around it.
wzParameterTypeBiSquared bisquared_m100_100_p_1f_cents("%+.1f", "cents", -100.0f, 100.0f);
// The uneven ends are what put normal tracking in the middle: on a linear scale 0.5 is -100 + 200
// = 100 %. A change to one end alone would shift the starting keytrack away from 100 %.
wzParameterTypeFloat float_m100_300_2f("%.2f", "%", -100.0f, 300.0f);
wzParameterTypeString list_Off_Legato_On("Off|Legato|On");
// Ten modes, of which the name quotes the first three. OFF is position 0 and is where the engine
// starts.
wzParameterTypeString list_OFF_LP24_LP18("OFF|LP24|LP18|LP12|LP6|BP24|BP12|HP24|HP12|EQ");
// The top is 40 kHz, above the audible range, and the engine's cutoff starts there. The bassline
// uses the object that stops at 20 kHz.
wzParameterTypeExp exp_20_40000_Hz("Hz", nullptr, 20.0f, 40000.0f);
// On a linear scale 0.5 is 100 %, the starting filter keytrack. The random depths of both LFOs use
// it too, starting at 0.
wzParameterTypeFloat float_0_200_0f("%.0f", "%", 0.0f, 200.0f);
// The centre 0.5 means no effect for the velocity, key and depth rows. The curve rows start off
// centre: on a linear scale 0.25 is -50 % and 0.0 is -100 %.
wzParameterTypeFloat float_m100_100_p_0f("%+.0f", "%", -100.0f, 100.0f);
wzParameterTypeSquared squared_0_96_1f_dB("%.1f", "dB", 0.0f, 96.0f);
// Six curves. The 0.4 in both velocity curve rows is position 2, Normal, whether scaled by 5 and
// rounded or by 6 and truncated.
wzParameterTypeString list_Inverse_Linear_Normal("Inverse|Linear|Normal|Squared|Cubed|dB");
wzParameterTypePan pan;
// The voice fade-out starts at 1 ms and not at zero, so the range always leaves a short ramp when
// a voice is cut.
wzParameterTypeExp exp_0_001_1_s("s", nullptr, 0.001f, 1.0f);
wzParameterTypeString list_Ramp_Step("Ramp|Step");
wzParameterTypeLfoRate lfoRate_0_01_20_Hz("Hz", 0.01f, 20.0f);
wzParameterTypeString list_Off_1st_On("Off|1st|On");
// An LFO rate type used with seconds for the delay and fade rows. Its low end is zero, so they can
// be switched out altogether.
wzParameterTypeLfoRate lfoRate_0_10_s("s", 0.0f, 10.0f);
// Holds 33 sources, with the dash at position 0 meaning none. All sixteen modulation slots share
// it, so a changed order alters the source in each slot at once.
wzParameterTypeString list_m_LFO_1_LFO_2("-|LFO 1|LFO 2|LFO 3|LFO 4|Filt Env|Amp Env|Pitch Bend|Aftertouch|Poly Press|Mod Wheel|Breath Ctl|Wheel 3|Foot Ctl|Sustain|Soft Pedal|Knob 1|Knob 2|Knob 3|Knob 4|Knob 5|Knob 6|Bus A|Bus B|Gate|Legato|Vel|Off Vel|Key|Pitch|Constant|Alternate|Random");
// Begins with the same 33 entries in the same order as the source list and then adds 18 processing
// functions from Switch to Peak Hold, 51 in all. A source added to one list has to be added at the
// same place in the other to keep the positions equal. Because the lengths differ, the same
// fraction doesn't select the same entry in both.
wzParameterTypeString list_m_LFO_1_LFO_2_2("-|LFO 1|LFO 2|LFO 3|LFO 4|Filt Env|Amp Env|Pitch Bend|Aftertouch|Poly Press|Mod Wheel|Breath Ctl|Wheel 3|Foot Ctl|Sustain|Soft Pedal|Knob 1|Knob 2|Knob 3|Knob 4|Knob 5|Knob 6|Bus A|Bus B|Gate|Legato|Vel|Off Vel|Key|Pitch|Constant|Alternate|Random|Switch|Offset|Scale|Clip +|Clip -|Drive|Wrap|X-Fade|Curve|Exp|Quantize|S&H|Drift|Fade In|Fade Out|Lag|Smooth|Peak Hold");
// Nineteen destinations. Bus A and Bus B also appear among the sources, so one slot can write a
// bus that another reads.
wzParameterTypeString list_m_Delay_Pitch("-|Delay|Pitch|Cutoff|Reso|Amp|Pan|Filt Attack|Filt Hold|Filt Decay|Filt Release|Amp Attack|Amp Hold|Amp Decay|Amp Release|LFO 3 Rate|LFO 4 Rate|Bus A|Bus B");

// The eight EASY rows come first and start at the centre. Some identifiers differ from the labels:
// Mod2Depth and Mod2Dest are labelled as LFO 2, and ModLfoRate as LFO 1 Rate, so search by
// identifier in code and by label on screen. Env 1 sustains at zero and Env 2 at full level.
const wzParameterDescription kAnaloguePolyRows[] = {
    {0, "EASY_COMPLEXITY", 0, 0.5f, "Complexity", &biPercent, nullptr, 0},
    {1, "EASY_TONE", 0, 0.5f, "Tone", &biPercent, nullptr, 0},
    {2, "EASY_PUNCH", 0, 0.5f, "Punch", &biPercent, nullptr, 0},
    {3, "EASY_LENGTH", 0, 0.5f, "Length", &biPercent, nullptr, 0},
    {4, "EASY_FAT", 0, 0.5f, "Fatness", &biPercent, nullptr, 0},
    {5, "EASY_CONTOUR", 0, 0.5f, "Contour", &biPercent, nullptr, 0},
    {6, "EASY_MOD", 0, 0.5f, "Modulation", &biPercent, nullptr, 0},
    {7, "EASY_EMPH", 0, 0.5f, "Emphasis", &biPercent, nullptr, 0},
    {8, "Polyphony", 0, 1.0f, "Polyphony", &int_1_8_voices_1, nullptr, 3},
    {9, "Doubling", 0, 1.0f, "Doubling", &onOff, nullptr, 3},
    {10, "DoublingDetune", 0, 0.4f, "Doubling Detune", &squared_0_1_2f_Semi, nullptr, 0},
    {11, "GlideTime", 0, 0.1f, "Glide Time", &exp_0_01_2_s, nullptr, 0},
    {12, "Osc1Range", 0, 0.6f, "Osc 1 Range", &list_Wide_32_16, nullptr, 2},
    {13, "Osc1Fine", 0, 0.5f, "Osc 1 Fine", &bisquared_m12_12_3f, nullptr, 0},
    {14, "Osc1Shape", 0, 0.334f, "Osc 1 Shape", &vacuumWave_Tri, nullptr, 0},
    {15, "Osc1EnvShape", 0, 0.5f, "Osc 1 Env Shape", &biPercent, nullptr, 0},
    {16, "Osc1Quad", 0, 0.0f, "Osc 1 Quad", &list_Single_Quad, nullptr, 3},
    {17, "Osc1QuadDetune", 0, 0.25f, "Osc 1 Quad Detune", &percent, nullptr, 0},
    {18, "Osc2Range", 0, 0.6f, "Osc 2 Range", &list_Lo_32_16, nullptr, 2},
    {19, "Osc2Fine", 0, 0.5f, "Osc 2 Fine", &bisquared_m12_12_3f, nullptr, 0},
    {20, "Osc2Shape", 0, 0.334f, "Osc 2 Shape", &vacuumWave_Noise, nullptr, 0},
    {21, "Osc2EnvShape", 0, 0.5f, "Osc 2 Env Shape", &biPercent, nullptr, 0},
    {22, "Osc2Quad", 0, 0.0f, "Osc 2 Quad", &list_Single_Quad, nullptr, 3},
    {23, "Osc2QuadDetune", 0, 0.125f, "Osc 2 Quad Detune", &percent, nullptr, 0},
    {24, "Osc2Sync", 0, 0.0f, "Osc 2 Sync", &onOff, nullptr, 3},
    {25, "Osc2Phase", 0, 0.0f, "Osc 2 Phase", &int_0_360_deg_12, nullptr, 0},
    {26, "MixOsc1", 0, 1.0f, "Osc 1 Mix", &percent, nullptr, 0},
    {27, "MixOsc2", 0, 1.0f, "Osc 2 Mix", &percent, nullptr, 0},
    {28, "MixRing", 0, 0.0f, "Ring Mod Mix", &percent, nullptr, 0},
    {29, "MixDrive", 0, 0.0f, "Mixer Drive", &percent, nullptr, 0},
    {30, "LpfCutoff", 0, 1.0f, "LPF Cutoff", &percent, nullptr, 0},
    {31, "LpfReso", 0, 0.0f, "LPF Reso", &percent, nullptr, 0},
    {32, "LpfSlope", 0, 1.0f, "LPF Slope", &float_0_24_0f_dB_oct, nullptr, 0},
    {33, "LpfDrive", 0, 0.0f, "LPF Saturation", &percent, nullptr, 0},
    {34, "LpfEnv", 0, 0.5f, "LPF Env", &biPercent, nullptr, 0},
    {35, "LpfKey", 0, 1.0f, "LPF Keytrack", &percent, nullptr, 0},
    {36, "Env1Att", 0, 0.0f, "Env 1 Attack", &warpedexp_0_001_100_s, nullptr, 0},
    {37, "Env1Dec", 0, 0.5f, "Env 1 Decay", &warpedexp_0_001_100_s, nullptr, 0},
    {38, "Env1Sus", 0, 0.0f, "Env 1 Sustain", &percent, nullptr, 0},
    {39, "Env1Rel", 0, 0.25f, "Env 1 Release", &warpedexp_0_001_100_s, nullptr, 0},
    {40, "Env2Att", 0, 0.0f, "Env 2 Attack", &warpedexp_0_001_100_s, nullptr, 0},
    {41, "Env2Dec", 0, 0.5f, "Env 2 Decay", &warpedexp_0_001_100_s, nullptr, 0},
    {42, "Env2Sus", 0, 1.0f, "Env 2 Sustain", &percent, nullptr, 0},
    {43, "Env2Rel", 0, 0.0f, "Env 2 Release", &warpedexp_0_001_100_s, nullptr, 0},
    {44, "Env3StartLevel", 0, 0.5f, "Env 3 Start Level", &biPercent, nullptr, 0},
    {45, "Env3AttackTime", 0, 0.0f, "Env 3 Start Time", &percent, nullptr, 0},
    {46, "Env3Slope1", 0, 0.5f, "Env 3 Slope 1", &biPercent, nullptr, 0},
    {47, "Env3Slope2", 0, 0.5f, "Env 3 Slope 2", &biPercent, nullptr, 0},
    {48, "Env3Dest", 0, 0.0f, "Env 3 Destination", &list_Off_Pitch_Osc_2_Pitch, nullptr, 2},
    {49, "LFO1Dest", 0, 0.333f, "LFO 1 Dest", &list_Off_Pitch_Filter, nullptr, 2},
    {50, "LFO1Depth", 0, 0.0f, "LFO 1 Depth", &percent, nullptr, 0},
    {51, "Mod1Source", 0, 0.0f, "Mod 1 Source", &list_Env_1_Env_2_Osc_1, nullptr, 2},
    {52, "Mod1Depth", 0, 0.5f, "Mod 1 Depth", &biPercent, nullptr, 0},
    {53, "Mod1Dest", 0, 0.0f, "Mod 1 Dest", &list_Pitch_Osc_1_Shape_Osc_2_Shape, nullptr, 2},
    {54, "Mod2Depth", 0, 0.0f, "LFO 2 Depth", &percent, nullptr, 0},
    {55, "Mod2Dest", 0, 1.0f, "LFO 2 Dest", &list_Pitch_Osc_1_Shape_Osc_2_Shape, nullptr, 2},
    {56, "LFO1DepthFade", 0, 0.5f, "LFO 1 Depth Fade", &biPercent, nullptr, 0},
    {57, "LFO2DepthFade", 0, 0.5f, "LFO 2 Depth Fade", &biPercent, nullptr, 0},
    {58, "ModLfoRate", 0, 0.524f, "LFO 1 Rate", &squared_0_01_20_2f_Hz, nullptr, 0},
    {59, "ModLfoMode", 0, 0.0f, "LFO 1 Mode", &list_Free_Sync_Drift, nullptr, 0},
    {60, "ModLfo2Rate", 0, 0.524f, "LFO  2 Rate", &squared_0_01_20_2f_Hz, nullptr, 0},
    {61, "ModLfo2Mode", 0, 0.0f, "LFO 2 Mode", &list_Free_Sync_Drift, nullptr, 0},
    {62, "AmpShape", 0, 0.0f, "Amp Shape", &percent, nullptr, 0},
    {63, "AmpLevel", 0, 0.5f, "Amp Level", &dB_m100_12, nullptr, 0},
    {64, "Width", 0, 0.7f, "Stereo Width", &percent, nullptr, 0},
    {65, "Velo2Amp", 0, 0.0f, "Velo 2 Amp", &percent, nullptr, 0},
    {66, "Velo2Hpf", 0, 0.0f, "Velo 2 HPF", &percent, nullptr, 0},
    {67, "Velo2Lpf", 0, 0.0f, "Velo 2 LPF", &percent, nullptr, 3},
};

// The seventh column carries a longer description for a few rows and is null for the others. Wave
// is bipolar: by its description, saw with octaves lies at one end, plain saw in the middle and
// square at the other.
const wzParameterDescription kVintageBasslineRows[] = {
    {0, "Wave", 0, 0.5f, "Waveform", &biPercent, "Saw Octaves...Saw ... Square", 0},
    {1, "Sub", 0, 0.0f, "Sub-Octave", &percent, nullptr, 0},
    {2, "Glide", 0, 0.5f, "Glide Time", &exp_0_01_2_s, nullptr, 0},
    {3, "Cutoff", 0, 0.5f, "Cutoff", &exp_20_20000_Hz, nullptr, 0},
    {4, "Reso", 0, 0.5f, "Reso", &percent, nullptr, 0},
    {5, "EnvMod", 0, 0.5f, "Env Mod", &percent, nullptr, 0},
    {6, "Invert", 0, 0.0f, "Env Invert", &onOff, nullptr, 0},
    {7, "Decay", 0, 0.5f, "Decay", &percent, nullptr, 0},
    {8, "AccentDecay", 0, 0.35f, "Accent Decay", &biPercent, "Accent to Filt Env Decay", 0},
    {9, "AccentLevel", 0, 0.5f, "Accent Level", &percent, "Accent to Amp Env Level", 0},
    {10, "Drive", 0, 0.0f, "Drive", &percent, nullptr, 0},
    {11, "DriveType", 0, 0.0f, "Drive Type", &list_Full_Bright, nullptr, 0},
    {12, "Level", 0, 0.7071f, "Level", &dB_m100_6, nullptr, 0},
};

// The two modulators have identical blocks of four rows, so a row for modulator 2 lies four after
// its twin for modulator 1. Only the ratio and depth start at different values.
const wzParameterDescription kFMSynthRows[] = {
    {0, "M1Ratio", 0, 0.05f, "Mod1 Ratio", &int_0_32_10, "Modulator 1 coarse tune", 0},
    {1, "M1Fine", 0, 0.0f, "Mod1 Fine", &percent, "Modulator 1 fine tune", 0},
    {2, "M1Depth", 0, 0.2f, "Mod1 Depth", &percent, "Modulator 1 level", 0},
    {3, "M1VelSens", 0, 0.5f, "Mod1 Vel Sens", &percent, "Modulator 1 velocity to level", 0},
    {4, "M2Ratio", 0, 0.5f, "Mod2 Ratio", &int_0_32_10, "Modulator 2 coarse tune", 0},
    {5, "M2Fine", 0, 0.0f, "Mod2 Fine", &percent, "Modulator 2 fine tune", 0},
    {6, "M2Depth", 0, 0.5f, "Mod2 Depth", &percent, "Modulator 2 level", 0},
    {7, "M2VelSens", 0, 0.5f, "Mod2 Vel Sens", &percent, "Modulator 2 velocity to level", 0},
};

// Laid out by sound source: pickup, main tone, bell, noise, then tremolo. The bell and noise
// switches start on but their mix rows start at the bottom of the range, so turning up the mix is
// enough to hear them. TremoloOn works the same way with its depth.
const wzParameterDescription kElectricPianoModelRows[] = {
    {0, "PickupOn", 0, 1.0f, "Pickup On", &onOff, nullptr, 0},
    {1, "PickupType", 0, 0.0f, "Pickup Type", &pUMix, "Electromagnetic / electrostatic mix", 0},
    {2, "PickupHeight", 0, 1.0f, "Pickup Height", &float_0_5_1f_mm, "Even/odd harmonics", 0},
    {3, "PickupDistance", 0, 0.5f, "Pickup Distance", &float_0_1_10_1f_mm, "Brightness", 0},
    {4, "PickupKeytrack", 0, 0.5f, "Pickup Keytrack", &percent, "Brightness across keyboard", 0},
    {5, "VeloToLevel", 0, 0.3f, "Velocity To Level", &percent, nullptr, 0},
    {6, "VeloToCharacter", 0, 1.0f, "Velocity To Character", &percent, nullptr, 0},
    {7, "Decay", 0, 0.5f, "Decay", &sec_0_1_20, "Decay time", 0},
    {8, "DecayKeytrack", 0, 0.5f, "Decay Keytrack", &percent, "Decay time across keyboard", 0},
    {9, "Attack", 0, 0.5f, "Attack", &attack, "Soft/Hard attack", 0},
    {10, "AttackMode", 0, 0.1f, "Peak Length", &sec_0_003_0_05, "Peak Length", 0},
    {11, "AttackVelo", 0, 0.0f, "Velocity To Attack", &percent, "Velocity to attacke", 0},
    {12, "Release", 0, 0.1f, "Release", &sec_0_1_5, "Length of release", 0},
    {13, "BellOn", 0, 1.0f, "Bell On", &onOff, nullptr, 0},
    {14, "BellMix", 0, 0.0f, "Bell Mix", &dB_m100_6, nullptr, 0},
    {15, "BellPUMix", 0, 0.0f, "Bell Dry/Pickup", &biPercent, nullptr, 0},
    {16, "BellKeytrack", 0, 0.5f, "Bell Keytracking", &biPercent, nullptr, 0},
    {17, "BellDecay", 0, 0.2f, "Bell Decay", &sec_0_1_7, nullptr, 0},
    {18, "BellTune", 0, 0.5f, "Bell Tuning", &int_0_60_semi_12, nullptr, 0},
    {19, "BellKey2Tune", 0, 1.0f, "Bell Tune Keytracking", &percent, nullptr, 0},
    {20, "NoiseOn", 0, 1.0f, "Noise On", &onOff, nullptr, 0},
    {21, "NoiseMix", 0, 0.0f, "Noise Mix", &dB_m100_6, nullptr, 0},
    {22, "NoiseDecay", 0, 0.5f, "Noise Decay", &sec_0_1_3, nullptr, 0},
    {23, "NoiseFreq", 0, 0.8f, "Noise Frequency", &exp_200_16000_Hz, nullptr, 0},
    {24, "NoiseRand", 0, 0.0f, "Noise Random", &percent, nullptr, 0},
    {25, "NoiseFreqKeytrack", 0, 0.5f, "Noise Frequency Keytrack", &percent, nullptr, 0},
    {26, "NoiseAttack", 0, 1.0f, "Noise Attack", &int_1_50_ms_10, nullptr, 0},
    {27, "TremoloOn", 0, 1.0f, "Tremolo On", &onOff, nullptr, 0},
    {28, "TremoloDepth", 0, 0.0f, "Tremolo Depth", &percent, nullptr, 0},
    {29, "TremoloSync", 0, 1.0f, "Tremolo Sync", &onOff, nullptr, 0},
    {30, "TremoloRate", 0, 0.78f, "Tremolo Rate", &exp_0_25_13_2f_Hz, nullptr, 0},
    {31, "TremoloMode", 0, 1.0f, "Tremolo Mode", &list_Trem_Pan, nullptr, 0},
    {32, "Polyphony", 0, 0.25f, "Polyphony", &int_1_48_Voices_10, nullptr, 3},
};

// The rows follow the drawbar order of a tonewheel organ, which is why 5 1/3' comes before 8'. The
// last row is text: it has TextKind in the third column and no label or type, so code that walks
// the rows must allow for null in both.
const wzParameterDescription kTonewheelOrganRows[] = {
    {0, "Drawbar1", 0, 0.0f, "16'", &int_0_8_1, nullptr, 0},
    {1, "Drawbar2", 0, 0.0f, "5 1/3'", &int_0_8_1, nullptr, 0},
    {2, "Drawbar3", 0, 1.0f, "8'", &int_0_8_1, nullptr, 0},
    {3, "Drawbar4", 0, 0.0f, "4'", &int_0_8_1, nullptr, 0},
    {4, "Drawbar5", 0, 0.0f, "2 2/3'", &int_0_8_1, nullptr, 0},
    {5, "Drawbar6", 0, 0.0f, "2'", &int_0_8_1, nullptr, 0},
    {6, "Drawbar7", 0, 0.0f, "1 3/5'", &int_0_8_1, nullptr, 0},
    {7, "Drawbar8", 0, 0.0f, "1 1/3'", &int_0_8_1, nullptr, 0},
    {8, "Drawbar9", 0, 0.0f, "1'", &int_0_8_1, nullptr, 0},
    {9, "Leakage", 0, 0.0f, "Leakage", &percent, nullptr, 0},
    {10, "KeyClick", 0, 0.0f, "Key Click", &onOff, nullptr, 0},
    {11, "Content", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
};

// Three ordinary parameters followed by a text row without label or type. The second number in the
// PhysicalModel table stops before that row.
const wzParameterDescription kPhysicalModelRows[] = {
    {0, "Formant", 0, 0.5f, "Formant", &percent, "e.g. Body size", 0},
    {1, "Damping", 0, 0.95f, "Damping", &percent, "e.g. String thickness", 0},
    {2, "Inharmonic", 0, 0.0f, "Inharmonic", &percent, "Harmonic stretch amount", 0},
    {3, "Content", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
};

// Mono is labelled Mode, and position 0 of its list is Poly, so 0.0 means polyphonic. KeyBright,
// Nose and Body are bipolar and start neutral, while the plain percent rows at 0.5 start half way
// up.
const wzParameterDescription kVocalCordsRows[] = {
    {0, "Mono", 0, 0.0f, "Mode", &list_Poly_Mono, nullptr, 0},
    {1, "Octave", 0, 0.5f, "Octave", &int_m2_2_pd_1, nullptr, 0},
    {2, "Scoop", 0, 0.5f, "Pitch Scoop", &percent, nullptr, 0},
    {3, "Jitter", 0, 0.5f, "Pitch Jitter", &percent, nullptr, 0},
    {4, "VibRate", 0, 0.5f, "Vib Rate", &exp_2_75_11_Hz, nullptr, 0},
    {5, "VibDepth", 0, 0.2f, "Vib Depth", &percent, nullptr, 0},
    {6, "VibAT", 0, 0.4f, "AT>Vib", &percent, nullptr, 0},
    {7, "Bright", 0, 0.5f, "Bright", &percent, nullptr, 0},
    {8, "KeyBright", 0, 0.5f, "Key>Bright", &biPercent, nullptr, 0},
    {9, "VelBright", 0, 1.0f, "Vel>Bright", &percent, nullptr, 0},
    {10, "VelLevel", 0, 0.25f, "Vel>Level", &percent, nullptr, 0},
    {11, "Breath", 0, 0.5f, "Breath", &percent, nullptr, 0},
    {12, "Buzz", 0, 0.5f, "Buzz", &percent, nullptr, 0},
    {13, "Nose", 0, 0.5f, "Nose", &biPercent, nullptr, 0},
    {14, "Body", 0, 0.5f, "Body", &biPercent, nullptr, 0},
};

// Rows 5 to 7 have Test identifiers and short labels. PhonemeSequence is a text row and comes
// last, outside the second count of the VocalSynth table.
const wzParameterDescription kVocalSynthRows[] = {
    {0, "Stereo", 0, 0.0f, "Stereo", &onOff, nullptr, 0},
    {1, "Body", 0, 0.5f, "Body", &biPercent, nullptr, 0},
    {2, "Formant", 0, 0.5f, "Formant", &float_m12_12_2f, nullptr, 0},
    {3, "Fricatives", 0, 0.5f, "Fricatives", &dB_m100_12, nullptr, 0},
    {4, "StopLength", 0, 0.0f, "Stop Length", &percent, nullptr, 0},
    {5, "Test1", 0, 0.25f, "a", &percent, nullptr, 0},
    {6, "Test2", 0, 0.25f, "b", &percent, nullptr, 0},
    {7, "Test3", 0, 0.25f, "fric filt", &percent, nullptr, 0},
    {8, "PhonemeSequence", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
};

// Decay and Release share the 30 s envelope type, while Attack uses the 100 s one and Hold a
// squared type in milliseconds. The four times therefore don't compare by fraction.
const wzParameterDescription kAudioInputSynthRows[] = {
    {0, "Pitch", 0, 0.5f, "Pitch", &int_m24_24_pd_12, nullptr, 0},
    {1, "Fine", 0, 0.5f, "Fine Tune", &float_m100_100_p_0f_cents, nullptr, 0},
    {2, "Polyphony", 0, 0.44f, "Polyphony", &int_1_8_voices_1, nullptr, 0},
    {3, "Input", 0, 0.0f, "Input", &list_Stereo_Left_Right, nullptr, 2},
    {4, "Mode", 0, 0.0f, "Mode", &list_Gate_Ring_Reso, nullptr, 0},
    {5, "Thru", 0, 0.5f, "Thru", &dB_m100_12, nullptr, 0},
    {6, "Attack", 0, 0.0f, "Attack", &x7EnvelopeTime_0_100, nullptr, 0},
    {7, "Hold", 0, 0.1f, "Hold", &squared_0_500_1f_ms, nullptr, 0},
    {8, "Decay", 0, 0.5f, "Decay", &x7EnvelopeTime_0_30, nullptr, 0},
    {9, "Sustain", 0, 1.0f, "Sustain", &percent, nullptr, 0},
    {10, "Release", 0, 0.1f, "Release", &x7EnvelopeTime_0_30, nullptr, 0},
    {11, "Level", 0, 0.5f, "Level", &dB_m100_12, nullptr, 0},
    {12, "VelSens", 0, 0.5f, "Vel Sens", &percent, nullptr, 0},
};

// Thru starts at the silent end, so no dry input is passed at first. Key>Formant starts at full
// and Formant itself at the neutral centre.
const wzParameterDescription kHarmonizerRows[] = {
    {0, "Thru", 0, 0.0f, "Thru", &dB_m100_0, nullptr, 0},
    {1, "Mode", 0, 0.0f, "Mode", &list_Relative_Absolute, nullptr, 0},
    {2, "Poly", 0, 0.0f, "Polyphonic", &onOff, nullptr, 0},
    {3, "Formant", 0, 0.5f, "Formant", &float_m12_12_p_2f, nullptr, 0},
    {4, "KeyFormant", 0, 1.0f, "Key>Formant", &percent, nullptr, 0},
    {5, "Test", 0, 0.0f, "Test", &percent, nullptr, 0},
};

// Play is a stored two-way state, Stop at position 0. Out is a number from 1 to 32 and starts at
// 1, so it counts from one and not from zero. The text row Content comes last.
const wzParameterDescription kPreviewRows[] = {
    {0, "Play", 0, 0.0f, "Play", &list_Stop_Play, nullptr, 0},
    {1, "Pitch", 0, 0.5f, "Pitch", &int_m12_12_pd_Semi_12, nullptr, 0},
    {2, "Level", 0, 0.5f, "Level", &dB_m100_12, nullptr, 0},
    {3, "Sync", 0, 1.0f, "Sync", &onOff, nullptr, 0},
    {4, "Duck", 0, 0.0f, "Duck", &onOff, nullptr, 0},
    {5, "Out", 0, 0.0f, "Output", &int_1_32_10, nullptr, 0},
    {6, "Content", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
};

// A single row that keeps the table from being empty, since C++ does not allow an array without
// elements.
const wzParameterDescription kMIDITrackerRows[] = {
    {0, "Dummy", 0, 0.5f, "Dummy", &dB_m100_12, nullptr, 0},
};

const wzParameterDescription kTestSynthRows[] = {
    {0, "Level", 0, 0.5f, "Level", &dB_m100_12, nullptr, 0},
};

// Only the unit's own rows are listed. The much larger counts in the Sampler table take in the 192
// rows of kX7SynthEngineRows as well.
const wzParameterDescription kSamplerRows[] = {
    {0, "Detune", 0, 0.5f, "Detune", &percent, "Oscillator detune", 0},
    {1, "Shape", 0, 0.0f, "Shape", &percent, "Saw to Square wave", 0},
    {2, "Sub", 0, 0.0f, "Sub", &percent, "Sub-oscillator mix", 0},
    {3, "Content", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
};

// The placeholder fills row 3, where kSamplerRows has its Content text, so both units have four
// rows of their own and the same totals. It is not a text row, yet its label and type are null, so
// a test of the kind column alone doesn't tell whether a type is present.
const wzParameterDescription kSuperAnalogRows[] = {
    {0, "Detune", 0, 0.5f, "Detune", &percent, "Oscillator detune", 0},
    {1, "Shape", 0, 0.0f, "Shape", &percent, "Saw to Square wave", 0},
    {2, "Sub", 0, 0.0f, "Sub", &percent, "Sub-oscillator mix", 0},
    {3, "PrivateParameterPlaceholder", 0, 0.0f, nullptr, nullptr, nullptr, 0},
};

// Rows come in fixed blocks. Filter envelope rows 36 to 57 match amp envelope rows 60 to 81,
// always 24 further on. LFO 3 starts at 86 and LFO 4 at 96, ten rows each. Modulation slot n
// starts at 106 + 5 x (n - 1), so slot 16 starts at 181 and ends at 185. Rows 186 to 191 hold
// names and data without label or type. Inserting a row breaks these distances for all rows that
// follow.
const wzParameterDescription kX7SynthEngineRows[] = {
    {0, "MidiMute", 0, 0.0f, "MIDI Mute", &onOff, "Part receives MIDI events", 0},
    {1, "KeyLow", 0, 0.0f, "Key Range Low", &note_0_127, nullptr, 0},
    {2, "KeyLowFade", 0, 0.0f, "Key Fade Low", &int_0_127_10, nullptr, 0},
    {3, "KeyHigh", 0, 1.0f, "Key Range High", &note_0_127, nullptr, 0},
    {4, "KeyHighFade", 0, 0.0f, "Key Fade High", &int_0_127_10, nullptr, 0},
    {5, "VelLow", 0, 0.0f, "Vel Range Low", &int_1_127_10, nullptr, 0},
    {6, "VelLowFade", 0, 0.0f, "Vel Fade Low", &int_0_127_10, nullptr, 0},
    {7, "VelHigh", 0, 1.0f, "Vel Range High", &int_1_127_10, nullptr, 0},
    {8, "VelHighFade", 0, 0.0f, "Vel Fade High", &int_0_127_10, nullptr, 0},
    {9, "Mono", 0, 0.0f, "Mono", &list_Off_On, nullptr, 0},
    {10, "MonoMode", 0, 0.0f, "Mono Mode", &list_Last_First_Lowest, nullptr, 0},
    {11, "Legato", 0, 0.0f, "Legato", &list_Off_On, "Don't retrigger voice when playing mono legato", 0},
    {12, "KeyPoly", 0, 0.0f, "Key Poly", &list_Any_1_2, "Limit simultaneous voices per key", 0},
    {13, "MaxPoly", 0, 0.0f, "Max Poly", &off123_256_Any, "Limit total voices used by part", 0},
    {14, "Priority", 0, 0.5f, "Priority", &list_Low_Normal_High, "Low priority voices are stolen first", 0},
    {15, "UnisonVoices", 0, 0.0f, "Unison Voices", &off123_8_Off, nullptr, 0},
    {16, "UnisonDetune", 0, 0.5f, "Unison Detune", &squared_0_100_1f_cents, nullptr, 0},
    {17, "UnisonPan", 0, 0.5f, "Unison Pan", &percent, nullptr, 0},
    {18, "DelaySync", 0, 0.0f, "Delay Sync", &onOff, "Sync note-on delay time to tempo", 0},
    {19, "Delay", 0, 0.0f, "Delay", &x7EnvelopeTime_0_100, "Delay before voice starts playing", 0},
    {20, "Octave", 0, 0.5f, "Octave", &int_m4_4_pd_oct_1, nullptr, 0},
    {21, "Semitones", 0, 0.5f, "Semitones", &int_m12_12_pd_semi_12, nullptr, 0},
    {22, "Cents", 0, 0.5f, "Fine Tune", &bisquared_m100_100_p_1f_cents, nullptr, 0},
    {23, "PitchKeytrack", 0, 0.5f, "Keytrack", &float_m100_300_2f, nullptr, 0},
    {24, "PitchBend", 0, 1.0f, "Pitch Bend", &onOff, "Receive pitch bend (range specified in patch)", 0},
    {25, "GlideMode", 0, 0.0f, "Glide Mode", &list_Off_Legato_On, nullptr, 0},
    {26, "GlideTime", 0, 0.25f, "Glide Time", &x7EnvelopeTime_0_100, nullptr, 0},
    {27, "FilterMode", 0, 0.0f, "Filter Mode", &list_OFF_LP24_LP18, nullptr, 0},
    {28, "Cutoff", 0, 1.0f, "Cutoff", &exp_20_40000_Hz, nullptr, 0},
    {29, "Resonance", 0, 0.0f, "Resonance", &percent, nullptr, 0},
    {30, "FilterKeytrack", 0, 0.5f, "Filter Keytrack", &float_0_200_0f, nullptr, 0},
    {31, "FilterRootKey", 0, 0.475f, "Filter Keytrack Root", &note_0_127, "Pivot point for filter keytracking", 0},
    {32, "FilterVelSens", 0, 0.5f, "Filter Vel Sens", &float_m100_100_p_0f, nullptr, 0},
    {33, "FilterEnvDepth", 0, 0.0f, "Filt Env Depth", &percent, nullptr, 0},
    {34, "FilterEnvInvert", 0, 0.0f, "Filt Env Invert", &onOff, nullptr, 0},
    {35, "FiltEnvOn", 0, 1.0f, "Filt Env", &onOff, nullptr, 0},
    {36, "FiltInitLevel", 0, 0.0f, "Filt Env Init Level", &dB_m100_0, nullptr, 0},
    {37, "FiltAttack", 0, 0.0f, "Filt Env Attack", &x7EnvelopeTime_0_100, nullptr, 0},
    {38, "FiltAttackVel", 0, 0.5f, "Filt Env Attack Vel", &float_m100_100_p_0f, nullptr, 0},
    {39, "FiltAttackCurve", 0, 0.25f, "Filt Env Attack Curve", &float_m100_100_p_0f, nullptr, 0},
    {40, "FiltAttackLevel", 0, 1.0f, "Filt Env Attack Level", &dB_m100_0, nullptr, 0},
    {41, "FiltHold", 0, 0.0f, "Filt Env Hold", &x7EnvelopeTime_0_100, nullptr, 0},
    {42, "FiltHoldVel", 0, 0.5f, "Filt Env Hold Vel", &float_m100_100_p_0f, nullptr, 0},
    {43, "FiltHoldCurve", 0, 0.0f, "Filt Env Hold Curve", &float_m100_100_p_0f, nullptr, 0},
    {44, "FiltHoldLevel", 0, 1.0f, "Filt Env Hold Level", &dB_m100_0, nullptr, 0},
    {45, "FiltDecay", 0, 0.5f, "Filt Env Decay", &x7EnvelopeTime_0_100, nullptr, 0},
    {46, "FiltDecayVel", 0, 0.5f, "Filt Env Decay Vel", &float_m100_100_p_0f, nullptr, 0},
    {47, "FiltDecayCurve", 0, 0.0f, "Filt Env Decay Curve", &float_m100_100_p_0f, nullptr, 0},
    {48, "FiltSustain", 0, 0.0f, "Filt Env Sustain Level", &dB_m100_0, nullptr, 0},
    {49, "FiltSustainVel", 0, 0.5f, "Filt Env Sustain Vel", &float_m100_100_p_0f, nullptr, 0},
    {50, "FiltRelease", 0, 0.25f, "Filt Env Release", &x7EnvelopeTime_0_100, nullptr, 0},
    {51, "FiltReleaseVel", 0, 0.5f, "Filt Env Release Vel", &float_m100_100_p_0f, nullptr, 0},
    {52, "FiltReleaseCurve", 0, 0.0f, "Filt Env Release Curve", &float_m100_100_p_0f, nullptr, 0},
    {53, "FiltReleaseKey", 0, 0.5f, "Filt Env Release Key", &float_m100_100_p_0f, nullptr, 0},
    {54, "FiltEnvKeytrack", 0, 0.5f, "Filt Env Keytrack", &float_m100_100_p_0f, nullptr, 0},
    {55, "FiltVelSens", 0, 1.0f, "Filt Env Vel Sens", &squared_0_96_1f_dB, nullptr, 0},
    {56, "FiltVelCurve", 0, 0.4f, "Filt Env Vel Curve", &list_Inverse_Linear_Normal, nullptr, 0},
    {57, "FiltSync", 0, 0.0f, "Filt Env Sync", &onOff, "Sync filter envelope times to tempo", 0},
    {58, "Level", 0, 0.5f, "Level", &dB_m100_12, nullptr, 0},
    {59, "Pan", 0, 0.5f, "Pan", &pan, nullptr, 0},
    {60, "AmpInitLevel", 0, 0.0f, "Init Level", &dB_m100_0, nullptr, 0},
    {61, "AmpAttack", 0, 0.0f, "Attack", &x7EnvelopeTime_0_100, nullptr, 0},
    {62, "AmpAttackVel", 0, 0.5f, "Attack Vel", &float_m100_100_p_0f, nullptr, 0},
    {63, "AmpAttackCurve", 0, 0.25f, "Attack Curve", &float_m100_100_p_0f, nullptr, 0},
    {64, "AmpAttackLevel", 0, 1.0f, "Attack Level", &dB_m100_0, nullptr, 0},
    {65, "AmpHold", 0, 0.0f, "Hold", &x7EnvelopeTime_0_100, nullptr, 0},
    {66, "AmpHoldVel", 0, 0.5f, "Hold Vel", &float_m100_100_p_0f, nullptr, 0},
    {67, "AmpHoldCurve", 0, 0.0f, "Hold Curve", &float_m100_100_p_0f, nullptr, 0},
    {68, "AmpHoldLevel", 0, 1.0f, "Hold Level", &dB_m100_0, nullptr, 0},
    {69, "AmpDecay", 0, 0.5f, "Decay", &x7EnvelopeTime_0_100, nullptr, 0},
    {70, "AmpDecayVel", 0, 0.5f, "Decay Vel", &float_m100_100_p_0f, nullptr, 0},
    {71, "AmpDecayCurve", 0, 0.0f, "Decay Curve", &float_m100_100_p_0f, nullptr, 0},
    {72, "AmpSustain", 0, 1.0f, "Sustain Level", &dB_m100_0, nullptr, 0},
    {73, "AmpSustainVel", 0, 0.5f, "Sustain Vel", &float_m100_100_p_0f, nullptr, 0},
    {74, "AmpRelease", 0, 0.158f, "Release", &x7EnvelopeTime_0_100, nullptr, 0},
    {75, "AmpReleaseVel", 0, 0.5f, "Release Vel", &float_m100_100_p_0f, nullptr, 0},
    {76, "AmpReleaseCurve", 0, 0.0f, "Release Curve", &float_m100_100_p_0f, nullptr, 0},
    {77, "AmpReleaseKey", 0, 0.5f, "Release Key", &float_m100_100_p_0f, nullptr, 0},
    {78, "AmpEnvKeytrack", 0, 0.5f, "Amp Env Keytrack", &float_m100_100_p_0f, nullptr, 0},
    {79, "AmpVelSens", 0, 0.5f, "Vel Sens", &squared_0_96_1f_dB, nullptr, 0},
    {80, "AmpVelCurve", 0, 0.4f, "Vel Curve", &list_Inverse_Linear_Normal, nullptr, 0},
    {81, "AmpSync", 0, 0.0f, "Amp Env Tempo Sync", &onOff, "Sync amp envelope times to tempo", 0},
    {82, "Redamper", 0, 0.0f, "Re-damper", &onOff, "Sustain pedal makes release use decay time", 0},
    {83, "Overlap", 0, 0.0f, "Voice Mute Fadeout", &exp_0_001_1_s, "Fade-out time when a voice is stolen or muted", 0},
    {84, "OneShot", 0, 0.0f, "One-Shot", &onOff, "Bypass Amp Env Sustain and Release phases", 0},
    {85, "OneShotAbove", 0, 0.0f, "One-Shot Above", &note_0_127, "One-shot mode works above specified key", 0},
    {86, "Mod3On", 0, 1.0f, "LFO3 On", &onOff, nullptr, 0},
    {87, "Mod3Mode", 0, 0.0f, "LFO3 Mode", &list_Ramp_Step, nullptr, 0},
    {88, "Mod3Sync", 0, 0.0f, "LFO3 Sync", &onOff, nullptr, 0},
    {89, "Mod3Rate", 0, 0.5f, "LFO3 Rate", &lfoRate_0_01_20_Hz, nullptr, 0},
    {90, "Mod3Trig", 0, 0.0f, "LFO3 Key Trig", &list_Off_1st_On, nullptr, 0},
    {91, "Mod3Delay", 0, 0.0f, "LFO3 Delay", &lfoRate_0_10_s, nullptr, 0},
    {92, "Mod3Fade", 0, 0.0f, "LFO3 Fade", &lfoRate_0_10_s, nullptr, 0},
    {93, "Mod3RandomRate", 0, 0.0f, "LFO3 Random Rate", &percent, nullptr, 0},
    {94, "Mod3RandomDepth", 0, 0.0f, "LFO3 Random Depth", &float_0_200_0f, nullptr, 0},
    {95, "Mod3RandomStart", 0, 0.0f, "LFO3 Random Start", &percent, nullptr, 0},
    {96, "Mod4On", 0, 1.0f, "LFO4 On", &onOff, nullptr, 0},
    {97, "Mod4Mode", 0, 0.0f, "LFO4 Mode", &list_Ramp_Step, nullptr, 0},
    {98, "Mod4Sync", 0, 0.0f, "LFO4 Sync", &onOff, nullptr, 0},
    {99, "Mod4Rate", 0, 0.5f, "LFO4 Rate", &lfoRate_0_01_20_Hz, nullptr, 0},
    {100, "Mod4Trig", 0, 0.0f, "LFO4 Key Trig", &list_Off_1st_On, nullptr, 0},
    {101, "Mod4Delay", 0, 0.0f, "LFO4 Delay", &lfoRate_0_10_s, nullptr, 0},
    {102, "Mod4Fade", 0, 0.0f, "LFO4 Fade", &lfoRate_0_10_s, nullptr, 0},
    {103, "Mod4RandomRate", 0, 0.0f, "LFO4 Random Rate", &percent, nullptr, 0},
    {104, "Mod4RandomDepth", 0, 0.0f, "LFO4 Random Depth", &float_0_200_0f, nullptr, 0},
    {105, "Mod4RandomStart", 0, 0.0f, "LFO4 Random Start", &percent, nullptr, 0},
    {106, "ModSource1", 0, 0.0f, "Source 1", &list_m_LFO_1_LFO_2, nullptr, 0},
    {107, "ModModifier1", 0, 0.0f, "Modifier 1", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {108, "ModAmount1", 0, 0.5f, "Amount 1", &float_m100_100_p_0f, nullptr, 0},
    {109, "ModDest1", 0, 0.0f, "Dest 1", &list_m_Delay_Pitch, nullptr, 0},
    {110, "ModDepth1", 0, 0.5f, "Depth 1", &float_m100_100_p_0f, nullptr, 0},
    {111, "ModSource2", 0, 0.0f, "Source 2", &list_m_LFO_1_LFO_2, nullptr, 0},
    {112, "ModModifier2", 0, 0.0f, "Modifier 2", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {113, "ModAmount2", 0, 0.5f, "Amount 2", &float_m100_100_p_0f, nullptr, 0},
    {114, "ModDest2", 0, 0.0f, "Dest 2", &list_m_Delay_Pitch, nullptr, 0},
    {115, "ModDepth2", 0, 0.5f, "Depth 2", &float_m100_100_p_0f, nullptr, 0},
    {116, "ModSource3", 0, 0.0f, "Source 3", &list_m_LFO_1_LFO_2, nullptr, 0},
    {117, "ModModifier3", 0, 0.0f, "Modifier 3", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {118, "ModAmount3", 0, 0.5f, "Amount 3", &float_m100_100_p_0f, nullptr, 0},
    {119, "ModDest3", 0, 0.0f, "Dest 3", &list_m_Delay_Pitch, nullptr, 0},
    {120, "ModDepth3", 0, 0.5f, "Depth 3", &float_m100_100_p_0f, nullptr, 0},
    {121, "ModSource4", 0, 0.0f, "Source 4", &list_m_LFO_1_LFO_2, nullptr, 0},
    {122, "ModModifier4", 0, 0.0f, "Modifier 4", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {123, "ModAmount4", 0, 0.5f, "Amount 4", &float_m100_100_p_0f, nullptr, 0},
    {124, "ModDest4", 0, 0.0f, "Dest 4", &list_m_Delay_Pitch, nullptr, 0},
    {125, "ModDepth4", 0, 0.5f, "Depth 4", &float_m100_100_p_0f, nullptr, 0},
    {126, "ModSource5", 0, 0.0f, "Source 5", &list_m_LFO_1_LFO_2, nullptr, 0},
    {127, "ModModifier5", 0, 0.0f, "Modifier 5", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {128, "ModAmount5", 0, 0.5f, "Amount 5", &float_m100_100_p_0f, nullptr, 0},
    {129, "ModDest5", 0, 0.0f, "Dest 5", &list_m_Delay_Pitch, nullptr, 0},
    {130, "ModDepth5", 0, 0.5f, "Depth 5", &float_m100_100_p_0f, nullptr, 0},
    {131, "ModSource6", 0, 0.0f, "Source 6", &list_m_LFO_1_LFO_2, nullptr, 0},
    {132, "ModModifier6", 0, 0.0f, "Modifier 6", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {133, "ModAmount6", 0, 0.5f, "Amount 6", &float_m100_100_p_0f, nullptr, 0},
    {134, "ModDest6", 0, 0.0f, "Dest 6", &list_m_Delay_Pitch, nullptr, 0},
    {135, "ModDepth6", 0, 0.5f, "Depth 6", &float_m100_100_p_0f, nullptr, 0},
    {136, "ModSource7", 0, 0.0f, "Source 7", &list_m_LFO_1_LFO_2, nullptr, 0},
    {137, "ModModifier7", 0, 0.0f, "Modifier 7", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {138, "ModAmount7", 0, 0.5f, "Amount 7", &float_m100_100_p_0f, nullptr, 0},
    {139, "ModDest7", 0, 0.0f, "Dest 7", &list_m_Delay_Pitch, nullptr, 0},
    {140, "ModDepth7", 0, 0.5f, "Depth 7", &float_m100_100_p_0f, nullptr, 0},
    {141, "ModSource8", 0, 0.0f, "Source 8", &list_m_LFO_1_LFO_2, nullptr, 0},
    {142, "ModModifier8", 0, 0.0f, "Modifier 8", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {143, "ModAmount8", 0, 0.5f, "Amount 8", &float_m100_100_p_0f, nullptr, 0},
    {144, "ModDest8", 0, 0.0f, "Dest 8", &list_m_Delay_Pitch, nullptr, 0},
    {145, "ModDepth8", 0, 0.5f, "Depth 8", &float_m100_100_p_0f, nullptr, 0},
    {146, "ModSource9", 0, 0.0f, "Source 9", &list_m_LFO_1_LFO_2, nullptr, 0},
    {147, "ModModifier9", 0, 0.0f, "Modifier 9", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {148, "ModAmount9", 0, 0.5f, "Amount 9", &float_m100_100_p_0f, nullptr, 0},
    {149, "ModDest9", 0, 0.0f, "Dest 9", &list_m_Delay_Pitch, nullptr, 0},
    {150, "ModDepth9", 0, 0.5f, "Depth 9", &float_m100_100_p_0f, nullptr, 0},
    {151, "ModSource10", 0, 0.0f, "Source 10", &list_m_LFO_1_LFO_2, nullptr, 0},
    {152, "ModModifier10", 0, 0.0f, "Modifier 10", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {153, "ModAmount10", 0, 0.5f, "Amount 10", &float_m100_100_p_0f, nullptr, 0},
    {154, "ModDest10", 0, 0.0f, "Dest 10", &list_m_Delay_Pitch, nullptr, 0},
    {155, "ModDepth10", 0, 0.5f, "Depth 10", &float_m100_100_p_0f, nullptr, 0},
    {156, "ModSource11", 0, 0.0f, "Source 11", &list_m_LFO_1_LFO_2, nullptr, 0},
    {157, "ModModifier11", 0, 0.0f, "Modifier 11", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {158, "ModAmount11", 0, 0.5f, "Amount 11", &float_m100_100_p_0f, nullptr, 0},
    {159, "ModDest11", 0, 0.0f, "Dest 11", &list_m_Delay_Pitch, nullptr, 0},
    {160, "ModDepth11", 0, 0.5f, "Depth 11", &float_m100_100_p_0f, nullptr, 0},
    {161, "ModSource12", 0, 0.0f, "Source 12", &list_m_LFO_1_LFO_2, nullptr, 0},
    {162, "ModModifier12", 0, 0.0f, "Modifier 12", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {163, "ModAmount12", 0, 0.5f, "Amount 12", &float_m100_100_p_0f, nullptr, 0},
    {164, "ModDest12", 0, 0.0f, "Dest 12", &list_m_Delay_Pitch, nullptr, 0},
    {165, "ModDepth12", 0, 0.5f, "Depth 12", &float_m100_100_p_0f, nullptr, 0},
    {166, "ModSource13", 0, 0.0f, "Source 13", &list_m_LFO_1_LFO_2, nullptr, 0},
    {167, "ModModifier13", 0, 0.0f, "Modifier 13", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {168, "ModAmount13", 0, 0.5f, "Amount 13", &float_m100_100_p_0f, nullptr, 0},
    {169, "ModDest13", 0, 0.0f, "Dest 13", &list_m_Delay_Pitch, nullptr, 0},
    {170, "ModDepth13", 0, 0.5f, "Depth 13", &float_m100_100_p_0f, nullptr, 0},
    {171, "ModSource14", 0, 0.0f, "Source 14", &list_m_LFO_1_LFO_2, nullptr, 0},
    {172, "ModModifier14", 0, 0.0f, "Modifier 14", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {173, "ModAmount14", 0, 0.5f, "Amount 14", &float_m100_100_p_0f, nullptr, 0},
    {174, "ModDest14", 0, 0.0f, "Dest 14", &list_m_Delay_Pitch, nullptr, 0},
    {175, "ModDepth14", 0, 0.5f, "Depth 14", &float_m100_100_p_0f, nullptr, 0},
    {176, "ModSource15", 0, 0.0f, "Source 15", &list_m_LFO_1_LFO_2, nullptr, 0},
    {177, "ModModifier15", 0, 0.0f, "Modifier 15", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {178, "ModAmount15", 0, 0.5f, "Amount 15", &float_m100_100_p_0f, nullptr, 0},
    {179, "ModDest15", 0, 0.0f, "Dest 15", &list_m_Delay_Pitch, nullptr, 0},
    {180, "ModDepth15", 0, 0.5f, "Depth 15", &float_m100_100_p_0f, nullptr, 0},
    {181, "ModSource16", 0, 0.0f, "Source 16", &list_m_LFO_1_LFO_2, nullptr, 0},
    {182, "ModModifier16", 0, 0.0f, "Modifier 16", &list_m_LFO_1_LFO_2_2, nullptr, 0},
    {183, "ModAmount16", 0, 0.5f, "Amount 16", &float_m100_100_p_0f, nullptr, 0},
    {184, "ModDest16", 0, 0.0f, "Dest 16", &list_m_Delay_Pitch, nullptr, 0},
    {185, "ModDepth16", 0, 0.5f, "Depth 16", &float_m100_100_p_0f, nullptr, 0},
    {186, "Mod3Name", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {187, "Mod3Data", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {188, "Mod4Name", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {189, "Mod4Data", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {190, "FiltEnvName", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {191, "AmpEnvName", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
};

} // namespace

namespace UnitTables {

// Each table gives a name, a row array and three counts kept by hand. A new row has to be added to
// the array and to the counts, or readers that trust the counts will miss the last row.
const wzUnitTable AnaloguePoly = {"AnaloguePoly", kAnaloguePolyRows, 68, 68, 68};
const wzUnitTable VintageBassline = {"VintageBassline", kVintageBasslineRows, 13, 13, 13};
const wzUnitTable FMSynth = {"FMSynth", kFMSynthRows, 8, 8, 8};
const wzUnitTable ElectricPianoModel = {"ElectricPianoModel", kElectricPianoModelRows, 33, 33, 33};
// The second count is 11, one short of the 12 rows, and so leaves out the text row at the end.
// PhysicalModel, VocalSynth and Preview follow the same pattern.
const wzUnitTable TonewheelOrgan = {"TonewheelOrgan", kTonewheelOrganRows, 12, 11, 12};
const wzUnitTable PhysicalModel = {"PhysicalModel", kPhysicalModelRows, 4, 3, 4};
const wzUnitTable VocalCords = {"VocalCords", kVocalCordsRows, 15, 15, 15};
const wzUnitTable VocalSynth = {"VocalSynth", kVocalSynthRows, 9, 8, 9};
const wzUnitTable AudioInputSynth = {"AudioInputSynth", kAudioInputSynthRows, 13, 13, 13};
const wzUnitTable Harmonizer = {"Harmonizer", kHarmonizerRows, 6, 6, 6};
const wzUnitTable Preview = {"Preview", kPreviewRows, 7, 6, 7};
const wzUnitTable MIDITracker = {"MIDITracker", kMIDITrackerRows, 1, 1, 1};
const wzUnitTable TestSynth = {"TestSynth", kTestSynthRows, 1, 1, 1};
// Four rows are stored here, but the later counts include the engine. The total is 4 + 192 = 196.
// The 189 equals the 3 rows before Content plus the engine's 186 rows before Mod3Name. Adding or
// removing an engine row therefore means correcting this line and SuperAnalog as well as
// X7SynthEngine. The row pointer covers just the first four, so indexing it with either larger
// count would run past the array.
const wzUnitTable Sampler = {"Sampler", kSamplerRows, 4, 189, 196};
// The counts match those of Sampler because both have three visible rows and one hidden one in
// front of the same engine rows.
const wzUnitTable SuperAnalog = {"SuperAnalog", kSuperAnalogRows, 4, 189, 196};
// All three counts are 192, so the second one here takes in the six name and data rows at the end,
// which the 189 of Sampler leaves out.
const wzUnitTable X7SynthEngine = {"X7SynthEngine", kX7SynthEngineRows, 192, 192, 192};

} // namespace UnitTables

// clang-format on
