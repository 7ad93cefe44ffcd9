// Parameter tables of the delays and reverbs: one row per parameter, in index order. The
// type objects are built before main and shared by every row that names them.

#include "dsp/tables/UnitTables.h"

#include <dsp/types/UnitParameterTypes.h>

// clang-format off

namespace {

// The unnamed namespace keeps these objects local, so another table file can define its own
// percent or onOff without a clash at link time. List entries are separated by "|" and are told
// apart by their order, so a new entry placed before the end shifts the ones behind it.
wzParameterTypeString list_Mono_Stereo_Cross("Mono|Stereo|Cross");
// All seven delay tables share this object for their switches, so a change to it cannot be limited
// to one unit.
wzParameterTypeOnOff onOff;
// Serves the Time rows of both kDelayRows and kDynamicDelayRows. The format prints whole
// milliseconds, so 18.7 would read 19.
wzParameterTypeDelayTime delayTime_1_4000("%.0f", "ms", 1.0f, 4000.0f);
// Every table in this file has at least one row that points here, which makes this the object with
// the widest effect when changed.
wzParameterTypePercent percent;
wzParameterTypeDelayRatio delayRatio_0_100("%.2f", 0.0f, 100.0f);
// The Exp constructor takes the unit first and the format second, the reverse of Squared, Float
// and Power. Both arguments are strings, so a swapped pair would compile without complaint. An
// exponential curve cannot start at 0, and each Exp range in this file starts above it.
wzParameterTypeExp exp_20_1000_Hz("Hz", nullptr, 20.0f, 1000.0f);
wzParameterTypeExp exp_1000_20000_Hz("Hz", nullptr, 1000.0f, 20000.0f);
// Same limits, format and unit as delayTime_1_4000 but a different class, so the same position
// need not give the same time in both. Check the curve before exchanging one for the other.
wzParameterTypeSquared squared_1_4000_0f_ms("%.0f", "ms", 1.0f, 4000.0f);
wzParameterTypeFloat float_0_15_1f_ips("%.1f", "ips", 0.0f, 15.0f);
// The upper limit lies 12 dB above unity, which leaves room for boost. The tape input and output
// and the filter tap levels use it.
wzParameterTypedB dB_m100_12(-100.0f, 12.0f);
wzParameterTypeExp exp_20_2000_Hz("Hz", nullptr, 20.0f, 2000.0f);
wzParameterTypeExp exp_1000_16000_Hz("Hz", nullptr, 1000.0f, 16000.0f);
wzParameterTypeExp exp_10_1000_Hz("Hz", nullptr, 10.0f, 1000.0f);
wzParameterTypeLfoRate lfoRate_0_1_20_Hz("Hz", 0.1f, 20.0f);
// Ends at 0 dB, so levels using it can only attenuate. The tap rows that point here default to
// 1.0, the top of the range, which is unity gain.
wzParameterTypedB dB_m100_0(-100.0f, 0.0f);
wzParameterTypePan pan;
// The plus flag in the format makes printf write the sign of positive numbers too: 50 reads "+50"
// and -50 reads "-50", so the two sides of the range can be told apart.
wzParameterTypeBiPercent biPercent("%+.0f");
// Holds five entries, more than the object's name suggests. Only the Preset row of kTapeDelayRows
// uses it.
wzParameterTypeString list_Single_Swing_Panning("Single|Swing|Panning|Chaos|Space Echo");
// Neither unit nor format is passed here, only the limits. The main delay and the tap delays of
// both multi-tap tables share the object, so they keep the same range.
wzParameterTypeDelay delay_0_4(0.0f, 4.0f);
// Five entries for the From row. "Tap 1" is at position 0 here but at position 1 in the next list,
// so an entry number from one list must not be used in the other.
wzParameterTypeString list_Tap_1_Tap_2_Tap_3("Tap 1|Tap 2|Tap 3|Tap 4|Tap 5");
// Six entries for the To row, because "Input" comes before the taps. "Tap 5" is therefore number 5
// here and number 4 in the list above.
wzParameterTypeString list_Input_Tap_1_Tap_2("Input|Tap 1|Tap 2|Tap 3|Tap 4|Tap 5");
// Seventeen entries, numbered 0 to 16, used by kMultiTapDelayRows. If they are spread evenly over
// 0 to 1, the step is 1/16 = 0.0625, and appending one more entry would change the position of
// each entry but the first.
wzParameterTypeString list_Init_One_Tap_Ping_Pong("Init|One Tap|Ping Pong|Shuffle|L-C-R|Four Taps|Four-And Pan|Four Swing Pan|Four Autopan|Five Fade|Checkin' It Out|House Pattern|Gallop Cloud|Three Fast|Three Slow|Three Early|Three Swung");
// The surround table has its own list of six entries. They follow the first six of the list above
// in the same order, with "Ping-Pong" spelled with a hyphen, so a search by text must use the
// right spelling for each unit.
wzParameterTypeString list_Init_One_Tap_PingmPong("Init|One Tap|Ping-Pong|Shuffle|L-C-R|Four Taps");
wzParameterTypeExp exp_0_05_4_s("s", nullptr, 0.05f, 4.0f);
// Has the same limits as exp_0_05_4_s but is a class of its own, so the feedback delay and the
// master delay of kFilterTapDelayRows can be converted or shown differently.
wzParameterTypeFbkDel fbkdel_0_05_4_s("s", 0.05f, 4.0f);
wzParameterTypeString list_Off_Sine_Square("Off|Sine|Square|S&H|Saw|Pitch");
// The range includes 0 Hz, which an Exp type could not reach. Three decimals keep slow rates
// distinct: 0.125 Hz would read 0.1 with a single decimal.
wzParameterTypePower power_0_50_4("%.3f", "Hz", 0.0f, 50.0f, 4.0f);
wzParameterTypeLfoRate lfoRate_0_01_10_Hz("Hz", 0.01f, 10.0f);
// The "%" is passed as the unit and not inside the format, where printf would need it doubled. Two
// decimals let a tap sit at an exact eighth: 12.5 reads "12.50" and 37.5 reads "37.50".
wzParameterTypeFloat float_0_100_2f("%.2f", "%", 0.0f, 100.0f);
wzParameterTypeString list_p_m("+|-");
// Four entries, numbered 0 to 3. The filter rows default to 0.67, and 0.67 * 3 = 2.01, which
// points to number 2, "Bandpass". Adding a fifth entry would make that same default fall between
// other neighbours.
wzParameterTypeString list_Off_Lowpass_Bandpass("Off|Lowpass|Bandpass|Highpass");
wzParameterTypeExp exp_40_16000_Hz("Hz", nullptr, 40.0f, 16000.0f);
wzParameterTypeExp exp_0_01_1_s("s", nullptr, 0.01f, 1.0f);
// Reaches twice as far as delayTime_1_4000 and is of another class. Only kVacuumDelayRows uses it,
// so a position copied from the Time row of another delay does not carry the same time.
ParameterInfoDelayTime parameterInfoDelayTime_1_8000("%.0f", "ms", 1.0f, 8000.0f);
// Squared suits this range because it can start at 0 ms, meaning no pre-delay at all. All five
// PreDelay rows point here, and so do the ReverbDelay rows of the stereo and surround reverbs.
wzParameterTypeSquared squared_0_250_0f_ms("%.0f", "ms", 0.0f, 250.0f);
wzParameterTypeSquared squared_0_5_10_1f_s("%.1f", "s", 0.5f, 10.0f);
// The lower limit has two decimals but the format prints one. As a float, 0.45 lies just below its
// decimal value, so "%.1f" gives "0.4" for it; the text is coarser than the value.
wzParameterTypeW2RevT w2RevT_0_45_144("%.1f", "s", 0.45f, 144.0f);
wzParameterTypeExp exp_2000_20000_Hz("Hz", nullptr, 2000.0f, 20000.0f);
// Sixteen entries for the stereo reverb. The first twelve, "Off" to "Concert Hall", match the
// surround list in text and order, while the last four differ.
wzParameterTypeString list_Off_Booth_Club("Off|Booth|Club|Room|Small Chamber|Medium Chamber|Large Chamber|Small Studio|Large Studio|Scoring Stage|Philharmonic|Concert Hall|Church|Opera House|Vintage 1|Vintage 2");
// Limits and format equal those of w2RevT_0_45_144, yet the class differs, so the stereo and
// surround reverbs do not share one conversion for their main reverb time.
wzParameterTypeW5RevT w5RevT_0_45_144("%.1f", "s", 0.45f, 144.0f);
// Also sixteen entries, but numbers 12 to 15 are not those of the stereo list. Number 14, for
// example, is "Stage" here and "Vintage 1" there, so a number above 11 does not name the same
// choice in both units.
wzParameterTypeString list_Off_Booth_Club_2("Off|Booth|Club|Room|Small Chamber|Medium Chamber|Large Chamber|Small Studio|Large Studio|Scoring Stage|Philharmonic|Concert Hall|Large Church|Opera|Stage|Small Church");
// The only Exp type here with a format of its own. It shows one decimal, so 2.54 s reads 2.5.
wzParameterTypeExp exp_1_10_1f_s("s", "%.1f", 1.0f, 10.0f);
wzParameterTypeSquared squared_0_1500_0f_ms("%.0f", "ms", 0.0f, 1500.0f);
// This reverb time is in milliseconds and can go down to 0, while the RevTime rows of the economy
// and spring reverbs count in seconds and start above 0.
wzParameterTypeSquared squared_0_1000_0f_ms("%.0f", "ms", 0.0f, 1000.0f);
wzParameterTypeString list_Gated_Reverse("Gated|Reverse");

// The first field repeats the row's place in the array, so inserting a row means renumbering all
// that follow. The float is a position from 0 to 1, not a value in the type's unit: Time holds
// 0.3532 although its type runs from 1 to 4000 ms. The rows keep only the address of a type, so
// nothing may read through it before that object has been constructed.
const wzParameterDescription kDelayRows[] = {
    {0, "Mode", 0, 0.0f, "Mode", &list_Mono_Stereo_Cross, nullptr, 2},
    {1, "Sync", 0, 1.0f, "Sync", &onOff, nullptr, 0},
    {2, "Time", 0, 0.3532f, "Delay", &delayTime_1_4000, nullptr, 0},
    {3, "Feedback", 0, 0.5f, "Feedback", &percent, nullptr, 0},
    {4, "Ratio", 0, 0.5f, "L/R Ratio", &delayRatio_0_100, "Balance of left and right delay times", 0},
    {5, "Width", 0, 1.0f, "Width", &percent, nullptr, 0},
    {6, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {7, "HighCut", 0, 1.0f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {8, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// Rows 13 to 32 hold four taps of five rows each, so tap n starts at 13 + 5 * (n - 1); tap 3
// starts at 23. The defaults space the taps a quarter apart, from 0.25 to 1.0. Only tap 4 is on,
// at the full delay and with its feedback at the top, while the feedback of the other three rests
// at the middle position.
const wzParameterDescription kTapeDelayRows[] = {
    {0, "Sync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {1, "Time", 0, 0.25f, "Delay", &squared_1_4000_0f_ms, nullptr, 0},
    {2, "Speed", 0, 1.0f, "Tape Speed", &float_0_15_1f_ips, nullptr, 0},
    {3, "Input", 0, 0.5f, "Tape Input", &dB_m100_12, nullptr, 0},
    {4, "Output", 0, 0.5f, "Tape Output", &dB_m100_12, nullptr, 0},
    {5, "Feedback", 0, 0.5f, "Feedback", &percent, nullptr, 0},
    {6, "Highpass", 0, 0.5f, "Low Cut", &exp_20_2000_Hz, nullptr, 0},
    {7, "Lowpass", 0, 0.75f, "High Cut", &exp_1000_16000_Hz, nullptr, 0},
    {8, "FlutRate", 0, 0.5f, "Flutter Rate", &exp_10_1000_Hz, nullptr, 0},
    {9, "Flutter", 0, 0.5f, "Flutter Depth", &percent, nullptr, 0},
    {10, "WowRate", 0, 0.5f, "Wow Rate", &lfoRate_0_1_20_Hz, nullptr, 0},
    {11, "Wow", 0, 0.0f, "Wow Depth", &percent, nullptr, 0},
    {12, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
    {13, "On1", 0, 0.0f, "Tap 1", &onOff, nullptr, 0},
    {14, "Del1", 0, 0.25f, "Tap 1 Delay", &percent, nullptr, 0},
    {15, "Mix1", 0, 1.0f, "Tap 1 Mix", &dB_m100_0, nullptr, 0},
    {16, "Pan1", 0, 0.5f, "Tap 1 Pan", &pan, nullptr, 0},
    {17, "Fbk1", 0, 0.5f, "Tap 1 Feedback", &biPercent, nullptr, 0},
    {18, "On2", 0, 0.0f, "Tap 2", &onOff, nullptr, 0},
    {19, "Del2", 0, 0.5f, "Tap 2 Delay", &percent, nullptr, 0},
    {20, "Mix2", 0, 1.0f, "Tap 2 Mix", &dB_m100_0, nullptr, 0},
    {21, "Pan2", 0, 0.5f, "Tap 2 Pan", &pan, nullptr, 0},
    {22, "Fbk2", 0, 0.5f, "Tap 2 Feedback", &biPercent, nullptr, 0},
    {23, "On3", 0, 0.0f, "Tap 3", &onOff, nullptr, 0},
    {24, "Del3", 0, 0.75f, "Tap 3 Delay", &percent, nullptr, 0},
    {25, "Mix3", 0, 1.0f, "Tap 3 Mix", &dB_m100_0, nullptr, 0},
    {26, "Pan3", 0, 0.5f, "Tap 3 Pan", &pan, nullptr, 0},
    {27, "Fbk3", 0, 0.5f, "Tap 3 Feedback", &biPercent, nullptr, 0},
    {28, "On4", 0, 1.0f, "Tap 4", &onOff, nullptr, 0},
    {29, "Del4", 0, 1.0f, "Tap 4 Delay", &percent, nullptr, 0},
    {30, "Mix4", 0, 1.0f, "Tap 4 Mix", &dB_m100_0, nullptr, 0},
    {31, "Pan4", 0, 0.5f, "Tap 4 Pan", &pan, nullptr, 0},
    {32, "Fbk4", 0, 1.0f, "Tap 4 Feedback", &biPercent, nullptr, 0},
    {33, "Preset", 0, 0.0f, "Preset", &list_Single_Swing_Panning, nullptr, 0},
};

// Taps take four rows each from index 8, so tap n starts at 8 + 4 * (n - 1) and tap 5 at 24. From
// defaults to 1.0, the last entry of its list, and To to 0.0, the first, so feedback goes from
// "Tap 5" to "Input". Taps 3 and 4 are panned to opposite ends and the others sit in the middle.
const wzParameterDescription kMultiTapDelayRows[] = {
    {0, "Sync", 0, 1.0f, "Sync", &onOff, nullptr, 0},
    {1, "Delay", 0, 0.5f, "Delay", &delay_0_4, nullptr, 0},
    {2, "Feedback", 0, 0.5f, "Feedback", &percent, nullptr, 0},
    {3, "From", 0, 1.0f, "From", &list_Tap_1_Tap_2_Tap_3, nullptr, 0},
    {4, "To", 0, 0.0f, "To", &list_Input_Tap_1_Tap_2, nullptr, 0},
    {5, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {6, "HighCut", 0, 1.0f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {7, "Mix", 0, 0.25f, "Mix", &percent, nullptr, 0},
    {8, "Tap1", 0, 1.0f, "Tap 1", &onOff, nullptr, 0},
    {9, "Tap1Delay", 0, 0.25f, "Tap 1 Delay", &delay_0_4, nullptr, 0},
    {10, "Tap1Level", 0, 1.0f, "Tap 1 Level", &dB_m100_0, nullptr, 0},
    {11, "Tap1Pan", 0, 0.5f, "Tap 1 Pan", &pan, nullptr, 0},
    {12, "Tap2", 0, 1.0f, "Tap 2", &onOff, nullptr, 0},
    {13, "Tap2Delay", 0, 0.375f, "Tap 2 Delay", &delay_0_4, nullptr, 0},
    {14, "Tap2Level", 0, 1.0f, "Tap 2 Level", &dB_m100_0, nullptr, 0},
    {15, "Tap2Pan", 0, 0.5f, "Tap 2 Pan", &pan, nullptr, 0},
    {16, "Tap3", 0, 1.0f, "Tap 3", &onOff, nullptr, 0},
    {17, "Tap3Delay", 0, 0.625f, "Tap 3 Delay", &delay_0_4, nullptr, 0},
    {18, "Tap3Level", 0, 1.0f, "Tap 3 Level", &dB_m100_0, nullptr, 0},
    {19, "Tap3Pan", 0, 0.0f, "Tap 3 Pan", &pan, nullptr, 0},
    {20, "Tap4", 0, 1.0f, "Tap 4", &onOff, nullptr, 0},
    {21, "Tap4Delay", 0, 0.75f, "Tap 4 Delay", &delay_0_4, nullptr, 0},
    {22, "Tap4Level", 0, 1.0f, "Tap 4 Level", &dB_m100_0, nullptr, 0},
    {23, "Tap4Pan", 0, 1.0f, "Tap 4 Pan", &pan, nullptr, 0},
    {24, "Tap5", 0, 1.0f, "Tap 5", &onOff, nullptr, 0},
    {25, "Tap5Delay", 0, 1.0f, "Tap 5 Delay", &delay_0_4, nullptr, 0},
    {26, "Tap5Level", 0, 1.0f, "Tap 5 Level", &dB_m100_0, nullptr, 0},
    {27, "Tap5Pan", 0, 0.5f, "Tap 5 Pan", &pan, nullptr, 0},
    {28, "Preset", 0, 0.0f, "Preset", &list_Init_One_Tap_Ping_Pong, nullptr, 0},
};

// Close to the table above, but the indices are not interchangeable. CentreOutput is inserted at
// 7, which moves Mix to 8, and each tap gains a Rear row. Tap n starts at 9 + 5 * (n - 1), so
// Tap3Pan is 22 here and 19 there. The shared rows keep the same defaults, and the Rear and
// CentreOutput rows start at 0.
const wzParameterDescription kMultiTapSurroundRows[] = {
    {0, "Sync", 0, 1.0f, "Sync", &onOff, nullptr, 0},
    {1, "Delay", 0, 0.5f, "Delay", &delay_0_4, nullptr, 0},
    {2, "Feedback", 0, 0.5f, "Feedback", &percent, nullptr, 0},
    {3, "From", 0, 1.0f, "From", &list_Tap_1_Tap_2_Tap_3, nullptr, 0},
    {4, "To", 0, 0.0f, "To", &list_Input_Tap_1_Tap_2, nullptr, 0},
    {5, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {6, "HighCut", 0, 1.0f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {7, "CentreOutput", 0, 0.0f, "Center Output", &percent, nullptr, 0},
    {8, "Mix", 0, 0.25f, "Mix", &percent, nullptr, 0},
    {9, "Tap1", 0, 1.0f, "Tap 1", &onOff, nullptr, 0},
    {10, "Tap1Delay", 0, 0.25f, "Tap 1 Delay", &delay_0_4, nullptr, 0},
    {11, "Tap1Level", 0, 1.0f, "Tap 1 Level", &dB_m100_0, nullptr, 0},
    {12, "Tap1Pan", 0, 0.5f, "Tap 1 Pan", &pan, nullptr, 0},
    {13, "Tap1Rear", 0, 0.0f, "Tap 1 Rear", &percent, nullptr, 0},
    {14, "Tap2", 0, 1.0f, "Tap 2", &onOff, nullptr, 0},
    {15, "Tap2Delay", 0, 0.375f, "Tap 2 Delay", &delay_0_4, nullptr, 0},
    {16, "Tap2Level", 0, 1.0f, "Tap 2 Level", &dB_m100_0, nullptr, 0},
    {17, "Tap2Pan", 0, 0.5f, "Tap 2 Pan", &pan, nullptr, 0},
    {18, "Tap2Rear", 0, 0.0f, "Tap 2 Rear", &percent, nullptr, 0},
    {19, "Tap3", 0, 1.0f, "Tap 3", &onOff, nullptr, 0},
    {20, "Tap3Delay", 0, 0.625f, "Tap 3 Delay", &delay_0_4, nullptr, 0},
    {21, "Tap3Level", 0, 1.0f, "Tap 3 Level", &dB_m100_0, nullptr, 0},
    {22, "Tap3Pan", 0, 0.0f, "Tap 3 Pan", &pan, nullptr, 0},
    {23, "Tap3Rear", 0, 0.0f, "Tap 3 Rear", &percent, nullptr, 0},
    {24, "Tap4", 0, 1.0f, "Tap 4", &onOff, nullptr, 0},
    {25, "Tap4Delay", 0, 0.75f, "Tap 4 Delay", &delay_0_4, nullptr, 0},
    {26, "Tap4Level", 0, 1.0f, "Tap 4 Level", &dB_m100_0, nullptr, 0},
    {27, "Tap4Pan", 0, 1.0f, "Tap 4 Pan", &pan, nullptr, 0},
    {28, "Tap4Rear", 0, 0.0f, "Tap 4 Rear", &percent, nullptr, 0},
    {29, "Tap5", 0, 1.0f, "Tap 5", &onOff, nullptr, 0},
    {30, "Tap5Delay", 0, 1.0f, "Tap 5 Delay", &delay_0_4, nullptr, 0},
    {31, "Tap5Level", 0, 1.0f, "Tap 5 Level", &dB_m100_0, nullptr, 0},
    {32, "Tap5Pan", 0, 0.5f, "Tap 5 Pan", &pan, nullptr, 0},
    {33, "Tap5Rear", 0, 0.0f, "Tap 5 Rear", &percent, nullptr, 0},
    {34, "Preset", 0, 0.0f, "Preset", &list_Init_One_Tap_PingmPong, nullptr, 0},
};

// Eight taps of eight rows follow the 14 common rows, so tap n starts at 14 + 8 * (n - 1) and tap
// 8 at 70. The default delay of tap n is n / 8, as in 0.375 for tap 3, and its cutoff is 0.1 + n *
// 0.1, as in 0.4. Pan climbs from 0 to 1 over taps 1 to 5 and then steps back to 0.25. Tap 1 alone
// has a resonance of 0.7 instead of 0.5.
const wzParameterDescription kFilterTapDelayRows[] = {
    {0, "Sync", 0, 1.0f, "Sync", &onOff, nullptr, 0},
    {1, "MasterDelay", 0, 0.567f, "Delay", &exp_0_05_4_s, nullptr, 0},
    {2, "Feedback", 0, 0.5f, "Feedback", &percent, nullptr, 0},
    {3, "FeedbackDelay", 0, 1.0f, "Feedback Delay", &fbkdel_0_05_4_s, nullptr, 0},
    {4, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {5, "HighCut", 0, 1.0f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {6, "ModMode", 0, 0.0f, "Delay Mod", &list_Off_Sine_Square, nullptr, 2},
    {7, "ModRate", 0, 0.5f, "Mod Rate", &power_0_50_4, nullptr, 0},
    {8, "ModDepth", 0, 0.5f, "Mod Depth", &biPercent, nullptr, 0},
    {9, "MasterCutoff", 0, 0.5f, "Cutoff", &biPercent, nullptr, 0},
    {10, "CutoffRate", 0, 0.5f, "Cutoff Rate", &lfoRate_0_01_10_Hz, nullptr, 0},
    {11, "CutoffDepth", 0, 0.0f, "Cutoff Depth", &percent, nullptr, 0},
    {12, "MasterReso", 0, 0.5f, "Resonance", &biPercent, nullptr, 0},
    {13, "Mix", 0, 0.33f, "Mix", &percent, nullptr, 0},
    {14, "Tap1", 0, 1.0f, "Tap 1", &onOff, nullptr, 0},
    {15, "Tap1Delay", 0, 0.125f, "Tap 1 Delay", &float_0_100_2f, nullptr, 0},
    {16, "Tap1Level", 0, 0.5f, "Tap 1 Level", &dB_m100_12, nullptr, 0},
    {17, "Tap1Phase", 0, 0.0f, "Tap 1 Phase", &list_p_m, nullptr, 0},
    {18, "Tap1Pan", 0, 0.0f, "Tap 1 Pan", &pan, nullptr, 0},
    {19, "Tap1Filter", 0, 0.67f, "Tap 1 Filter", &list_Off_Lowpass_Bandpass, nullptr, 2},
    {20, "Tap1Cutoff", 0, 0.2f, "Tap 1 Cutoff", &exp_40_16000_Hz, nullptr, 0},
    {21, "Tap1Reso", 0, 0.7f, "Tap 1 Resonance", &percent, nullptr, 0},
    {22, "Tap2", 0, 1.0f, "Tap 2", &onOff, nullptr, 0},
    {23, "Tap2Delay", 0, 0.25f, "Tap 2 Delay", &float_0_100_2f, nullptr, 0},
    {24, "Tap2Level", 0, 0.5f, "Tap 2 Level", &dB_m100_12, nullptr, 0},
    {25, "Tap2Phase", 0, 0.0f, "Tap 2 Phase", &list_p_m, nullptr, 0},
    {26, "Tap2Pan", 0, 0.25f, "Tap 2 Pan", &pan, nullptr, 0},
    {27, "Tap2Filter", 0, 0.67f, "Tap 2 Filter", &list_Off_Lowpass_Bandpass, nullptr, 2},
    {28, "Tap2Cutoff", 0, 0.3f, "Tap 2 Cutoff", &exp_40_16000_Hz, nullptr, 0},
    {29, "Tap2Reso", 0, 0.5f, "Tap 2 Resonance", &percent, nullptr, 0},
    {30, "Tap3", 0, 1.0f, "Tap 3", &onOff, nullptr, 0},
    {31, "Tap3Delay", 0, 0.375f, "Tap 3 Delay", &float_0_100_2f, nullptr, 0},
    {32, "Tap3Level", 0, 0.5f, "Tap 3 Level", &dB_m100_12, nullptr, 0},
    {33, "Tap3Phase", 0, 0.0f, "Tap 3 Phase", &list_p_m, nullptr, 0},
    {34, "Tap3Pan", 0, 0.5f, "Tap 3 Pan", &pan, nullptr, 0},
    {35, "Tap3Filter", 0, 0.67f, "Tap 3 Filter", &list_Off_Lowpass_Bandpass, nullptr, 2},
    {36, "Tap3Cutoff", 0, 0.4f, "Tap 3 Cutoff", &exp_40_16000_Hz, nullptr, 0},
    {37, "Tap3Reso", 0, 0.5f, "Tap 3 Resonance", &percent, nullptr, 0},
    {38, "Tap4", 0, 1.0f, "Tap 4", &onOff, nullptr, 0},
    {39, "Tap4Delay", 0, 0.5f, "Tap 4 Delay", &float_0_100_2f, nullptr, 0},
    {40, "Tap4Level", 0, 0.5f, "Tap 4 Level", &dB_m100_12, nullptr, 0},
    {41, "Tap4Phase", 0, 0.0f, "Tap 4 Phase", &list_p_m, nullptr, 0},
    {42, "Tap4Pan", 0, 0.75f, "Tap 4 Pan", &pan, nullptr, 0},
    {43, "Tap4Filter", 0, 0.67f, "Tap 4 Filter", &list_Off_Lowpass_Bandpass, nullptr, 2},
    {44, "Tap4Cutoff", 0, 0.5f, "Tap 4 Cutoff", &exp_40_16000_Hz, nullptr, 0},
    {45, "Tap4Reso", 0, 0.5f, "Tap 4 Resonance", &percent, nullptr, 0},
    {46, "Tap5", 0, 1.0f, "Tap 5", &onOff, nullptr, 0},
    {47, "Tap5Delay", 0, 0.625f, "Tap 5 Delay", &float_0_100_2f, nullptr, 0},
    {48, "Tap5Level", 0, 0.5f, "Tap 5 Level", &dB_m100_12, nullptr, 0},
    {49, "Tap5Phase", 0, 0.0f, "Tap 5 Phase", &list_p_m, nullptr, 0},
    {50, "Tap5Pan", 0, 1.0f, "Tap 5 Pan", &pan, nullptr, 0},
    {51, "Tap5Filter", 0, 0.67f, "Tap 5 Filter", &list_Off_Lowpass_Bandpass, nullptr, 2},
    {52, "Tap5Cutoff", 0, 0.6f, "Tap 5 Cutoff", &exp_40_16000_Hz, nullptr, 0},
    {53, "Tap5Reso", 0, 0.5f, "Tap 5 Resonance", &percent, nullptr, 0},
    {54, "Tap6", 0, 1.0f, "Tap 6", &onOff, nullptr, 0},
    {55, "Tap6Delay", 0, 0.75f, "Tap 6 Delay", &float_0_100_2f, nullptr, 0},
    {56, "Tap6Level", 0, 0.5f, "Tap 6 Level", &dB_m100_12, nullptr, 0},
    {57, "Tap6Phase", 0, 0.0f, "Tap 6 Phase", &list_p_m, nullptr, 0},
    {58, "Tap6Pan", 0, 0.75f, "Tap 6 Pan", &pan, nullptr, 0},
    {59, "Tap6Filter", 0, 0.67f, "Tap 6 Filter", &list_Off_Lowpass_Bandpass, nullptr, 2},
    {60, "Tap6Cutoff", 0, 0.7f, "Tap 6 Cutoff", &exp_40_16000_Hz, nullptr, 0},
    {61, "Tap6Reso", 0, 0.5f, "Tap 6 Resonance", &percent, nullptr, 0},
    {62, "Tap7", 0, 1.0f, "Tap 7", &onOff, nullptr, 0},
    {63, "Tap7Delay", 0, 0.875f, "Tap 7 Delay", &float_0_100_2f, nullptr, 0},
    {64, "Tap7Level", 0, 0.5f, "Tap 7 Level", &dB_m100_12, nullptr, 0},
    {65, "Tap7Phase", 0, 0.0f, "Tap 7 Phase", &list_p_m, nullptr, 0},
    {66, "Tap7Pan", 0, 0.5f, "Tap 7 Pan", &pan, nullptr, 0},
    {67, "Tap7Filter", 0, 0.67f, "Tap 7 Filter", &list_Off_Lowpass_Bandpass, nullptr, 2},
    {68, "Tap7Cutoff", 0, 0.8f, "Tap 7 Cutoff", &exp_40_16000_Hz, nullptr, 0},
    {69, "Tap7Reso", 0, 0.5f, "Tap 7 Resonance", &percent, nullptr, 0},
    {70, "Tap8", 0, 1.0f, "Tap 8", &onOff, nullptr, 0},
    {71, "Tap8Delay", 0, 1.0f, "Tap 8 Delay", &float_0_100_2f, nullptr, 0},
    {72, "Tap8Level", 0, 0.5f, "Tap 8 Level", &dB_m100_12, nullptr, 0},
    {73, "Tap8Phase", 0, 0.0f, "Tap 8 Phase", &list_p_m, nullptr, 0},
    {74, "Tap8Pan", 0, 0.25f, "Tap 8 Pan", &pan, nullptr, 0},
    {75, "Tap8Filter", 0, 0.67f, "Tap 8 Filter", &list_Off_Lowpass_Bandpass, nullptr, 2},
    {76, "Tap8Cutoff", 0, 0.9f, "Tap 8 Cutoff", &exp_40_16000_Hz, nullptr, 0},
    {77, "Tap8Reso", 0, 0.5f, "Tap 8 Resonance", &percent, nullptr, 0},
};

// Indices 0 to 7 carry the same names, types and defaults as kDelayRows. The three envelope rows
// then take 8 to 10, so Mix is at 11 here and at 8 there; code that handles both units must not
// reuse the number. EnvFbk and EnvMix default to 0.25 and 0.0, both below the middle of their
// two-sided type.
const wzParameterDescription kDynamicDelayRows[] = {
    {0, "Mode", 0, 0.0f, "Mode", &list_Mono_Stereo_Cross, nullptr, 0},
    {1, "Sync", 0, 1.0f, "Sync", &onOff, nullptr, 0},
    {2, "Time", 0, 0.3532f, "Delay", &delayTime_1_4000, nullptr, 0},
    {3, "Feedback", 0, 0.5f, "Feedback", &percent, nullptr, 0},
    {4, "Ratio", 0, 0.5f, "Ratio", &delayRatio_0_100, "Balance of left and right delay times", 0},
    {5, "Width", 0, 1.0f, "Width", &percent, nullptr, 0},
    {6, "LowCut", 0, 0.0f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {7, "HighCut", 0, 1.0f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {8, "EnvFbk", 0, 0.25f, "Env > Fbk", &biPercent, nullptr, 0},
    {9, "EnvMix", 0, 0.0f, "Env > Mix", &biPercent, nullptr, 0},
    {10, "EnvRate", 0, 0.5f, "Env Rate", &exp_0_01_1_s, nullptr, 0},
    {11, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// Names match those of the other delays, but some types do not. Mode is a switch here and not a
// list, and LowCut and HighCut are percentages and not frequencies, so a value cannot be carried
// over by name alone.
const wzParameterDescription kVacuumDelayRows[] = {
    {0, "Mode", 0, 1.0f, "Delay Ping-Pong", &onOff, nullptr, 0},
    {1, "Sync", 0, 1.0f, "Delay Sync", &onOff, nullptr, 0},
    {2, "Time", 0, 0.44f, "Delay Time", &parameterInfoDelayTime_1_8000, nullptr, 0},
    {3, "Feedback", 0, 0.4f, "Delay Feedback", &percent, nullptr, 0},
    {4, "LowCut", 0, 0.1f, "Delay Low Cut", &percent, nullptr, 0},
    {5, "HighCut", 0, 0.7f, "Delay High Cut", &percent, nullptr, 0},
    {6, "Mix", 0, 0.4f, "Delay Mix", &percent, nullptr, 0},
};

// HighCut and Damping point to the same type and have the same default, so changing the limits of
// that object would move both, along with the high cut of other units.
const wzParameterDescription kEconomyReverbRows[] = {
    {0, "PreDelay", 0, 0.0f, "Pre-Delay", &squared_0_250_0f_ms, nullptr, 0},
    {1, "RevTime", 0, 0.5f, "Time", &squared_0_5_10_1f_s, nullptr, 0},
    {2, "LowCut", 0, 0.5f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {3, "HighCut", 0, 0.75f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {4, "Damping", 0, 0.75f, "Damping", &exp_1000_20000_Hz, nullptr, 0},
    {5, "Size", 0, 1.0f, "Size", &percent, nullptr, 0},
    {6, "Width", 0, 0.5f, "Width", &percent, nullptr, 0},
    {7, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// ERType defaults to 0.0, the "Off" entry of its list. The high and low reverb times use the
// signed percentage type and start at its middle, while the main time alone has a range in
// seconds.
const wzParameterDescription kStereoReverbRows[] = {
    {0, "PreDelay", 0, 0.0f, "Pre-Delay", &squared_0_250_0f_ms, nullptr, 0},
    {1, "ERGain", 0, 0.5f, "ER/Tail Mix", &percent, nullptr, 0},
    {2, "RoomSize", 0, 1.0f, "Room Size", &percent, nullptr, 0},
    {3, "RTimeMain", 0, 0.5f, "Rev Time", &w2RevT_0_45_144, nullptr, 0},
    {4, "RTimeHigh", 0, 0.5f, "Rev Time High", &biPercent, nullptr, 0},
    {5, "RTFreqHigh", 0, 0.5f, "Rev Freq High", &exp_2000_20000_Hz, nullptr, 0},
    {6, "HighCut", 0, 0.75f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {7, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
    {8, "InWidth", 0, 0.5f, "Input Width", &biPercent, nullptr, 0},
    {9, "ERType", 0, 0.0f, "ER Type", &list_Off_Booth_Club, nullptr, 2},
    {10, "ERSpread", 0, 1.0f, "ER Length", &percent, nullptr, 0},
    {11, "ReverbDelay", 0, 0.0f, "Reverb Delay", &squared_0_250_0f_ms, nullptr, 0},
    {12, "Density", 0, 1.0f, "Density", &percent, nullptr, 0},
    {13, "Ambience", 0, 0.0f, "Ambience", &percent, nullptr, 0},
    {14, "RTimeLow", 0, 0.5f, "Rev Time Low", &biPercent, nullptr, 0},
    {15, "RTFreqLow", 0, 0.5f, "Rev Freq Low", &exp_20_2000_Hz, nullptr, 0},
    {16, "OutWidth", 0, 0.5f, "Output Width", &biPercent, nullptr, 0},
};

// Has the same names, indices and defaults as kStereoReverbRows. The types differ in two rows:
// RTimeMain uses the w5RevT object, and ERType uses the list with other entries from number 12 on.
// A change to one table usually needs its counterpart here.
const wzParameterDescription kSurroundReverbRows[] = {
    {0, "PreDelay", 0, 0.0f, "Pre-Delay", &squared_0_250_0f_ms, nullptr, 0},
    {1, "ERGain", 0, 0.5f, "ER/Tail Mix", &percent, nullptr, 0},
    {2, "RoomSize", 0, 1.0f, "Room Size", &percent, nullptr, 0},
    {3, "RTimeMain", 0, 0.5f, "Rev Time", &w5RevT_0_45_144, nullptr, 0},
    {4, "RTimeHigh", 0, 0.5f, "Rev Time High", &biPercent, nullptr, 0},
    {5, "RTFreqHigh", 0, 0.5f, "Rev Freq High", &exp_2000_20000_Hz, nullptr, 0},
    {6, "HighCut", 0, 0.75f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {7, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
    {8, "InWidth", 0, 0.5f, "Input Width", &biPercent, nullptr, 0},
    {9, "ERType", 0, 0.0f, "ER Type", &list_Off_Booth_Club_2, nullptr, 0},
    {10, "ERSpread", 0, 1.0f, "ER Length", &percent, nullptr, 0},
    {11, "ReverbDelay", 0, 0.0f, "Reverb Delay", &squared_0_250_0f_ms, nullptr, 0},
    {12, "Density", 0, 1.0f, "Density", &percent, nullptr, 0},
    {13, "Ambience", 0, 0.0f, "Ambience", &percent, nullptr, 0},
    {14, "RTimeLow", 0, 0.5f, "Rev Time Low", &biPercent, nullptr, 0},
    {15, "RTFreqLow", 0, 0.5f, "Rev Freq Low", &exp_20_2000_Hz, nullptr, 0},
    {16, "OutWidth", 0, 0.5f, "Output Width", &biPercent, nullptr, 0},
};

// Unlike the other reverbs, this one starts with some pre-delay, at 0.1, and with Width at 0. It
// has no high cut row, so Diffusion follows directly after LowCut.
const wzParameterDescription kSpringReverbRows[] = {
    {0, "PreDelay", 0, 0.1f, "Pre Delay", &squared_0_250_0f_ms, nullptr, 0},
    {1, "RevTime", 0, 0.6f, "Time", &exp_1_10_1f_s, nullptr, 0},
    {2, "LowCut", 0, 0.5f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {3, "Diffusion", 0, 1.0f, "Diffusion", &percent, nullptr, 0},
    {4, "Width", 0, 0.0f, "Width", &percent, nullptr, 0},
    {5, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// DryDelay comes first, which puts PreDelay at index 1 and not at 0 as in the other reverbs. Shape
// has two entries and defaults to the first, "Gated".
const wzParameterDescription kNonLinearReverbRows[] = {
    {0, "DryDelay", 0, 0.0f, "Dry Delay", &squared_0_1500_0f_ms, nullptr, 0},
    {1, "PreDelay", 0, 0.0f, "Pre-Delay", &squared_0_250_0f_ms, nullptr, 0},
    {2, "RevTime", 0, 0.5f, "Time", &squared_0_1000_0f_ms, nullptr, 0},
    {3, "Diffusion", 0, 1.0f, "Diffusion", &percent, nullptr, 0},
    {4, "LowCut", 0, 0.5f, "Low Cut", &exp_20_1000_Hz, nullptr, 0},
    {5, "HighCut", 0, 0.75f, "High Cut", &exp_1000_20000_Hz, nullptr, 0},
    {6, "Width", 0, 0.5f, "Width", &percent, nullptr, 0},
    {7, "Shape", 0, 0.0f, "Shape", &list_Gated_Reverse, nullptr, 0},
    {8, "Mix", 0, 0.5f, "Mix", &percent, nullptr, 0},
};

// A single parameter still goes into an array, so this unit is described in the same form as the
// rest.
const wzParameterDescription kConvolutionLeslieRows[] = {
    {0, "Speed", 0, 0.5f, "Speed", &percent, nullptr, 0},
};

} // namespace

namespace UnitTables {

// The first number equals the number of rows in the array, in this and each following table. It is
// written by hand, so adding or removing a row means updating it here; one too large would let a
// loop over the rows run past the end of the array.
const wzUnitTable Delay = {"Delay", kDelayRows, 9, 9, 9};
// The second number is one less than the first, which equals the number of rows before Preset, the
// last one. Keep Preset last when adding rows, so that the 33 still covers exactly those before
// it.
const wzUnitTable TapeDelay = {"TapeDelay", kTapeDelayRows, 34, 33, 34};
// As with TapeDelay, 28 is the index of the closing Preset row and 29 the full number of rows.
const wzUnitTable MultiTapDelay = {"MultiTapDelay", kMultiTapDelayRows, 29, 28, 29};
const wzUnitTable MultiTapSurround = {"MultiTapSurround", kMultiTapSurroundRows, 35, 34, 35};
// The row total can be checked from the layout: 14 common rows plus 8 taps of 8 rows make 78.
// There is no Preset row, and all three numbers agree.
const wzUnitTable FilterTapDelay = {"FilterTapDelay", kFilterTapDelayRows, 78, 78, 78};
const wzUnitTable DynamicDelay = {"DynamicDelay", kDynamicDelayRows, 12, 12, 12};
const wzUnitTable VacuumDelay = {"VacuumDelay", kVacuumDelayRows, 7, 7, 7};
const wzUnitTable EconomyReverb = {"EconomyReverb", kEconomyReverbRows, 8, 8, 8};
const wzUnitTable StereoReverb = {"StereoReverb", kStereoReverbRows, 17, 17, 17};
// The second number is 8, which equals the number of rows up to and including Mix at index 7.
// StereoReverb has 17 in that place although its rows have the same names, so the two lines must
// not be copied from each other.
const wzUnitTable SurroundReverb = {"SurroundReverb", kSurroundReverbRows, 17, 8, 17};
const wzUnitTable SpringReverb = {"SpringReverb", kSpringReverbRows, 6, 6, 6};
const wzUnitTable NonLinearReverb = {"NonLinearReverb", kNonLinearReverbRows, 9, 9, 9};
const wzUnitTable ConvolutionLeslie = {"ConvolutionLeslie", kConvolutionLeslieRows, 1, 1, 1};

} // namespace UnitTables

// clang-format on
