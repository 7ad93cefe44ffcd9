// Parameter tables of the modulation, distortion, creative and utility effects: one row per parameter, in
// index order. The type objects are built before main and shared by every row that names them.

#include "dsp/tables/UnitTables.h"

#include <dsp/types/UnitParameterTypes.h>

// clang-format off

namespace {

// Ranges are kept apart from the rows so that one object can serve many of them. This one is named
// by nine tables, from Chorus to SurroundPan, and changing its limits changes all nine. Rows hold
// only an object's address, so the objects must live as long as the tables. C++ leaves
// initialization order between source files unspecified, so a static constructor elsewhere must
// not call through a row's type pointer.
wzParameterTypeLfoRate lfoRate_0_01_10_Hz("Hz", 0.01f, 10.0f);
// On a squared scale from zero, a setting gives maximum * value * value, which leaves more travel
// for small amounts. With 24 ms, the Chorus depth default of 0.25 gives 24 * 0.0625 = 1.5 ms, and
// 0.5 gives 6 ms rather than 12.
wzParameterTypeSquared squared_0_24_2f_ms("%.2f", "ms", 0.0f, 24.0f);
wzParameterTypePercent percent;
// Entries are separated by a bar, so an entry's text cannot contain one. The defaults in the rows
// place entry k of n at k / (n - 1), which puts Tri at 0.0 and Sine at 1.0. Adding an entry
// changes the divisor, so the defaults of all rows that name the list must be worked out again.
wzParameterTypeString list_Tri_Sine("Tri|Sine");
// A linear range that is symmetric about zero, so 0.5 means no offset and 0.75 means -180 + 0.75 *
// 360 = +90 degrees. The plus flag in the format prints a sign on positive angles too.
wzParameterTypeFloat float_m180_180_p_0f_deg("%+.0f", "deg", -180.0f, 180.0f);
// The exponential type takes the unit first and the format second, while the float and squared
// types take the format first. Both are plain strings, so swapping them still compiles and only
// the displayed text goes wrong. A null format is accepted here in place of a fixed number of
// decimals.
wzParameterTypeExp exp_20_1000_Hz("Hz", nullptr, 20.0f, 1000.0f);
wzParameterTypeString list_3_4_6("3|4|6");
wzParameterTypeOnOff onOff;
wzParameterTypeSquared squared_0_12_2f_ms("%.2f", "ms", 0.0f, 12.0f);
// The middle of the travel is the neutral point of this two-sided range, so rows that should start
// with no effect from it use 0.5 as default, not 0.0.
wzParameterTypeBiPercent biPercent("%+.0f");
// On an exponential scale a setting gives min * (max / min) ^ value, so equal travel multiplies
// the frequency by equal factors. Here 0.5 gives 100 * 100 ^ 0.5 = 1000 Hz. The lower limit must
// stay above zero, because the ratio has no meaning otherwise.
wzParameterTypeExp exp_100_10000_Hz("Hz", nullptr, 100.0f, 10000.0f);
// The object's name lists three of its four entries. Defaults must be worked out from the string,
// so the divisor is 3: 2 sits at 0.0, 4 at 0.333, 6 at 0.667 and 8 at 1.0.
wzParameterTypeString list_2_4_6("2|4|6|8");
wzParameterTypeFloat float_0_4_3_2_2f_Hz("%.2f", "Hz", 0.4f, 3.2f);
wzParameterTypeSquared squared_0_10_2f_ms("%.2f", "ms", 0.0f, 10.0f);
wzParameterTypeExp exp_0_016_10_2f_Hz("Hz", "%.2f", 0.016f, 10.0f);
wzParameterTypeFloat float_m20_0_1f_dB_FS("%.1f", "dB FS", -20.0f, 0.0f);
wzParameterTypeExp exp_0_1_10_2f_Hz("Hz", "%.2f", 0.1f, 10.0f);
wzParameterTypeString list_Phase_Rate("Phase|Rate");
wzParameterTypeString list_Vibe_Stone_Ninety("Vibe|Stone|Ninety|Tron");
wzParameterTypeExp exp_0_25_13_2f_Hz("Hz", "%.2f", 0.25f, 13.0f);
wzParameterTypeString list_Sine_Square("Sine|Square");
wzParameterTypeString list_Trem_Pan("Trem|Pan");
// Stop lies between the two speeds, so a control moved from Slow at 0.0 to Fast at 1.0 passes
// through Stop at 0.5. Reordering the entries would change what stored settings select.
wzParameterTypeString list_Slow_Stop_Fast("Slow|Stop|Fast");
wzParameterTypeFloat float_0_5_1_5_1f_Hz("%.1f", "Hz", 0.5f, 1.5f);
wzParameterTypeFloat float_3_9_1f_Hz("%.1f", "Hz", 3.0f, 9.0f);
wzParameterTypeExp exp_400_1600_Hz("Hz", nullptr, 400.0f, 1600.0f);
wzParameterTypeLoHiBal loHiBal_0_100(0.0f, 100.0f);
wzParameterTypeString list_A_B("A|B");
wzParameterTypeFloat float_0_11_1f("%.1f", nullptr, 0.0f, 11.0f);
wzParameterTypeFloat float_m12_12_1f_dB("%.1f", "dB", -12.0f, 12.0f);
wzParameterTypeExp exp_250_4000_Hz("Hz", nullptr, 250.0f, 4000.0f);
// The escaped quotes are inch marks inside a single string and do not end it. There are eleven
// entries, so one step is 0.1 and the cabinet default of 0.1 selects Brit.
wzParameterTypeString list_D_I_Brit_1x8("D.I.|Brit|1x8\"|1x12\"|2x10\"|2x12\"|4x10\"|4x12\"|1x15\" Bass|4x10\" Bass|Radio");
wzParameterTypeString list_Mono_Stereo("Mono|Stereo");
wzParameterTypeString list_Hard_Soft_Wrap("Hard|Soft|Wrap");
wzParameterTypeSquared squared_0_60_0f_dB("%.0f", "dB", 0.0f, 60.0f);
wzParameterTypeExp exp_1000_20000_Hz("Hz", nullptr, 1000.0f, 20000.0f);
// With the plus flag, the upper limit prints as +0.0 while the rest of the range prints with its
// minus sign. The middle of the linear range is -15.0 dB.
wzParameterTypeFloat float_m30_0_p_1f_dB("%+.1f", "dB", -30.0f, 0.0f);
wzParameterTypeCutBoost cutBoost20(20.0f);
// The range starts at one bit rather than zero, so a bit depth taken from it is at least 1. The
// values are fractional, which is why the format keeps one decimal.
wzParameterTypeSquared squared_1_16_1f_bit("%.1f", "bit", 1.0f, 16.0f);
wzParameterTypeFloat float_0_40_1f_dB("%.1f", "dB", 0.0f, 40.0f);
wzParameterTypeExp exp_500_50000_Hz("Hz", nullptr, 500.0f, 50000.0f);
wzParameterTypeExp exp_0_125_2_2f_Fs("Fs", "%.2f", 0.125f, 2.0f);
// Seven waves, one more than list_Sine_Tri_Saw_2, which has no Morse. The two lists agree up to
// Square at index 3 and then part: index 4 is Morse here and S&H there. Code that switches on a
// wave index must know which list it came from.
wzParameterTypeString list_Sine_Tri_Saw("Sine|Tri|Saw|Square|Morse|S&H|Random");
wzParameterTypeExp exp_0_1_10_1f_s("s", "%.1f", 0.1f, 10.0f);
// The lower limit of 0.001 prints as 0.00 with two decimals, so a displayed zero does not mean
// that the value is zero.
wzParameterTypeSquared squared_0_001_0_5_2f_lsb("%.2f", "lsb", 0.001f, 0.5f);
wzParameterTypeExp exp_50_5000_Hz("Hz", nullptr, 50.0f, 5000.0f);
wzParameterTypeExp exp_3500_14000_Hz("Hz", nullptr, 3500.0f, 14000.0f);
wzParameterTypeExp exp_0_01_10_s("s", nullptr, 0.01f, 10.0f);
wzParameterTypeVowel vowel_0_1(0.0f, 1.0f);
wzParameterTypeFloat float_m12_12_2f("%.2f", nullptr, -12.0f, 12.0f);
wzParameterTypeString list_Sine_Tri_Saw_2("Sine|Tri|Saw|Square|S&H|Random");
wzParameterTypeFloat float_m60_0_1f_dB("%.1f", "dB", -60.0f, 0.0f);
wzParameterTypeString list_Left_Right("Left|Right");
wzParameterTypeString list_Digital_Analog("Digital|Analog");
// Whole numbers from 4 to 24 inclusive, which is 21 choices. Spread evenly, 0.5 falls on 4 + 0.5 *
// 20 = 14.
wzParameterTypeInt int_4_24_10("%d", nullptr, 4, 24, 10);
wzParameterTypeExp exp_50_800_0f_Hz("Hz", "%.0f", 50.0f, 800.0f);
// The limits are in kHz, while the matching low band range is in Hz. A comparison of the two
// numbers needs a factor of 1000: the lowest high band is 2000 Hz, well above the 800 Hz top of
// the low band.
wzParameterTypeExp exp_2_8_1f_kHz("kHz", "%.1f", 2.0f, 8.0f);
// It differs from float_m12_12_2f only in the plus flag, so a shift of three reads +3.00 here and
// 3.00 there. Format and unit belong to the type object, so the same range needs a separate object
// for each way of printing it.
wzParameterTypeFloat float_m12_12_p_2f("%+.2f", nullptr, -12.0f, 12.0f);
// This is a different class from the float ranges that merely carry a dB unit. A setting copied
// from a row of one kind to a row of the other need not give the same level, so check the
// conversion before reusing a default.
wzParameterTypedB dB_m100_12(-100.0f, 12.0f);
wzParameterTypeString list_Up_Down_Up_Down("Up|Down|Up & Down|Stereo");
wzParameterTypeExp exp_0_01_10000_Hz("Hz", nullptr, 0.01f, 10000.0f);
wzParameterTypeExp exp_1_100_Hz("Hz", nullptr, 1.0f, 100.0f);
// The percent sign is passed as the unit and stays out of the format. Inside a printf format it
// would have to be doubled. On the squared scale 0.5 gives 800 * 0.25 = 200 %.
wzParameterTypeSquared squared_0_800_1f("%.1f", "%", 0.0f, 800.0f);
wzParameterTypeString list_Forwards_Reverse_Alternating("Forwards|Reverse|Alternating|Random");
wzParameterTypeFloat float_m12_12_p_2f_semi("%+.2f", "semi", -12.0f, 12.0f);
wzParameterTypeSquared squared_0_100_1f("%.1f", "%", 0.0f, 100.0f);
wzParameterTypeString list_Off_1_semi_2_semi("Off|1 semi|2 semi|Major|Minor|Fifths|Octaves");
wzParameterTypeSquared squared_0_4000_0f_ms("%.0f", "ms", 0.0f, 4000.0f);
wzParameterTypeSquared squared_0_2000_0f_ms("%.0f", "ms", 0.0f, 2000.0f);
wzParameterTypeExp exp_20_20000_Hz("Hz", nullptr, 20.0f, 20000.0f);
wzParameterTypeFloat float_m100_0_1f_dB("%.1f", "dB", -100.0f, 0.0f);
// The upper limit matches the 32 pattern rows at the end of the trance gate table. Raising it
// without adding rows would let a pattern be chosen that has no row.
wzParameterTypeInt int_1_32_10("%d", nullptr, 1, 32, 10);
// Fifteen entries in three groups of five: dotted, plain and triplet, each running from 1/2 down
// to 1/32. Adding 5 to an index keeps the note length and changes the kind, so 1/16 is index 3
// dotted, 8 plain and 13 triplet. A new length has to go into all three groups to keep this
// pattern.
wzParameterTypeString list_1_2_dotted_1_4_dotted_1_8_dotted("1/2 dotted|1/4 dotted|1/8 dotted|1/16 dotted|1/32 dotted|1/2 note|1/4 note|1/8 note|1/16 note|1/32 note|1/2 triplet|1/4 triplet|1/8 triplet|1/16 triplet|1/32 triplet");
// The lower limit splits a pair of notes evenly. The upper limit is two thirds, where the first
// note of the pair lasts twice as long as the second, as in a triplet feel.
wzParameterTypeFloat float_50_66_66667_1f("%.1f", "%", 50.0f, 66.66667f);
wzParameterTypeString list_Off_LP_BP("Off|LP|BP|HP|Phaser");
// The index is not a step count. Up to 12 steps the count is index + 1, so 12 steps is index 11,
// but the next entry, index 12, is 16 steps and the gaps grow from there. The number has to be
// looked up, with index 0 kept apart as Random.
wzParameterTypeString list_Random_2_steps_3_steps("Random|2 steps|3 steps|4 steps|5 steps|6 steps|7 steps|8 steps|9 steps|10 steps|11 steps|12 steps|16 steps|24 steps|32 steps|48 steps|64 steps|96 steps|128 steps|192 steps|256 steps");
wzParameterTypeString list_1_8_note_1_16_note_1_8_triplet("1/8 note|1/16 note|1/8 triplet|1/16 triplet");
wzParameterTypeSquared squared_0_100_0f("%.0f", "%", 0.0f, 100.0f);
// The nine entries mix numbered types with named ones. With a step of 1/8, the six numbers take
// indices 0 to 5 and Random is index 6, at 0.75.
wzParameterTypeString list_1_2_3("1|2|3|4|5|6|Random|Oct Up|Oct Down");
// The limits run downwards on purpose: 0.0 gives 68 ms, 0.5 gives 35 ms and 1.0 gives 2 ms.
// Turning the control up shortens the time and so raises the rate. Code that clamps to these
// limits must not assume that the first is the smaller.
wzParameterTypeFloat float_68_2_1f_ms("%.1f", "ms", 68.0f, 2.0f);
wzParameterTypeString list_Adjust_Comb_Phase("Adjust|Comb|Phase");
// The neutral 100 % lies at the middle of this linear range, so 0.5 is the default that leaves a
// width as it is.
wzParameterTypeFloat float_0_200_0f("%.0f", "%", 0.0f, 200.0f);
wzParameterTypeSquared squared_0_8_1f_ms("%.1f", "ms", 0.0f, 8.0f);
wzParameterTypePan pan;
wzParameterTypeString list_p_m("+|-");
wzParameterTypeString list_LR_RL("LR|RL");
wzParameterTypeString list_Off_Left_Right("Off|Left|Right");
wzParameterTypedB dB_m100_0(-100.0f, 0.0f);
// Off takes index 0, so channel n, counted from zero, is at index n + 1. Center comes after the
// two surrounds in this list, and code that maps an index to a channel must use the same order.
wzParameterTypeString list_Off_Left_Right_2("Off|Left|Right|Ls|Rs|Center|LFE");
wzParameterTypeString list_1_Bar_2_Bars_4_Bars("1 Bar|2 Bars|4 Bars");
wzParameterTypeString list_Record_Pause_Play("Record|Pause|Play");
wzParameterTypeString list_Per_Bar_Continuous("Per Bar|Continuous");
wzParameterTypeOff123 off123_16_Patch(16, "Patch");
wzParameterTypeInt int_400_480_Hz_10("%d", "Hz", 400, 480, 10);
wzParameterTypeNote note_0_127(0, 127);

// A row holds its index, an internal name, a kind, a default, a label, a type object and an
// optional hint, ending with a number. The index must equal the row's position. Defaults lie
// between 0 and 1 whatever the unit, so the type is needed to read one: 0.75 on LfoPhase is +90
// degrees and 1.0 on LfoWave is Sine. Name and label are separate strings, so PreDelay can be
// labelled Delay.
const wzParameterDescription kChorusRows[] = {
    {0, "Rate", 0, 0.5f, "Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {1, "Depth", 0, 0.25f, "Depth", &squared_0_24_2f_ms, nullptr, 0},
    {2, "PreDelay", 0, 0.5f, "Delay", &squared_0_24_2f_ms, nullptr, 0},
    {3, "Feedback", 0, 0.0f, "Feedback", &percent, nullptr, 0},
    {4, "LfoWave", 0, 1.0f, "LFO Wave", &list_Tri_Sine, nullptr, 0},
    {5, "LfoPhase", 0, 0.75f, "Offset", &float_m180_180_p_0f_deg, nullptr, 0},
    {6, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// The row named Mode carries the label Voices. Its default of 0.5 is the middle entry of three,
// which is 4 voices. Low Cut starts at the bottom of its range, 20 Hz, where it removes the least.
const wzParameterDescription kMultiChorusRows[] = {
    {0, "Rate", 0, 0.5f, "Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {1, "Depth", 0, 0.5f, "Depth", &squared_0_24_2f_ms, nullptr, 0},
    {2, "PreDelay", 0, 0.5f, "Delay", &squared_0_24_2f_ms, nullptr, 0},
    {3, "Width", 0, 1.0f, "Width", &percent, nullptr, 0},
    {4, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {5, "Mode", 0, 0.5f, "Voices", &list_3_4_6, nullptr, 0},
    {6, "LfoWave", 0, 1.0f, "LFO Wave", &list_Tri_Sine, nullptr, 0},
    {7, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

const wzParameterDescription kEnsembleRows[] = {
    {0, "Rate", 0, 0.5f, "Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {1, "Depth", 0, 0.5f, "Depth", &squared_0_24_2f_ms, nullptr, 0},
    {2, "Delay", 0, 0.0f, "Delay", &squared_0_24_2f_ms, nullptr, 0},
    {3, "Shimmer", 0, 0.5f, "Shimmer", &percent, nullptr, 0},
    {4, "Width", 0, 1.0f, "Width", &percent, nullptr, 0},
    {5, "Mix", 0, 0.75f, "Mix", &percent, nullptr, 0},
};

const wzParameterDescription kFlangerRows[] = {
    {0, "Trigger", wzParameterDescription::ButtonKind, 0.0f, "Trigger", &onOff, nullptr, 0},
    {1, "Sync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {2, "Rate", 0, 0.5f, "Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {3, "Depth", 0, 0.5f, "Depth", &squared_0_12_2f_ms, nullptr, 0},
    {4, "PreDelay", 0, 0.25f, "Delay", &squared_0_12_2f_ms, nullptr, 0},
    {5, "Feedback", 0, 0.5f, "Feedback", &biPercent, nullptr, 0},
    {6, "Invert", 0, 0.0f, "Invert", &onOff, nullptr, 0},
    {7, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {8, "LfoWave", 0, 0.0f, "LFO Wave", &percent, "Adjust from triangle to sine wave modulation", 0},
    {9, "LfoPhase", 0, 0.5f, "Offset", &float_m180_180_p_0f_deg, nullptr, 0},
    {10, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// Poles defaults to 2/3, which is index 2 of four entries: 6 poles, and so three notches by the
// row's own hint. Centre starts at 1000 Hz, the midpoint of its exponential range.
const wzParameterDescription kPhaserRows[] = {
    {0, "Sync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {1, "Rate", 0, 0.5f, "Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {2, "Depth", 0, 0.5f, "Depth", &percent, nullptr, 0},
    {3, "Feedback", 0, 0.5f, "Feedback", &percent, nullptr, 0},
    {4, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, "Reduce bass boost caused by feedback", 0},
    {5, "Centre", 0, 0.5f, "Center", &exp_100_10000_Hz, "Centre frequency for Depth control", 0},
    {6, "Poles", 0, 0.6666667f, "Poles", &list_2_4_6, "Each pair of poles produces one notch", 2},
    {7, "LfoWave", 0, 0.0f, "LFO Wave", &percent, "Adjust from Triangle to Sine wave modulation", 0},
    {8, "Offset", 0, 0.5f, "Offset", &float_m180_180_p_0f_deg, "LFO phase offset between left/right channels", 0},
    {9, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// Mix comes before Feedback because the unit table's middle count covers just the first three
// rows. Moving Feedback up would change which row falls outside that count.
const wzParameterDescription kVintageChorusRows[] = {
    {0, "Rate", 0, 0.5f, "Rate", &float_0_4_3_2_2f_Hz, nullptr, 0},
    {1, "Depth", 0, 0.5f, "Depth", &squared_0_10_2f_ms, nullptr, 0},
    {2, "Mix", 0, 0.5f, "Mix/Width", &percent, nullptr, 0},
    {3, "Feedback", 0, 0.0f, "Feedback", &percent, nullptr, 0},
};

const wzParameterDescription kVintageFlangerRows[] = {
    {0, "Rate", 0, 0.5f, "Rate", &exp_0_016_10_2f_Hz, nullptr, 0},
    {1, "Depth", 0, 0.5f, "Depth", &percent, nullptr, 0},
    {2, "Feedback", 0, 0.5f, "Feedback", &percent, nullptr, 0},
    {3, "Headroom", 0, 0.5f, "Headroom", &float_m20_0_1f_dB_FS, nullptr, 0},
    {4, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// Model defaults to 0.67, a rounded 2/3: 0.67 * 3 = 2.01, which lands on index 2, Ninety. Offset
// starts at zero degrees, so the Offset Type choice has no phase difference to act on at first.
const wzParameterDescription kVintagePhaserRows[] = {
    {0, "Rate", 0, 0.5f, "Rate", &exp_0_1_10_2f_Hz, nullptr, 0},
    {1, "Depth", 0, 0.5f, "Depth", &percent, nullptr, 0},
    {2, "Feedback", 0, 0.0f, "Feedback", &percent, nullptr, 0},
    {3, "Offset", 0, 0.5f, "Offset", &float_m180_180_p_0f_deg, nullptr, 0},
    {4, "OffsetType", 0, 0.0f, "Offset Type", &list_Phase_Rate, nullptr, 0},
    {5, "Model", 0, 0.67f, "Model", &list_Vibe_Stone_Ninety, nullptr, 0},
    {6, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// The default rate of 0.78 on the exponential range is 0.25 * 52 ^ 0.78, about 5.5 Hz. Shape
// starts on its last entry, Square, and Mode on its first, Trem.
const wzParameterDescription kVintageTremoloRows[] = {
    {0, "Depth", 0, 0.75f, "Depth", &percent, nullptr, 0},
    {1, "Sync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {2, "Rate", 0, 0.78f, "Rate", &exp_0_25_13_2f_Hz, nullptr, 0},
    {3, "Shape", 0, 1.0f, "Shape", &list_Sine_Square, nullptr, 0},
    {4, "SyncPhase", 0, 0.5f, "Sync Phase", &float_m180_180_p_0f_deg, nullptr, 0},
    {5, "Mode", 0, 0.0f, "Mode", &list_Trem_Pan, nullptr, 0},
};

// Speed chooses between the two rates set by Slow and Fast, whose ranges do not overlap: 0.5 to
// 1.5 Hz against 3 to 9 Hz. Fast is the default, at 6 Hz. The last three rows lie past the middle
// count of 9 in the unit table, so new rows must not be put in front of them without adjusting
// that count.
const wzParameterDescription kRotarySpeakerRows[] = {
    {0, "Speed", 0, 1.0f, "Speed", &list_Slow_Stop_Fast, nullptr, 0},
    {1, "Slow", 0, 0.5f, "Slow Speed", &float_0_5_1_5_1f_Hz, nullptr, 0},
    {2, "Fast", 0, 0.5f, "Fast Speed", &float_3_9_1f_Hz, nullptr, 0},
    {3, "Xover", 0, 0.5f, "Crossover", &exp_400_1600_Hz, nullptr, 0},
    {4, "Balance", 0, 0.5f, "Lo/Hi Balance", &loHiBal_0_100, nullptr, 0},
    {5, "Drive", 0, 0.2f, "Overdrive", &percent, nullptr, 0},
    {6, "Width", 0, 1.0f, "Width", &percent, nullptr, 0},
    {7, "Mix", 0, 1.0f, "Mix", &percent, nullptr, 0},
    {8, "Model", 0, 0.0f, "Model", &list_A_B, nullptr, 0},
    {9, "Chorus", 0, 0.5f, "Chorus", &percent, nullptr, 0},
    {10, "FlaDepth", 0, 0.45f, "Fla Mix", &percent, nullptr, 0},
    {11, "ChoDepth", 0, 0.5f, "Cho Mix", &percent, nullptr, 0},
};

// Two groups share this array: rows 0 to 11 fall within the middle count of the unit table, and
// rows 12 to 23 come after it. Labels are not unique across the groups. Mid Freq appears at index
// 7 in Hz and at index 14 in percent, so a row must be found by index or by internal name, not by
// label.
const wzParameterDescription kAmpSimulatorRows[] = {
    {0, "Drive", 0, 0.0f, "Drive", &float_0_11_1f, nullptr, 0},
    {1, "SoftClip", 0, 0.0f, "Soft Clip", &percent, nullptr, 0},
    {2, "TopBoost", 0, 0.0f, "Top Boost", &percent, nullptr, 0},
    {3, "Bias", 0, 0.0f, "Edge", &percent, "Adjust dc bias for assymetric clipping", 0},
    {4, "Feedback", 0, 0.0f, "Feedback", &percent, nullptr, 0},
    {5, "Bass", 0, 0.5f, "Bass", &float_m12_12_1f_dB, nullptr, 0},
    {6, "Mid", 0, 0.5f, "Mid", &float_m12_12_1f_dB, nullptr, 0},
    {7, "MidFreq", 0, 0.5f, "Mid Freq", &exp_250_4000_Hz, nullptr, 0},
    {8, "Treble", 0, 0.5f, "Treble", &float_m12_12_1f_dB, nullptr, 0},
    {9, "Output", 0, 0.5f, "Output", &float_m12_12_1f_dB, nullptr, 0},
    {10, "CabModel", 0, 0.1f, "Cab Model", &list_D_I_Brit_1x8, nullptr, 0},
    {11, "Stereo", 0, 0.0f, "Mode", &list_Mono_Stereo, nullptr, 0},
    {12, "LowF", 0, 0.25f, "Low Freq", &percent, nullptr, 0},
    {13, "LowQ", 0, 0.5f, "Low Q", &percent, nullptr, 0},
    {14, "MidF", 0, 0.5f, "Mid Freq", &percent, nullptr, 0},
    {15, "MidQ", 0, 0.5f, "Mid Q", &percent, nullptr, 0},
    {16, "MidG", 0, 0.5f, "Mid Gain", &float_m12_12_1f_dB, nullptr, 0},
    {17, "MidShelf", 0, 0.5f, "Mid Shelf", &float_m12_12_1f_dB, nullptr, 0},
    {18, "Comb1", 0, 1.0f, "Comb 1", &percent, nullptr, 0},
    {19, "Comb2", 0, 1.0f, "Comb 2", &percent, nullptr, 0},
    {20, "CombMix", 0, 0.5f, "Comb Mix", &float_m12_12_1f_dB, nullptr, 0},
    {21, "HighF", 0, 0.5f, "High Freq", &percent, nullptr, 0},
    {22, "HighQ", 0, 0.5f, "High Q", &percent, nullptr, 0},
    {23, "Trim", 0, 0.5f, "Trim", &float_m12_12_1f_dB, nullptr, 0},
};

// Some labels differ from the internal names: Headroom is labelled Threshold and Bias is labelled
// Edge. Drive starts at 60 * 0.25 = 15 dB on its squared scale, and Threshold at the middle of its
// linear range, -10 dB FS.
const wzParameterDescription kDistortionRows[] = {
    {0, "Mode", 0, 0.0f, "Mode", &list_Hard_Soft_Wrap, nullptr, 2},
    {1, "PreShape", 0, 0.5f, "Pre-Shape", &biPercent, nullptr, 0},
    {2, "Drive", 0, 0.5f, "Drive", &squared_0_60_0f_dB, nullptr, 0},
    {3, "Headroom", 0, 0.5f, "Threshold", &float_m20_0_1f_dB_FS, nullptr, 0},
    {4, "Bias", 0, 0.0f, "Edge", &percent, "Adjust dc bias for asymetric clipping", 0},
    {5, "HighCut", 0, 1.0f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {6, "Output", 0, 1.0f, "Output", &percent, nullptr, 0},
    {7, "Stereo", 0, 0.0f, "Stereo", &onOff, nullptr, 0},
    {8, "Mix", 0, 1.0f, "Mix", &percent, nullptr, 0},
};

const wzParameterDescription kTubeDriveRows[] = {
    {0, "Drive", 0, 0.0f, "Drive", &percent, nullptr, 0},
    {1, "Headroom", 0, 0.5f, "Headroom", &float_m30_0_p_1f_dB, nullptr, 0},
    {2, "Saturation", 0, 0.5f, "Saturation", &percent, nullptr, 0},
    {3, "Output", 0, 0.5f, "Output", &cutBoost20, nullptr, 0},
};

// Bit depth and sample rate start at the top of their ranges, 16 bits and 50000 Hz, where they
// reduce the least. The two modulation depths start at their neutral 0.5, so the LFO and envelope
// settings have no effect until a depth is moved. DcBias comes last because it lies outside the
// unit table's middle count of 16.
const wzParameterDescription kDecimatorRows[] = {
    {0, "BitDepth", 0, 1.0f, "Bit Depth", &squared_1_16_1f_bit, nullptr, 0},
    {1, "Clip", 0, 0.0f, "Clip", &float_0_40_1f_dB, nullptr, 0},
    {2, "Rectify", 0, 0.0f, "Rectify", &percent, nullptr, 0},
    {3, "Noise", 0, 0.0f, "Noise Mod", &percent, nullptr, 0},
    {4, "SampleRate", 0, 1.0f, "Sample Rate", &exp_500_50000_Hz, nullptr, 0},
    {5, "AntiAlias", 0, 0.0f, "Anti-Alias", &onOff, nullptr, 0},
    {6, "PreFilter", 0, 0.5f, "Pre", &exp_0_125_2_2f_Fs, nullptr, 0},
    {7, "PostFilter", 0, 0.75f, "Post", &exp_0_125_2_2f_Fs, nullptr, 0},
    {8, "LfoSync", 0, 0.0f, "LFO Sync", &onOff, nullptr, 0},
    {9, "LfoRate", 0, 0.5f, "LFO Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {10, "LfoWave", 0, 0.0f, "LFO Wave", &list_Sine_Tri_Saw, nullptr, 2},
    {11, "LfoDepth", 0, 0.5f, "LFO Depth", &biPercent, nullptr, 0},
    {12, "EnvAttack", 0, 0.33f, "Env Attack", &exp_0_1_10_1f_s, nullptr, 0},
    {13, "EnvRelease", 0, 0.33f, "Env Release", &exp_0_1_10_1f_s, nullptr, 0},
    {14, "EnvDepth", 0, 0.5f, "Env Depth", &biPercent, nullptr, 0},
    {15, "Mix", 0, 1.0f, "Mix", &percent, nullptr, 0},
    {16, "DcBias", 0, 0.5f, "DC Bias", &squared_0_001_0_5_2f_lsb, nullptr, 0},
};

// Hold and Release share one range over three decades, and their defaults sit close to whole
// decades: 0.01 * 1000 ^ 0.334 is about 0.1 s and 0.01 * 1000 ^ 0.667 is about 1 s.
const wzParameterDescription kVinylRows[] = {
    {0, "Drive", 0, 0.0f, "Drive", &percent, nullptr, 0},
    {1, "Freq", 0, 0.5f, "Freq", &exp_50_5000_Hz, nullptr, 0},
    {2, "Reso", 0, 0.5f, "Reso", &percent, nullptr, 0},
    {3, "Saturation", 0, 0.5f, "Saturation", &percent, nullptr, 0},
    {4, "Wide", 0, 1.0f, "Wide", &onOff, nullptr, 0},
    {5, "Noise", 0, 0.5f, "Noise Level", &percent, nullptr, 0},
    {6, "Density", 0, 0.5f, "Density", &percent, nullptr, 0},
    {7, "Tone", 0, 1.0f, "Tone", &exp_3500_14000_Hz, nullptr, 0},
    {8, "Pops", 0, 0.33f, "Pops", &percent, nullptr, 0},
    {9, "Hold", 0, 0.334f, "Hold", &exp_0_01_10_s, nullptr, 0},
    {10, "Release", 0, 0.667f, "Release", &exp_0_01_10_s, nullptr, 0},
};

// The LFO and the envelope each have their own two-sided depth with a neutral default, so at first
// the vowel stays where its own row puts it. The LFO wave uses the list without Morse, unlike
// Decimator.
const wzParameterDescription kTalkBoxRows[] = {
    {0, "Vowel", 0, 0.3f, "Vowel", &vowel_0_1, nullptr, 0},
    {1, "Formant", 0, 0.5f, "Formant Shift", &float_m12_12_2f, nullptr, 0},
    {2, "LfoSync", 0, 0.0f, "LFO Sync", &onOff, nullptr, 0},
    {3, "LfoRate", 0, 0.5f, "LFO Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {4, "LfoWave", 0, 0.0f, "LFO Wave", &list_Sine_Tri_Saw_2, nullptr, 0},
    {5, "LfoDepth", 0, 0.5f, "LFO Depth", &biPercent, nullptr, 0},
    {6, "EnvThresh", 0, 0.5f, "Env Thresh", &float_m60_0_1f_dB, nullptr, 0},
    {7, "EnvAttack", 0, 0.33f, "Env Attack", &exp_0_1_10_1f_s, nullptr, 0},
    {8, "EnvRelease", 0, 0.33f, "Env Release", &exp_0_1_10_1f_s, nullptr, 0},
    {9, "EnvDepth", 0, 0.5f, "Env Depth", &biPercent, nullptr, 0},
    {10, "Mix", 0, 1.0f, "Mix", &percent, nullptr, 0},
};

// The band defaults fall on round figures: 50 * 16 ^ 0.25 = 100 Hz for the low band and 2 * 4 ^
// 0.793, about 6.0 kHz, for the high band. Modulator and carrier levels start at the bottom of
// their range, so the output begins with the vocoder signal alone.
const wzParameterDescription kVocoderRows[] = {
    {0, "Modulator", 0, 0.0f, "Modulator", &list_Left_Right, nullptr, 0},
    {1, "Mode", 0, 1.0f, "Mode", &list_Digital_Analog, nullptr, 0},
    {2, "Bands", 0, 0.5f, "Bands", &int_4_24_10, nullptr, 0},
    {3, "LowBand", 0, 0.25f, "Low Band", &exp_50_800_0f_Hz, nullptr, 0},
    {4, "HighBand", 0, 0.793f, "High Band", &exp_2_8_1f_kHz, nullptr, 0},
    {5, "LogLin", 0, 0.0f, "Log / Lin", &percent, nullptr, 0},
    {6, "Resonance", 0, 0.5f, "Resonance", &percent, nullptr, 0},
    {7, "Attack", 0, 0.2f, "Attack", &percent, nullptr, 0},
    {8, "Release", 0, 0.2f, "Release", &percent, nullptr, 0},
    {9, "Formant", 0, 0.5f, "Formant Shift", &float_m12_12_p_2f, nullptr, 0},
    {10, "ModMix", 0, 0.0f, "Modulator Mix", &dB_m100_12, nullptr, 0},
    {11, "ModHigh", 0, 0.0f, "Modulator Hi", &dB_m100_12, nullptr, 0},
    {12, "VocMix", 0, 0.5f, "Vocoder Mix", &dB_m100_12, nullptr, 0},
    {13, "VocHigh", 0, 0.5f, "Vocoder Hi", &dB_m100_12, nullptr, 0},
    {14, "CarMix", 0, 0.0f, "Carrier Mix", &dB_m100_12, nullptr, 0},
};

const wzParameterDescription kFrequencyShifterRows[] = {
    {0, "Mode", 0, 0.0f, "Mode", &list_Up_Down_Up_Down, nullptr, 0},
    {1, "Freq", 0, 0.25f, "Freq", &exp_0_01_10000_Hz, nullptr, 0},
    {2, "Feedback", 0, 0.0f, "Feedback", &percent, nullptr, 0},
    {3, "Mix", 0, 1.0f, "Mix", &percent, nullptr, 0},
};

// Two rows are labelled Sync: index 0 goes with Rate and index 10 with Delay, and only the
// internal names tell them apart. The default length is 200 %, so grains overlap from the start.
// The random and alternating amounts start at zero, which gives regular grains until one is
// raised.
const wzParameterDescription kGrainCloudRows[] = {
    {0, "RateSync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {1, "Rate", 0, 0.5f, "Rate", &exp_1_100_Hz, nullptr, 0},
    {2, "Length", 0, 0.5f, "Length", &squared_0_800_1f, nullptr, 0},
    {3, "Attack", 0, 0.5f, "Attack", &percent, nullptr, 0},
    {4, "Direction", 0, 0.0f, "Direction", &list_Forwards_Reverse_Alternating, nullptr, 0},
    {5, "Probability", 0, 1.0f, "Probability", &percent, nullptr, 0},
    {6, "RandomPan", 0, 0.0f, "Random Pan", &percent, nullptr, 0},
    {7, "Pitch", 0, 0.5f, "Pitch", &float_m12_12_p_2f_semi, nullptr, 0},
    {8, "RandomPitch", 0, 0.0f, "Random Pitch", &squared_0_100_1f, nullptr, 0},
    {9, "PitchQuantize", 0, 0.0f, "Pitch Quantize", &list_Off_1_semi_2_semi, nullptr, 0},
    {10, "DelaySync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {11, "Delay", 0, 0.0f, "Delay", &squared_0_4000_0f_ms, nullptr, 0},
    {12, "RandomDelay", 0, 0.0f, "Random Delay", &squared_0_2000_0f_ms, nullptr, 0},
    {13, "AltDelay", 0, 0.0f, "Alternating Delay", &squared_0_2000_0f_ms, nullptr, 0},
    {14, "Feedback", 0, 0.0f, "Feedback", &percent, nullptr, 0},
    {15, "FeedbackDelay", 0, 0.0f, "Feedback Delay", &squared_0_4000_0f_ms, nullptr, 0},
    {16, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {17, "HighCut", 0, 1.0f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {18, "Mix", 0, 1.0f, "Mix", &percent, nullptr, 0},
};

// The minimum and maximum rows of a pair share one type, so equal settings mean equal values, and
// the defaults span the full range. Rate is in seconds, so it is a period: a higher setting makes
// it slower.
const wzParameterDescription kSpectralRows[] = {
    {0, "MinFreq", 0, 0.0f, "Min Freq", &exp_20_20000_Hz, nullptr, 0},
    {1, "MaxFreq", 0, 1.0f, "Max Freq", &exp_20_20000_Hz, nullptr, 0},
    {2, "MinLev", 0, 0.0f, "Min Level", &float_m100_0_1f_dB, nullptr, 0},
    {3, "MaxLev", 0, 1.0f, "Max Level", &float_m100_0_1f_dB, nullptr, 0},
    {4, "Attack", 0, 0.0f, "Attack", &exp_0_01_10_s, nullptr, 0},
    {5, "Release", 0, 0.0f, "Release", &exp_0_01_10_s, nullptr, 0},
    {6, "Dissolve", 0, 0.0f, "Dissolve", &percent, nullptr, 0},
    {7, "Sync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {8, "Rate", 0, 0.0f, "Rate", &exp_0_01_10_s, nullptr, 0},
};

// Rows 13 to 44 hold pattern data and have neither label nor type, so code that walks all 45 rows
// must test those pointers before using them. Pattern n is at index 12 + n, and the Pattern row
// picks n from 1 to 32. A control added before these rows shifts that offset. The default rate is
// 0.58 * 14 = 8.12, index 8, a 1/16 note.
const wzParameterDescription kTranceGateRows[] = {
    {0, "Pattern", 0, 0.0f, "Pattern", &int_1_32_10, nullptr, 2},
    {1, "Rate", 0, 0.58f, "Rate", &list_1_2_dotted_1_4_dotted_1_8_dotted, nullptr, 2},
    {2, "Swing", 0, 0.0f, "Swing", &float_50_66_66667_1f, nullptr, 0},
    {3, "Attack", 0, 0.25f, "Attack", &percent, nullptr, 0},
    {4, "Gate", 0, 0.5f, "Hold", &percent, nullptr, 0},
    {5, "Release", 0, 0.25f, "Release", &percent, nullptr, 0},
    {6, "FilterMode", 0, 0.25f, "Filter Mode", &list_Off_LP_BP, nullptr, 2},
    {7, "Cutoff", 0, 0.5f, "Cutoff", &biPercent, nullptr, 0},
    {8, "Reso", 0, 0.5f, "Resonance", &biPercent, nullptr, 0},
    {9, "EnvMod", 0, 0.5f, "Env Mod", &biPercent, nullptr, 0},
    {10, "LfoMod", 0, 0.0f, "LFO Mod", &percent, nullptr, 0},
    {11, "LfoSteps", 0, 0.0f, "LFO Wave", &list_Random_2_steps_3_steps, nullptr, 2},
    {12, "Mix", 0, 1.0f, "Mix", &percent, nullptr, 0},
    {13, "Pattern1", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {14, "Pattern2", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {15, "Pattern3", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {16, "Pattern4", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {17, "Pattern5", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {18, "Pattern6", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {19, "Pattern7", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {20, "Pattern8", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {21, "Pattern9", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {22, "Pattern10", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {23, "Pattern11", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {24, "Pattern12", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {25, "Pattern13", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {26, "Pattern14", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {27, "Pattern15", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {28, "Pattern16", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {29, "Pattern17", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {30, "Pattern18", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {31, "Pattern19", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {32, "Pattern20", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {33, "Pattern21", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {34, "Pattern22", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {35, "Pattern23", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {36, "Pattern24", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {37, "Pattern25", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {38, "Pattern26", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {39, "Pattern27", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {40, "Pattern28", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {41, "Pattern29", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {42, "Pattern30", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {43, "Pattern31", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {44, "Pattern32", 0, 0.0f, nullptr, nullptr, nullptr, 0},
};

// Most actions have a pair of rows, a probability and a button that calls for the action directly.
// The probabilities start at zero, so nothing is left to chance until one is raised. Speed
// defaults to 0.33 * 3 = 0.99, which means 1/16 note only when the index is rounded, not cut off.
// Steps has no label or type and needs the same null test as the trance gate patterns.
const wzParameterDescription kBeatCutterRows[] = {
    {0, "Speed", 0, 0.33f, "Speed", &list_1_8_note_1_16_note_1_8_triplet, nullptr, 2},
    {1, "Repeat", 0, 0.0f, "Repeat Probability", &squared_0_100_0f, nullptr, 0},
    {2, "RepeatNow", wzParameterDescription::ButtonKind, 0.0f, "Repeat", &onOff, nullptr, 0},
    {3, "Reorder", 0, 0.0f, "Re-order Probability", &squared_0_100_0f, nullptr, 0},
    {4, "ReorderNow", wzParameterDescription::ButtonKind, 0.0f, "Re-order", &onOff, nullptr, 0},
    {5, "Gate", 0, 0.0f, "Gate Probability", &squared_0_100_0f, nullptr, 0},
    {6, "GateNow", wzParameterDescription::ButtonKind, 0.0f, "Gate", &onOff, nullptr, 0},
    {7, "GateTime", 0, 0.33f, "Gate Time", &percent, nullptr, 0},
    {8, "AutoPan", 0, 0.5f, "Auto Pan", &percent, nullptr, 0},
    {9, "Scratch", 0, 0.0f, "Scratch Probability", &squared_0_100_0f, nullptr, 0},
    {10, "ScratchNow", wzParameterDescription::ButtonKind, 0.0f, "Scratch", &onOff, nullptr, 0},
    {11, "ScratchType", 0, 0.75f, "Scratch Type", &list_1_2_3, nullptr, 2},
    {12, "Freeze", 0, 0.0f, "Freeze Probability", &squared_0_100_0f, nullptr, 0},
    {13, "FreezeNow", wzParameterDescription::ButtonKind, 0.0f, "Freeze", &onOff, nullptr, 0},
    {14, "Rate", 0, 0.5f, "Rate", &float_68_2_1f_ms, nullptr, 0},
    {15, "RandomRate", 0, 0.0f, "Random Rate", &percent, nullptr, 0},
    {16, "Sweep", 0, 0.5f, "Sweep", &float_m12_12_p_2f_semi, nullptr, 0},
    {17, "RandomSweep", 0, 0.0f, "Random Sweep", &percent, nullptr, 0},
    {18, "Steps", 0, 0.0f, nullptr, nullptr, nullptr, 0},
};

// The defaults are neutral: each width row sits at 100 %, Delay at zero and Pan Trim at its
// centre.
const wzParameterDescription kStereoWidthRows[] = {
    {0, "Mode", 0, 0.0f, "Mode", &list_Adjust_Comb_Phase, nullptr, 0},
    {1, "Width", 0, 0.5f, "Width", &float_0_200_0f, nullptr, 0},
    {2, "Low", 0, 0.5f, "Low", &float_0_200_0f, nullptr, 0},
    {3, "Mid", 0, 0.5f, "Mid", &float_0_200_0f, nullptr, 0},
    {4, "High", 0, 0.5f, "High", &float_0_200_0f, nullptr, 0},
    {5, "Delay", 0, 0.0f, "Delay", &squared_0_8_1f_ms, nullptr, 0},
    {6, "LevelTrim", 0, 0.5f, "Level Trim", &dB_m100_12, nullptr, 0},
    {7, "PanTrim", 0, 0.5f, "Pan Trim", &pan, nullptr, 0},
};

// Left Pan starts at 0 % and Right Pan at 100 %, so each input stays on its own side. The four
// phase rows cover each input-to-output path, and 0.0 selects the plus sign, so no path starts
// inverted.
const wzParameterDescription kStereoPanTrimRows[] = {
    {0, "LevelL", 0, 0.5f, "Left Level", &dB_m100_12, nullptr, 0},
    {1, "PanL", 0, 0.0f, "Left Pan", &percent, nullptr, 0},
    {2, "PhaseLL", 0, 0.0f, "L>L Phase", &list_p_m, nullptr, 0},
    {3, "PhaseLR", 0, 0.0f, "L>R Phase", &list_p_m, nullptr, 0},
    {4, "LevelR", 0, 0.5f, "Right Level", &dB_m100_12, nullptr, 0},
    {5, "PanR", 0, 1.0f, "Right Pan", &percent, nullptr, 0},
    {6, "PhaseRL", 0, 0.0f, "R>L Phase", &list_p_m, nullptr, 0},
    {7, "PhaseRR", 0, 0.0f, "R>R Phase", &list_p_m, nullptr, 0},
};

// Positions and Rotate are two-sided and start at 0.5, the centre. Auto starts at Off, so the rate
// has no rotation to drive until a direction is chosen. LFE Level starts at the bottom of its
// range.
const wzParameterDescription kStereoSurroundPanRows[] = {
    {0, "InputWidth", 0, 0.5f, "Input Width", &percent, nullptr, 0},
    {1, "LeftRight", 0, 0.5f, "Left to Right Position", &biPercent, nullptr, 0},
    {2, "FrontRear", 0, 0.5f, "Front to Rear Position", &biPercent, nullptr, 0},
    {3, "Center", 0, 1.0f, "Center Level", &percent, nullptr, 0},
    {4, "Divergence", 0, 1.0f, "Divergence", &percent, nullptr, 0},
    {5, "RearOrder", 0, 0.0f, "Rear Channel Order", &list_LR_RL, nullptr, 0},
    {6, "LFELevel", 0, 0.0f, "LFE Level", &dB_m100_12, nullptr, 0},
    {7, "Rotate", 0, 0.5f, "Rotate", &biPercent, nullptr, 0},
    {8, "Auto", 0, 0.0f, "Auto", &list_Off_Left_Right, nullptr, 0},
    {9, "Sync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {10, "Rate", 0, 0.5f, "Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
};

const wzParameterDescription kSurroundPanRows[] = {
    {0, "LRCmix", 0, 1.0f, "LRC Mix", &percent, nullptr, 0},
    {1, "FrontDivergence", 0, 1.0f, "Front Divergence", &percent, nullptr, 0},
    {2, "RearDivergence", 0, 1.0f, "Rear Divergence", &percent, nullptr, 0},
    {3, "FrontRearDivergence", 0, 1.0f, "Front-Rear Divergence", &percent, nullptr, 0},
    {4, "Center", 0, 1.0f, "Center Level", &percent, nullptr, 0},
    {5, "MasterDivergence", 0, 1.0f, "Master Divergence", &percent, nullptr, 0},
    {6, "RearOrder", 0, 0.0f, "Rear Channel Order", &list_LR_RL, nullptr, 0},
    {7, "LFELevel", 0, 0.0f, "LFE Level", &dB_m100_12, nullptr, 0},
    {8, "Rotate", 0, 0.5f, "Rotate", &biPercent, nullptr, 0},
    {9, "Auto", 0, 0.0f, "Auto", &list_Off_Left_Right, nullptr, 0},
    {10, "Sync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {11, "Rate", 0, 0.5f, "Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
};

// Front and rear levels start at 1.0, the 0 dB top of a range that can only attenuate, while
// center and LFE start lower. The three downmix switches are on by default, so all channels reach
// L and R at first.
const wzParameterDescription kSurroundDownmixRows[] = {
    {0, "LevelL", 0, 1.0f, "Front Left Level", &dB_m100_0, nullptr, 0},
    {1, "LevelR", 0, 1.0f, "Front Right Level", &dB_m100_0, nullptr, 0},
    {2, "WidthLR", 0, 0.5f, "Front Width", &float_0_200_0f, nullptr, 0},
    {3, "LevelLs", 0, 1.0f, "Rear Left Level", &dB_m100_0, nullptr, 0},
    {4, "LevelRs", 0, 1.0f, "Rear Right Level", &dB_m100_0, nullptr, 0},
    {5, "WidthLsRs", 0, 0.5f, "Rear Width", &float_0_200_0f, nullptr, 0},
    {6, "DownmixLsRs", 0, 1.0f, "Rear Downmix", &onOff, "Mix Ls,Rs into L,R", 0},
    {7, "LevelC", 0, 0.708f, "Center Level", &dB_m100_0, nullptr, 0},
    {8, "DownmixC", 0, 1.0f, "Center Downmix ", &onOff, "Mix C into L,R", 0},
    {9, "LevelLFE", 0, 0.316f, "LFE Level", &dB_m100_0, nullptr, 0},
    {10, "DownmixLFE", 0, 1.0f, "LFE Downmix", &onOff, "Mix LFE into L,R", 0},
    {11, "Output", 0, 0.5f, "Output", &cutBoost20, nullptr, 0},
};

// Each row is an output and its value names the source that feeds it. The list has seven entries,
// so index k is at k / 6. The defaults run 1/6, 2/6 and so on to 6/6, which connects each output
// to the input of the same name. If the source list grew, all six defaults would point at other
// channels.
const wzParameterDescription kChannelRouterRows[] = {
    {0, "OutL", 0, 0.16666667f, "Left", &list_Off_Left_Right_2, nullptr, 0},
    {1, "OutR", 0, 0.33333334f, "Right", &list_Off_Left_Right_2, nullptr, 0},
    {2, "OutLs", 0, 0.5f, "Left Surround", &list_Off_Left_Right_2, nullptr, 0},
    {3, "OutRs", 0, 0.6666667f, "Right Surround", &list_Off_Left_Right_2, nullptr, 0},
    {4, "OutC", 0, 0.8333333f, "Center", &list_Off_Left_Right_2, nullptr, 0},
    {5, "OutLFE", 0, 1.0f, "LFE", &list_Off_Left_Right_2, nullptr, 0},
};

const wzParameterDescription kAudioRecorderRows[] = {
    {0, "Bars", 0, 0.5f, "Bars", &list_1_Bar_2_Bars_4_Bars, nullptr, 3},
    {1, "Mode", 0, 0.0f, "Mode", &list_Record_Pause_Play, nullptr, 3},
    {2, "CompensateVolume", 0, 0.5f, "internal use only!", &dB_m100_12, nullptr, 3},
    {3, "OverviewScrollMode", 0, 0.0f, "Scroll Mode", &list_Per_Bar_Continuous, nullptr, 3},
};

const wzParameterDescription kAudioInputRows[] = {
    {0, "Level", 0, 0.5f, "Level", &dB_m100_12, nullptr, 0},
};

const wzParameterDescription kMetronomeRows[] = {
    {0, "On", 0, 0.0f, "On", &onOff, nullptr, 0},
    {1, "Level", 0, 0.5f, "Level", &dB_m100_0, nullptr, 0},
    {2, "Decay", 0, 0.5f, "Decay", &percent, nullptr, 0},
    {3, "Pitch", 0, 0.5f, "Pitch", &exp_250_4000_Hz, nullptr, 0},
    {4, "Accent", 0, 0.2f, "Accent Level", &percent, nullptr, 0},
    {5, "AccentPitch", 0, 0.5f, "Accent Pitch", &percent, nullptr, 0},
    {6, "OutputBus", 0, 0.0f, "Output Bus", &off123_16_Patch, nullptr, 0},
};

// The default note is 0.5433 * 127 = 68.999, which rounds to 69, the MIDI number of A4. The
// conversion must round, since cutting off the fraction would give 68. With Reference at 440 Hz
// this is the standard tuning tone, and it stays silent until the On row is set.
const wzParameterDescription kTuningReferenceRows[] = {
    {0, "Reference", 0, 0.5f, "Reference", &int_400_480_Hz_10, nullptr, 0},
    {1, "Note", 0, 0.5433f, "Note", &note_0_127, nullptr, 0},
    {2, "Level", 0, 0.5f, "Level", &dB_m100_0, nullptr, 0},
    {3, "On", 0, 0.0f, "Tone", &onOff, nullptr, 0},
};

} // namespace

namespace UnitTables {

// A row array decays to a pointer here and loses its length, so the counts are written by hand. In
// each table the first and last count equal the number of rows, and a count above that would read
// past the array. A namespace-scope const is local to its file unless declared extern beforehand,
// so other files depend on such declarations in the included header.
const wzUnitTable Chorus = {"Chorus", kChorusRows, 7, 7, 7};
const wzUnitTable MultiChorus = {"MultiChorus", kMultiChorusRows, 8, 8, 8};
const wzUnitTable Ensemble = {"Ensemble", kEnsembleRows, 6, 6, 6};
const wzUnitTable Flanger = {"Flanger", kFlangerRows, 11, 11, 11};
const wzUnitTable Phaser = {"Phaser", kPhaserRows, 10, 10, 10};
// The middle count is 3 although there are four rows, which leaves the final Feedback row outside
// it. A count can only cut off rows at the end, so row order matters here.
const wzUnitTable VintageChorus = {"VintageChorus", kVintageChorusRows, 4, 3, 4};
const wzUnitTable VintageFlanger = {"VintageFlanger", kVintageFlangerRows, 5, 5, 5};
const wzUnitTable VintagePhaser = {"VintagePhaser", kVintagePhaserRows, 7, 7, 7};
const wzUnitTable VintageTremolo = {"VintageTremolo", kVintageTremoloRows, 6, 6, 6};
const wzUnitTable RotarySpeaker = {"RotarySpeaker", kRotarySpeakerRows, 12, 9, 12};
// The middle count of 12 ends after the Stereo row. The full count of 24 is still needed to reach
// the filter and comb rows behind it.
const wzUnitTable AmpSimulator = {"AmpSimulator", kAmpSimulatorRows, 24, 12, 24};
const wzUnitTable Distortion = {"Distortion", kDistortionRows, 9, 9, 9};
const wzUnitTable TubeDrive = {"TubeDrive", kTubeDriveRows, 4, 4, 4};
const wzUnitTable Decimator = {"Decimator", kDecimatorRows, 17, 16, 17};
const wzUnitTable Vinyl = {"Vinyl", kVinylRows, 11, 11, 11};
const wzUnitTable TalkBox = {"TalkBox", kTalkBoxRows, 11, 11, 11};
const wzUnitTable Vocoder = {"Vocoder", kVocoderRows, 15, 15, 15};
const wzUnitTable FrequencyShifter = {"FrequencyShifter", kFrequencyShifterRows, 4, 4, 4};
const wzUnitTable GrainCloud = {"GrainCloud", kGrainCloudRows, 19, 19, 19};
const wzUnitTable Spectral = {"Spectral", kSpectralRows, 9, 9, 9};
// The middle count of 13 covers exactly the rows that have a label and a type. The full count adds
// the 32 pattern rows, 13 + 32 = 45, so a loop to the full count meets null pointers and one to
// the middle count does not.
const wzUnitTable TranceGate = {"TranceGate", kTranceGateRows, 45, 13, 45};
// As with TranceGate, the middle count stops before the row without label and type, here the
// single Steps row at index 18.
const wzUnitTable BeatCutter = {"BeatCutter", kBeatCutterRows, 19, 18, 19};
const wzUnitTable StereoWidth = {"StereoWidth", kStereoWidthRows, 8, 8, 8};
const wzUnitTable StereoPanTrim = {"StereoPanTrim", kStereoPanTrimRows, 8, 8, 8};
const wzUnitTable StereoSurroundPan = {"StereoSurroundPan", kStereoSurroundPanRows, 11, 11, 11};
const wzUnitTable SurroundPan = {"SurroundPan", kSurroundPanRows, 12, 12, 12};
const wzUnitTable SurroundDownmix = {"SurroundDownmix", kSurroundDownmixRows, 12, 12, 12};
const wzUnitTable ChannelRouter = {"ChannelRouter", kChannelRouterRows, 6, 6, 6};
const wzUnitTable AudioRecorder = {"AudioRecorder", kAudioRecorderRows, 4, 4, 4};
const wzUnitTable AudioInput = {"AudioInput", kAudioInputRows, 1, 1, 1};
const wzUnitTable Metronome = {"Metronome", kMetronomeRows, 7, 7, 7};
const wzUnitTable TuningReference = {"TuningReference", kTuningReferenceRows, 4, 4, 4};

} // namespace UnitTables

// clang-format on
