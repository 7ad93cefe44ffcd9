// Parameter tables of the dynamics processors, equalisers and filters: one row per parameter, in index order.
// The type objects are built before main and shared by every row that names them.

#include "dsp/tables/UnitTables.h"

#include <dsp/types/UnitParameterTypes.h>

// clang-format off

namespace {

// Choices are split at each | and take their position from the order of the text, so inserting or
// reordering one changes what a position selects. Rows hold the address of a type object, not a
// copy, so an edit here reaches every row that names it.
wzParameterTypeString list_Peak_RMS_Opto("Peak|RMS|Opto");
// The plus flag prints a sign on positive values too, which suits a control that swings both ways
// from a centre of 0.5. Rows in the compressor, gate, kill EQ, filter and fuzz-wah tables share
// this one object.
wzParameterTypeBiPercent biPercent("%+.0f");
// The arguments are format, unit, then the two ends of the range. On a linear scale 0.5 is -20 dB.
// The compressor and the maximizer both use it for their threshold, so a new range here moves
// both.
wzParameterTypeFloat float_m40_0_1f_dB("%.1f", "dB", -40.0f, 0.0f);
wzParameterTypeCompressorRatio compressorRatio_1_100("%.1f:1", 1.0f, 100.0f);
// Here the unit comes first and the format second, the reverse of the wzParameterTypeFloat
// objects. Both are strings, so swapping them still compiles. On a geometric scale 0.5 is the root
// of 0.00001 x 0.1, so the compressor's attack sits at 0.001 s. Such a scale needs a low end above
// zero, because each step multiplies.
wzParameterTypeExp exp_0_00001_0_1_s("s", nullptr, 1e-05f, 0.1f);
// Shared by the releases of the compressor and the maximizer and by both envelope times of the
// vintage filter. The range spans a factor of 1000, so on a geometric scale 0.1 gives about 20 ms,
// 0.25 about 56 ms and 0.5 about 316 ms.
wzParameterTypeExp exp_0_01_10_s("s", nullptr, 0.01f, 10.0f);
// One number sets both directions of the range, so 0.5 is the neutral middle between cut and
// boost.
wzParameterTypeCutBoost cutBoost12(12.0f);
wzParameterTypeCutBoost cutBoost20(20.0f);
wzParameterTypePercent percent;
// The ends run downwards from 0 to -60, so a larger row value means a lower threshold. On a linear
// scale 0.8 gives -48 dB. float_m60_0_1f_dB covers the same span the other way round, and the two
// can't be exchanged without turning the row values over.
wzParameterTypeFloat float_0_m60_1f_dB("%.1f", "dB", 0.0f, -60.0f);
wzParameterTypeRatioDyn3 ratioDyn3_1_100("%.1f:1", 1.0f, 100.0f);
wzParameterTypeFloat float_0_30_1f_dB("%.1f", "dB", 0.0f, 30.0f);
wzParameterTypeExp exp_0_00001_0_3_s("s", nullptr, 1e-05f, 0.3f);
wzParameterTypeExp exp_0_005_4_s("s", nullptr, 0.005f, 4.0f);
wzParameterTypeFloat float_m60_0_1f_dB("%.1f", "dB", -60.0f, 0.0f);
wzParameterTypeExp exp_0_00001_1_s("s", nullptr, 1e-05f, 1.0f);
// Four decades from 1 ms to 10 s make the quarters round numbers on a geometric scale: 0.25 is 10
// ms, 0.5 is 100 ms and 0.75 is 1 s. The gate and the safety limiter rely on these points.
wzParameterTypeExp exp_0_001_10_s("s", nullptr, 0.001f, 10.0f);
// Covers 20 Hz to 20 kHz, with about 632 Hz in the middle of a geometric scale.
wzParameterTypeExp exp_20_20000_Hz("Hz", nullptr, 20.0f, 20000.0f);
wzParameterTypeString list_Out_In_Listen("Out|In|Listen");
wzParameterTypeOnOff onOff;
wzParameterTypeExp exp_1000_16000_Hz("Hz", nullptr, 1000.0f, 16000.0f);
wzParameterTypeFloat float_0_20_1f_dB("%.1f", "dB", 0.0f, 20.0f);
// The unit is dB FS, measured from digital full scale, so 0 is the top of the range. The
// maximizer's ceiling of 0.75 is -5 dB FS on a linear scale.
wzParameterTypeFloat float_m20_0_1f_dB_FS("%.1f", "dB FS", -20.0f, 0.0f);
wzParameterTypeSquared squared_0_20_1f_ms("%.1f", "ms", 0.0f, 20.0f);
wzParameterTypeString list_Hard_Soft("Hard|Soft");
wzParameterTypeExp exp_10_1000_Hz("Hz", nullptr, 10.0f, 1000.0f);
wzParameterTypeFloat float_0_12_1f_dB("%.1f", "dB", 0.0f, 12.0f);
wzParameterTypeExp exp_40_640_Hz("Hz", nullptr, 40.0f, 640.0f);
wzParameterTypeExp exp_1000_10000_Hz("Hz", nullptr, 1000.0f, 10000.0f);
// The two choices are the plus and minus signs themselves, with plus at position 0.
wzParameterTypeString list_p_m("+|-");
// The top of the range is 0 dB, so a row value of 1.0 means unity gain and the control can only
// attenuate.
wzParameterTypedB dB_m100_0(-100.0f, 0.0f);
wzParameterTypeCutBoost cutBoost15(15.0f);
wzParameterTypeExp exp_20_1000_Hz("Hz", nullptr, 20.0f, 1000.0f);
wzParameterTypeExp exp_40_16000_Hz("Hz", nullptr, 40.0f, 16000.0f);
wzParameterTypeQ q_0_5_10("%.2f", 0.5f, 10.0f);
wzParameterTypeExp exp_2000_20000_Hz("Hz", nullptr, 2000.0f, 20000.0f);
wzParameterTypeExp exp_20_8000_Hz("Hz", nullptr, 20.0f, 8000.0f);
// The name quotes just the first three choices, but the string holds four, up to 24 dB. The
// equaliser rows store 0.4, which is position 1, 12 dB, whether it is scaled by 3 and rounded
// (1.2) or by 4 and truncated (1.6). Another choice in the string would call for a fresh check of
// that value.
wzParameterTypeString list_6_dB_12_dB_18_dB("6 dB|12 dB|18 dB|24 dB");
wzParameterTypeString list_Out_In("Out|In");
// There is no unit and an explicit two-decimal format, since Q is a bare ratio. On a geometric
// scale the 0.57 in the shelf rows gives 0.4 x 5^0.57, about 1.0.
wzParameterTypeExp exp_0_4_2_2f(nullptr, "%.2f", 0.4f, 2.0f);
wzParameterTypeString list_Shelf_Bell("Shelf|Bell");
wzParameterTypeExp exp_40_8000_Hz("Hz", nullptr, 40.0f, 8000.0f);
wzParameterTypeCutBoost cutBoost18(18.0f);
// Reaches a higher Q than the object used by the outer bands. The mid bands store 0.2839, which on
// a geometric scale is 0.4 x 25^0.2839, again about 1.0. The same Q therefore needs a different
// fraction in each range.
wzParameterTypeExp exp_0_4_10_2f(nullptr, "%.2f", 0.4f, 10.0f);
wzParameterTypeExp exp_120_16000_Hz("Hz", nullptr, 120.0f, 16000.0f);
wzParameterTypeExp exp_1200_20000_Hz("Hz", nullptr, 1200.0f, 20000.0f);
wzParameterTypeExp exp_120_20000_Hz("Hz", nullptr, 120.0f, 20000.0f);
wzParameterTypeString list_Thru_Kill("Thru|Kill");
// Unlike dB_m100_0 this range goes above unity, so 1.0 is +12 dB and not 0 dB. Moving a row from
// one object to the other changes the gain its value stands for.
wzParameterTypedB dB_m100_12(-100.0f, 12.0f);
wzParameterTypeExp exp_50_800_Hz("Hz", nullptr, 50.0f, 800.0f);
wzParameterTypeExp exp_500_8000_Hz("Hz", nullptr, 500.0f, 8000.0f);
// The string holds five choices, adding BP and HP to the three in the name.
wzParameterTypeString list_LP24_LP18_LP12("LP24|LP18|LP12|BP|HP");
wzParameterTypeFloat float_0_200_0f("%.0f", "%", 0.0f, 200.0f);
wzParameterTypeLfoRate lfoRate_0_01_10_Hz("Hz", 0.01f, 10.0f);
// The > sign is part of the label and shows the signal order. Only the | separates choices, so
// there are two.
wzParameterTypeString list_Fuzz_Wah_Wah_Fuzz("Fuzz>Wah|Wah>Fuzz");
wzParameterTypeFloat float_0_40_0f_dB("%.0f", "dB", 0.0f, 40.0f);
// Used by both ends of the wah sweep, so their fractions can be compared directly.
wzParameterTypeExp exp_50_4000_Hz("Hz", nullptr, 50.0f, 4000.0f);
wzParameterTypeString list_Lowpass_Bandpass_Highpass("Lowpass|Bandpass|Highpass");
wzParameterTypeString list_LFO_Env("LFO|Env");
wzParameterTypeString list_8_4_6_4_5_4("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16");
// The range is symmetric about zero, so 0.5 is no offset and lower or higher values shift earlier
// or later.
wzParameterTypeBiSquared bisquared_m100_100_1f_ms("%.1f", "ms", -100.0f, 100.0f);
// Eleven note lengths. The pumper stores 0.3, which is position 3, a quarter note, whether scaled
// by 10 and rounded or by 11 and truncated.
wzParameterTypeString list_Bar_1_2_1_2T("Bar|1/2|1/2T|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T");

// The first column repeats the row's position, so inserting a row means renumbering those after it
// and raising the counts in the Compressor table below. The fourth column is a fraction from 0 to
// 1, not a value in the units of the type.
const wzParameterDescription kCompressorRows[] = {
    {0, "Mode", 0, 0.0f, "Mode", &list_Peak_RMS_Opto, nullptr, 2},
    {1, "Knee", 0, 0.5f, "Knee", &biPercent, nullptr, 0},
    {2, "Threshold", 0, 0.5f, "Threshold", &float_m40_0_1f_dB, nullptr, 0},
    {3, "Ratio", 0, 0.505f, "Ratio", &compressorRatio_1_100, nullptr, 0},
    {4, "Attack", 0, 0.5f, "Attack", &exp_0_00001_0_1_s, nullptr, 0},
    {5, "Release", 0, 0.5f, "Release", &exp_0_01_10_s, nullptr, 0},
    {6, "LowSens", 0, 0.5f, "Low Sens", &cutBoost12, nullptr, 0},
    {7, "HighSens", 0, 0.5f, "High Sens", &cutBoost12, nullptr, 0},
    {8, "Output", 0, 0.5f, "Output", &cutBoost20, nullptr, 0},
    {9, "Punch", 0, 0.5f, "Punch", &percent, nullptr, 0},
    {10, "Adapt", 0, 0.0f, "Adapt", &percent, nullptr, 0},
    {11, "AdaptRate", 0, 0.33f, "Adapt Rate", &percent, nullptr, 0},
};

// Knee and Output share one 0 to 30 dB type, so Output only adds gain here, while the output of
// kCompressorRows can cut as well.
const wzParameterDescription kDyn3CompressorRows[] = {
    {0, "Threshold", 0, 0.8f, "Threshold", &float_0_m60_1f_dB, nullptr, 0},
    {1, "Ratio", 0, 0.75f, "Ratio", &ratioDyn3_1_100, nullptr, 0},
    {2, "Knee", 0, 0.5f, "Knee", &float_0_30_1f_dB, nullptr, 0},
    {3, "Attack", 0, 0.5f, "Attack", &exp_0_00001_0_3_s, nullptr, 0},
    {4, "Release", 0, 0.5f, "Release", &exp_0_005_4_s, nullptr, 0},
    {5, "Output", 0, 0.5f, "Output", &float_0_30_1f_dB, nullptr, 0},
};

// Highpass and Lowpass share one frequency type and sit at its opposite ends, 20 Hz and 20 kHz, so
// the key filter starts fully open. KeyFilter at 0.0 also selects Out.
const wzParameterDescription kGateRows[] = {
    {0, "Thresh", 0, 0.5f, "Threshold", &float_m60_0_1f_dB, nullptr, 0},
    {1, "Attack", 0, 0.0f, "Attack", &exp_0_00001_1_s, nullptr, 0},
    {2, "Hold", 0, 0.5f, "Hold", &exp_0_001_10_s, nullptr, 0},
    {3, "Release", 0, 0.25f, "Release", &exp_0_001_10_s, nullptr, 0},
    {4, "Range", 0, 1.0f, "Range", &biPercent, nullptr, 0},
    {5, "Highpass", 0, 0.0f, "Highpass", &exp_20_20000_Hz, nullptr, 0},
    {6, "Lowpass", 0, 1.0f, "Lowpass", &exp_20_20000_Hz, nullptr, 0},
    {7, "KeyFilter", 0, 0.0f, "Key Filter", &list_Out_In_Listen, nullptr, 0},
};

// The second column is an identifier and the fifth the label shown, and they may differ: Mode is
// labelled Key Listen and takes a plain on/off type.
const wzParameterDescription kDeEsserRows[] = {
    {0, "Mode", 0, 0.0f, "Key Listen", &onOff, nullptr, 0},
    {1, "Freq", 0, 0.5f, "Tune", &exp_1000_16000_Hz, nullptr, 0},
    {2, "Thresh", 0, 0.5f, "Threshold", &float_m60_0_1f_dB, nullptr, 0},
    {3, "Pressure", 0, 0.0f, "Pressure", &float_0_20_1f_dB, nullptr, 0},
};

// LookAhead is labelled Latency and starts at the 0 ms end. LowMono starts at the 10 Hz end of its
// range.
const wzParameterDescription kMaximizerRows[] = {
    {0, "Threshold", 0, 0.5f, "Threshold", &float_m40_0_1f_dB, nullptr, 0},
    {1, "Ceiling", 0, 0.75f, "Ceiling", &float_m20_0_1f_dB_FS, nullptr, 0},
    {2, "LookAhead", 0, 0.0f, "Latency", &squared_0_20_1f_ms, nullptr, 0},
    {3, "Release", 0, 0.5f, "Release", &exp_0_01_10_s, nullptr, 0},
    {4, "Knee", 0, 0.0f, "Knee", &list_Hard_Soft, nullptr, 2},
    {5, "LowMono", 0, 0.0f, "LF Mono", &exp_10_1000_Hz, nullptr, 0},
};

// On geometric scales the attack is about 3.2 ms and the release 1 s.
const wzParameterDescription kSafetyLimiterRows[] = {
    {0, "Attack", 0, 0.5f, "Attack", &exp_0_00001_1_s, nullptr, 0},
    {1, "Release", 0, 0.75f, "Release", &exp_0_001_10_s, nullptr, 0},
};

// The three gains start at 0 dB and Output at its 0 dB top, so the table starts with no boost.
const wzParameterDescription kEnhancerRows[] = {
    {0, "LowGain", 0, 0.0f, "Low Gain", &float_0_12_1f_dB, nullptr, 0},
    {1, "LowFreq", 0, 0.5f, "Low Freq", &exp_40_640_Hz, nullptr, 0},
    {2, "HighGain", 0, 0.0f, "High Gain", &float_0_12_1f_dB, nullptr, 0},
    {3, "HighFreq", 0, 0.5f, "High Freq", &exp_1000_10000_Hz, nullptr, 0},
    {4, "Harmonics", 0, 0.0f, "Harmonics", &float_0_12_1f_dB, nullptr, 0},
    {5, "HarmPhase", 0, 0.0f, "Harm. Phase", &list_p_m, nullptr, 0},
    {6, "Output", 0, 1.0f, "Output", &dB_m100_0, nullptr, 0},
};

// On geometric scales the band frequencies start near 141 Hz, 800 Hz and 6.3 kHz, and the gains
// start at the neutral centre.
const wzParameterDescription kThreeBandEQRows[] = {
    {0, "LowGain", 0, 0.5f, "Low Gain", &cutBoost15, nullptr, 0},
    {1, "LowFreq", 0, 0.5f, "Low Freq", &exp_20_1000_Hz, nullptr, 0},
    {2, "MidGain", 0, 0.5f, "Mid Gain", &cutBoost15, nullptr, 0},
    {3, "MidFreq", 0, 0.5f, "Mid Freq", &exp_40_16000_Hz, nullptr, 0},
    {4, "MidQ", 0, 0.5f, "Mid Q", &q_0_5_10, nullptr, 0},
    {5, "HighGain", 0, 0.5f, "High Gain", &cutBoost15, nullptr, 0},
    {6, "HighFreq", 0, 0.5f, "High Freq", &exp_2000_20000_Hz, nullptr, 0},
    {7, "Output", 0, 0.5f, "Output", &cutBoost20, nullptr, 0},
};

// The odd fractions are round frequencies on a geometric scale: 0.4114 is 20 x 50^0.4114, about
// 100 Hz, 0.3038 about 200 Hz, 0.575 about 2 kHz and 0.5721 about 6 kHz. Changing the ends of a
// type means working these out again. Both cut filters start out of circuit, the four bands in
// circuit but flat.
const wzParameterDescription kParametricEQRows[] = {
    {0, "LowCutFreq", 0, 0.0f, "Low Cut Freq", &exp_20_8000_Hz, nullptr, 0},
    {1, "LowCutType", 0, 0.4f, "Low Cut Type", &list_6_dB_12_dB_18_dB, nullptr, 2},
    {2, "LowCutIn", 0, 0.0f, "Low Cut", &list_Out_In, nullptr, 0},
    {3, "LowFreq", 0, 0.4114f, "Low Freq", &exp_20_1000_Hz, nullptr, 0},
    {4, "LowGain", 0, 0.5f, "Low Gain", &cutBoost12, nullptr, 0},
    {5, "LowQ", 0, 0.57f, "Low Q", &exp_0_4_2_2f, nullptr, 0},
    {6, "LowType", 0, 0.0f, "Low Type", &list_Shelf_Bell, nullptr, 2},
    {7, "LowIn", 0, 1.0f, "Low", &list_Out_In, nullptr, 0},
    {8, "LowMidFreq", 0, 0.3038f, "Low Mid Freq", &exp_40_8000_Hz, nullptr, 0},
    {9, "LowMidGain", 0, 0.5f, "Low Mid Gain", &cutBoost18, nullptr, 0},
    {10, "LowMidQ", 0, 0.2839f, "Low Mid Q", &exp_0_4_10_2f, nullptr, 0},
    {11, "LowMidIn", 0, 1.0f, "Low Mid", &list_Out_In, nullptr, 0},
    {12, "HighMidFreq", 0, 0.575f, "High Mid Freq", &exp_120_16000_Hz, nullptr, 0},
    {13, "HighMidGain", 0, 0.5f, "High Mid Gain", &cutBoost18, nullptr, 0},
    {14, "HighMidQ", 0, 0.2839f, "High Mid Q", &exp_0_4_10_2f, nullptr, 0},
    {15, "HighMidIn", 0, 1.0f, "High Mid", &list_Out_In, nullptr, 0},
    {16, "HighFreq", 0, 0.5721f, "High Freq", &exp_1200_20000_Hz, nullptr, 0},
    {17, "HighGain", 0, 0.5f, "High Gain", &cutBoost12, nullptr, 0},
    {18, "HighQ", 0, 0.57f, "High Q", &exp_0_4_2_2f, nullptr, 0},
    {19, "HighType", 0, 0.0f, "High Type", &list_Shelf_Bell, nullptr, 2},
    {20, "HighIn", 0, 1.0f, "High", &list_Out_In, nullptr, 0},
    {21, "HighCutFreq", 0, 1.0f, "High Cut Freq", &exp_120_20000_Hz, nullptr, 0},
    {22, "HighCutType", 0, 0.4f, "High Cut Type", &list_6_dB_12_dB_18_dB, nullptr, 2},
    {23, "HighCutIn", 0, 0.0f, "High Cut", &list_Out_In, nullptr, 0},
    {24, "Gain", 0, 0.5f, "Output", &cutBoost20, nullptr, 0},
};

// Repeats kParametricEQRows except in the last column, where the four type rows hold 0 instead of
// 2. A change to a range or value in one table has to be made in the other too if they are to stay
// alike.
const wzParameterDescription kSurroundParametricEQRows[] = {
    {0, "LowCutFreq", 0, 0.0f, "Low Cut Freq", &exp_20_8000_Hz, nullptr, 0},
    {1, "LowCutType", 0, 0.4f, "Low Cut Type", &list_6_dB_12_dB_18_dB, nullptr, 0},
    {2, "LowCutIn", 0, 0.0f, "Low Cut", &list_Out_In, nullptr, 0},
    {3, "LowFreq", 0, 0.4114f, "Low Freq", &exp_20_1000_Hz, nullptr, 0},
    {4, "LowGain", 0, 0.5f, "Low Gain", &cutBoost12, nullptr, 0},
    {5, "LowQ", 0, 0.57f, "Low Q", &exp_0_4_2_2f, nullptr, 0},
    {6, "LowType", 0, 0.0f, "Low Type", &list_Shelf_Bell, nullptr, 0},
    {7, "LowIn", 0, 1.0f, "Low", &list_Out_In, nullptr, 0},
    {8, "LowMidFreq", 0, 0.3038f, "Low Mid Freq", &exp_40_8000_Hz, nullptr, 0},
    {9, "LowMidGain", 0, 0.5f, "Low Mid Gain", &cutBoost18, nullptr, 0},
    {10, "LowMidQ", 0, 0.2839f, "Low Mid Q", &exp_0_4_10_2f, nullptr, 0},
    {11, "LowMidIn", 0, 1.0f, "Low Mid", &list_Out_In, nullptr, 0},
    {12, "HighMidFreq", 0, 0.575f, "High Mid Freq", &exp_120_16000_Hz, nullptr, 0},
    {13, "HighMidGain", 0, 0.5f, "High Mid Gain", &cutBoost18, nullptr, 0},
    {14, "HighMidQ", 0, 0.2839f, "High Mid Q", &exp_0_4_10_2f, nullptr, 0},
    {15, "HighMidIn", 0, 1.0f, "High Mid", &list_Out_In, nullptr, 0},
    {16, "HighFreq", 0, 0.5721f, "High Freq", &exp_1200_20000_Hz, nullptr, 0},
    {17, "HighGain", 0, 0.5f, "High Gain", &cutBoost12, nullptr, 0},
    {18, "HighQ", 0, 0.57f, "High Q", &exp_0_4_2_2f, nullptr, 0},
    {19, "HighType", 0, 0.0f, "High Type", &list_Shelf_Bell, nullptr, 0},
    {20, "HighIn", 0, 1.0f, "High", &list_Out_In, nullptr, 0},
    {21, "HighCutFreq", 0, 1.0f, "High Cut Freq", &exp_120_20000_Hz, nullptr, 0},
    {22, "HighCutType", 0, 0.4f, "High Cut Type", &list_6_dB_12_dB_18_dB, nullptr, 0},
    {23, "HighCutIn", 0, 0.0f, "High Cut", &list_Out_In, nullptr, 0},
    {24, "Gain", 0, 0.5f, "Output", &cutBoost20, nullptr, 0},
};

// The ten band centres are an octave apart, each about twice the one before, and share the 12 dB
// type. Output has the wider 20 dB type.
const wzParameterDescription kGraphicEQRows[] = {
    {0, "Band31", 0, 0.5f, "31 Hz", &cutBoost12, nullptr, 0},
    {1, "Band63", 0, 0.5f, "63 Hz", &cutBoost12, nullptr, 0},
    {2, "Band125", 0, 0.5f, "125 Hz", &cutBoost12, nullptr, 0},
    {3, "Band250", 0, 0.5f, "250 Hz", &cutBoost12, nullptr, 0},
    {4, "Band500", 0, 0.5f, "500 Hz", &cutBoost12, nullptr, 0},
    {5, "Band1k", 0, 0.5f, "1 kHz", &cutBoost12, nullptr, 0},
    {6, "Band2k", 0, 0.5f, "2 kHz", &cutBoost12, nullptr, 0},
    {7, "Band4k", 0, 0.5f, "4 kHz", &cutBoost12, nullptr, 0},
    {8, "Band8k", 0, 0.5f, "8 kHz", &cutBoost12, nullptr, 0},
    {9, "Band16k", 0, 0.5f, "16 kHz", &cutBoost12, nullptr, 0},
    {10, "Output", 0, 0.5f, "Output", &cutBoost20, nullptr, 0},
};

// The kill switches come first and the gains and crossover frequencies after them, not grouped by
// band. Output is stored as 0.5001, so a test for exactly 0.5 does not match it.
const wzParameterDescription kKillEQRows[] = {
    {0, "Low", 0, 0.0f, "Low", &list_Thru_Kill, nullptr, 0},
    {1, "Mid", 0, 0.0f, "Mid", &list_Thru_Kill, nullptr, 0},
    {2, "High", 0, 0.0f, "High", &list_Thru_Kill, nullptr, 0},
    {3, "LowGain", 0, 0.5f, "Low Gain", &dB_m100_12, nullptr, 0},
    {4, "LowFreq", 0, 0.5f, "Low Freq", &exp_50_800_Hz, nullptr, 0},
    {5, "MidGain", 0, 0.5f, "Mid Gain", &dB_m100_12, nullptr, 0},
    {6, "HighFreq", 0, 0.5f, "High Freq", &exp_500_8000_Hz, nullptr, 0},
    {7, "HighGain", 0, 0.5f, "High Gain", &dB_m100_12, nullptr, 0},
    {8, "FreqOffset", 0, 0.5f, "Freq Offset", &biPercent, nullptr, 0},
    {9, "Output", 0, 0.5001f, "Output", &cutBoost20, nullptr, 0},
};

// LfoRate is given in Hz and LfoSync is a separate switch that starts off. Fat at 0.5 is 100 % on
// a linear 0 to 200 scale.
const wzParameterDescription kVintageFilterRows[] = {
    {0, "Mode", 0, 0.0f, "Mode", &list_LP24_LP18_LP12, nullptr, 2},
    {1, "Cutoff", 0, 0.5f, "Cutoff", &exp_20_20000_Hz, nullptr, 0},
    {2, "Resonance", 0, 0.5f, "Resonance", &percent, nullptr, 0},
    {3, "Fat", 0, 0.5f, "Fat", &float_0_200_0f, nullptr, 0},
    {4, "EnvDepth", 0, 0.5f, "Env Depth", &biPercent, nullptr, 0},
    {5, "Attack", 0, 0.1f, "Attack", &exp_0_01_10_s, nullptr, 0},
    {6, "Release", 0, 0.25f, "Release", &exp_0_01_10_s, nullptr, 0},
    {7, "LfoDepth", 0, 0.0f, "LFO Depth", &percent, nullptr, 0},
    {8, "LfoRate", 0, 0.5f, "LFO Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {9, "LfoSync", 0, 0.0f, "LFO Sync", &onOff, nullptr, 0},
    {10, "Output", 0, 1.0f, "Output", &dB_m100_0, nullptr, 0},
};

const wzParameterDescription kFuzzWahRows[] = {
    {0, "Mix", 0, 1.0f, "Mix", &percent, nullptr, 0},
    {1, "Order", 0, 0.0f, "Order", &list_Fuzz_Wah_Wah_Fuzz, nullptr, 0},
    {2, "Fuzz", 0, 0.0f, "Fuzz", &onOff, nullptr, 0},
    {3, "FuzzMix", 0, 1.0f, "Fuzz Mix", &percent, nullptr, 0},
    {4, "Drive", 0, 0.5f, "Drive", &float_0_40_0f_dB, nullptr, 0},
    {5, "Tone", 0, 0.5f, "Tone", &exp_1000_10000_Hz, nullptr, 0},
    {6, "Output", 0, 1.0f, "Output", &dB_m100_0, nullptr, 0},
    {7, "Wah", 0, 1.0f, "Wah", &onOff, nullptr, 0},
    {8, "WahMix", 0, 1.0f, "Wah Mix", &percent, nullptr, 0},
    {9, "Pedal", 0, 0.5f, "Pedal", &percent, nullptr, 0},
    {10, "MinFreq", 0, 0.49f, "Min Freq", &exp_50_4000_Hz, nullptr, 0},
    {11, "MaxFreq", 0, 0.85f, "Max Freq", &exp_50_4000_Hz, nullptr, 0},
    {12, "MinReso", 0, 0.55f, "Min Reso", &percent, nullptr, 0},
    {13, "MaxReso", 0, 0.33f, "Max Reso", &percent, nullptr, 0},
    {14, "FilterMode", 0, 0.5f, "Filter Mode", &list_Lowpass_Bandpass_Highpass, nullptr, 0},
    {15, "ModMode", 0, 0.0f, "Mod Mode", &list_LFO_Env, nullptr, 0},
    {16, "ModRate", 0, 0.75f, "Rate", &list_8_4_6_4_5_4, nullptr, 0},
    {17, "ModDepth", 0, 0.5f, "Depth", &biPercent, nullptr, 0},
};

// The attack, hold and release times are percentages, not seconds. Auto Trigger starts on, Manual
// Trigger off.
const wzParameterDescription kPumperRows[] = {
    {0, "Depth", 0, 0.8f, "Depth", &percent, nullptr, 0},
    {1, "AttackTime", 0, 0.05f, "Attack Time", &percent, nullptr, 0},
    {2, "HoldTime", 0, 0.1f, "Hold Time", &percent, nullptr, 0},
    {3, "ReleaseTime", 0, 0.6f, "Release Time", &percent, nullptr, 0},
    {4, "ReleaseShape", 0, 0.1f, "Release Shape", &percent, nullptr, 0},
    {5, "AutoOn", 0, 1.0f, "Auto Trigger", &onOff, nullptr, 0},
    {6, "Shift", 0, 0.5f, "Trigger Offset", &bisquared_m100_100_1f_ms, nullptr, 0},
    {7, "Speed", 0, 0.3f, "Speed", &list_Bar_1_2_1_2T, nullptr, 2},
    {8, "Trigger", 0, 0.0f, "Manual Trigger", &onOff, nullptr, 0},
};

} // namespace

namespace UnitTables {

// The first number must match the length of the row array, because the array decays to a pointer
// and loses its size; too large a number would let a reader run past the end. The second number is
// 9, so rows 9 to 11, Punch, Adapt and AdaptRate, lie beyond it.
const wzUnitTable Compressor = {"Compressor", kCompressorRows, 12, 9, 12};
const wzUnitTable Dyn3Compressor = {"Dyn3Compressor", kDyn3CompressorRows, 6, 6, 6};
const wzUnitTable Gate = {"Gate", kGateRows, 8, 8, 8};
const wzUnitTable DeEsser = {"DeEsser", kDeEsserRows, 4, 4, 4};
const wzUnitTable Maximizer = {"Maximizer", kMaximizerRows, 6, 6, 6};
const wzUnitTable SafetyLimiter = {"SafetyLimiter", kSafetyLimiterRows, 2, 2, 2};
const wzUnitTable Enhancer = {"Enhancer", kEnhancerRows, 7, 7, 7};
const wzUnitTable ThreeBandEQ = {"ThreeBandEQ", kThreeBandEQRows, 8, 8, 8};
const wzUnitTable ParametricEQ = {"ParametricEQ", kParametricEQRows, 25, 25, 25};
// Points at its own row array, so edits to the ParametricEQ rows have no effect on it.
const wzUnitTable SurroundParametricEQ = {"SurroundParametricEQ", kSurroundParametricEQRows, 25, 25, 25};
const wzUnitTable GraphicEQ = {"GraphicEQ", kGraphicEQRows, 11, 11, 11};
const wzUnitTable KillEQ = {"KillEQ", kKillEQRows, 10, 10, 10};
const wzUnitTable VintageFilter = {"VintageFilter", kVintageFilterRows, 11, 11, 11};
const wzUnitTable FuzzWah = {"FuzzWah", kFuzzWahRows, 18, 18, 18};
const wzUnitTable Pumper = {"Pumper", kPumperRows, 9, 9, 9};

} // namespace UnitTables

// clang-format on
