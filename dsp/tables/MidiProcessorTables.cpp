// Parameter tables of the MIDI processors: one row per parameter, in index order. The
// type objects are built before main and shared by every row that names them.

#include "dsp/tables/UnitTables.h"

#include <dsp/types/UnitParameterTypes.h>

// clang-format off

namespace {

// These tables describe the parameters of ten MIDI units as plain data. Each wzUnitTable at the
// bottom points to one row array, and a row points to the type object that holds the range, list
// entries or display text of its value. The fourth value of a row lies between 0 and 1, and the
// integer, note and list rows make sense when it is read as a position within the type's range.
// Definition order matters: type objects come before the rows that take their address, and rows
// before the tables. The addresses are valid early, but an object may not be constructed yet while
// static initialisers of other files run.
wzParameterTypeOnOff onOff;
// A list value is picked by position, so adding, removing or moving an entry changes what an
// existing fraction selects. With these 10 entries the Rate value 0.67 gives 0.67 * 9 = 6.03,
// entry 6, "1/16 note".
wzParameterTypeString list_1_4_note_1_8_dotted_1_4_triplet("1/4 note|1/8 dotted|1/4 triplet|1/8 note|1/16 dotted|1/8 triplet|1/16 note|1/32 dotted|1/16 triplet|1/32 note");
wzParameterTypeString list_Off_1st_Note_Each_Note("Off|1st Note|Each Note");
wzParameterTypeString list_Up_Down_Up_and_Down("Up|Down|Up and Down|Up then Down|Play Order|Random|Chord");
wzParameterTypeInt int_1_4_1("%d", nullptr, 1, 4, 1);
// After "Off" the entries run in pairs per root, upper case first and then lower case with "m".
// Root r, counted from C = 0, therefore sits at 1 + 2 * r and 2 + 2 * r: D is r = 2, entries 5 and
// 6.
wzParameterTypeString list_Off_C_cm("Off|C|cm|C#|c#m|D|dm|D#|d#m|E|em|F|fm|F#|f#m|G|gm|G#|g#m|A|am|A#|a#m|B|bm");
// The range is symmetric, so 0.5 falls on 0: -24 + 0.5 * 48 = 0. Changing only one bound would
// move the neutral point of every Semi row.
wzParameterTypeInt int_m24_24_pd_12("%+d", nullptr, -24, 24, 12);
wzParameterTypeFloat float_m100_100_p_0f("%+.0f", nullptr, -100.0f, 100.0f);
wzParameterTypeInt int_m64_64_pd_10("%+d", nullptr, -64, 64, 10);
// Both the Input and the Output row of the MIDI transformer use this object, so an edit to the
// list changes the two together.
wzParameterTypeString list_Note_Pitch_Note_Vel_Pitch_Bend("Note Pitch|Note Vel|Pitch Bend|Aftertouch|Mod Wheel|Expression|Sustain|Sostenuto|Soft Pedal");
wzParameterTypePercent percent;
wzParameterTypeSquared squared_0_100_2f_s("%.2f", "s", 0.0f, 100.0f);
wzParameterTypeString list_Off_On_Replace("Off|On|Replace|Offset");
// The range starts one below the lowest MIDI note, which gives 0.0 a value that is no real note.
// It spans 128 steps, so a fraction f means -1 + f * 128.
wzParameterTypeNote note_m1_127(-1, 127);
// Controller numbers stop at 119 because MIDI reserves 120 to 127 for channel mode messages.
wzParameterTypeInt int_1_119_10("%d", nullptr, 1, 119, 10);
wzParameterTypeInt int_0_1000_ms_10("%d", "ms", 0, 1000, 10);
wzParameterTypeInt int_m12_0_pd_s_d_1("%+d", "%s%d", -12, 0, 1);
wzParameterTypeInt int_0_12_s_d_1("%s%d", nullptr, 0, 12, 1);
// The exponential types take the unit text first and the number format second, the reverse of the
// integer and float types above. Both are strings, so swapped arguments would still compile.
wzParameterTypeExp exp_0_001_1_s("s", nullptr, 0.001f, 1.0f);
wzParameterTypeExp exp_0_3_30_s("s", nullptr, 0.3f, 30.0f);
// Nine entries, not just the three in the name: 0.0 selects "1" and 1.0 selects "Random".
wzParameterTypeString list_1_2_3("1|2|3|4|5|6|7|8|Random");
wzParameterTypeOff123 off123_8_m(8, "-");
wzParameterTypeString list_m_RESET("-|RESET");
wzParameterTypeString list_Zones_Parts("Zones|Parts");
wzParameterTypeNote note_0_127(0, 127);
wzParameterTypeString list_Key_Velocity_ModWheel("Key|Velocity|ModWheel|Sustain Pedal|Soft Pedal|Playing Speed|Legato Interval|Held Notes|Random Value|Smart Knob 1|Smart Knob 2|Smart Knob 3|Smart Knob 4|Smart Knob 5|Smart Knob 6|Keyswitch");
wzParameterTypeInt int_0_127_10("%d", nullptr, 0, 127, 10);
wzParameterTypeString list_Note_On_Note_Off_Key_Up("Note On|Note Off|Key Up|Condition A True");
wzParameterTypeString list_Notemon_Notemoff("Note-on|Note-off");
wzParameterTypeExp exp_0_01_100_2f_s("s", "%.2f", 0.01f, 100.0f);
wzParameterTypeInt int_m4_4_pd_oct_1("%+d", "oct", -4, 4, 1);
wzParameterTypeInt int_m12_12_pd_semi_12("%+d", "semi", -12, 12, 12);
// Same range as float_m100_100_p_0f, but shown with one decimal and a unit. The two stay separate
// objects because the text format belongs to the type, not to the row.
wzParameterTypeFloat float_m100_100_p_1f_cents("%+.1f", "cents", -100.0f, 100.0f);
// "-" is an entry of its own ahead of "0", so the number n sits at position n + 1 of 26 entries. A
// fraction of 0.0 selects "-", not a range of 0.
wzParameterTypeString list_m_0_1("-|0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23|24");
wzParameterTypedB dB_m100_12(-100.0f, 12.0f);
wzParameterTypePan pan;
// "Patch" takes position 0, so Out n is at position n and the list has 33 entries.
wzParameterTypeString list_Patch_Out_1_Out_2("Patch|Out 1|Out 2|Out 3|Out 4|Out 5|Out 6|Out 7|Out 8|Out 9|Out 10|Out 11|Out 12|Out 13|Out 14|Out 15|Out 16|Out 17|Out 18|Out 19|Out 20|Out 21|Out 22|Out 23|Out 24|Out 25|Out 26|Out 27|Out 28|Out 29|Out 30|Out 31|Out 32");
// The bounds match dB_m100_0 below, but the class differs, so the two should not be swapped: the
// same stored fraction may stand for another level.
wzParameterTypeLin_dB Lin_dB_m100_0(-100.0f, 0.0f);
wzParameterTypeInt int_1_128_Notes_10("%d", "Notes", 1, 128, 10);
wzParameterTypeFloat float_0_200_1f("%.1f", "%", 0.0f, 200.0f);
wzParameterTypeString list_Transpose_Rempitch_only("Transpose|Re-pitch only");
wzParameterTypeString list_Scale_A_Scale_B_Playing_Direction("Scale A|Scale B|Playing Direction");
// This and the next object share their range and number format and differ only in the unit shown.
// The precision "01" in the format means one decimal, the same as "%.1f".
wzParameterTypeExp exp_0_01_100_01f_dB_sec("dB/sec", "%.01f", 0.01f, 100.0f);
wzParameterTypeExp exp_0_01_100_01f_sec("/sec", "%.01f", 0.01f, 100.0f);
wzParameterTypedB dB_m100_0(-100.0f, 0.0f);

// Retrig at 0.5 is the middle of three entries, "1st Note". Octaves at 0.0 is the low end of its
// range, which is 1 and not 0.
const wzParameterDescription kArpeggiatorRows[] = {
    {0, "Active", 0, 1.0f, "On", &onOff, nullptr, 0},
    {1, "Rate", 0, 0.67f, "Rate", &list_1_4_note_1_8_dotted_1_4_triplet, nullptr, 0},
    {2, "Latch", 0, 0.0f, "Latch", &onOff, nullptr, 0},
    {3, "Retrig", 0, 0.5f, "Retrig", &list_Off_1st_Note_Each_Note, nullptr, 0},
    {4, "Mode", 0, 0.0f, "Mode", &list_Up_Down_Up_and_Down, nullptr, 0},
    {5, "Octaves", 0, 0.0f, "Octaves", &int_1_4_1, nullptr, 0},
    {6, "Sync", 0, 0.0f, "Sync", &onOff, nullptr, 0},
    {7, "Scale", 0, 0.0f, "Scale", &list_Off_C_cm, nullptr, 0},
};

// Six notes with four rows each: note n starts at index 4 * (n - 1), in the order on, semi, cents,
// velocity, so note 3 starts at 8. Notes 1 to 3 begin switched on. Their semi values work out as 0
// for 0.5, -24 + 0.56 * 48 = 2.88 (close to +3), and -24 + 0.65 * 48 = 7.2 (close to +7). Cents
// and velocity at 0.5 are the zero point of their ranges.
const wzParameterDescription kMidiChordRows[] = {
    {0, "On1", 0, 1.0f, "Note 1", &onOff, nullptr, 0},
    {1, "Semi1", 0, 0.5f, "Note 1 Semi", &int_m24_24_pd_12, nullptr, 0},
    {2, "Cent1", 0, 0.5f, "Note 1 Cents", &float_m100_100_p_0f, nullptr, 0},
    {3, "Vel1", 0, 0.5f, "Note 1 Vel", &int_m64_64_pd_10, nullptr, 0},
    {4, "On2", 0, 1.0f, "Note 2", &onOff, nullptr, 0},
    {5, "Semi2", 0, 0.56f, "Note 2 Semi", &int_m24_24_pd_12, nullptr, 0},
    {6, "Cent2", 0, 0.5f, "Note 2 Cents", &float_m100_100_p_0f, nullptr, 0},
    {7, "Vel2", 0, 0.5f, "Note 2 Vel", &int_m64_64_pd_10, nullptr, 0},
    {8, "On3", 0, 1.0f, "Note 3", &onOff, nullptr, 0},
    {9, "Semi3", 0, 0.65f, "Note 3 Semi", &int_m24_24_pd_12, nullptr, 0},
    {10, "Cent3", 0, 0.5f, "Note 3 Cents", &float_m100_100_p_0f, nullptr, 0},
    {11, "Vel3", 0, 0.5f, "Note 3 Vel", &int_m64_64_pd_10, nullptr, 0},
    {12, "On4", 0, 0.0f, "Note 4", &onOff, nullptr, 0},
    {13, "Semi4", 0, 0.5f, "Note 4 Semi", &int_m24_24_pd_12, nullptr, 0},
    {14, "Cent4", 0, 0.5f, "Note 4 Cents", &float_m100_100_p_0f, nullptr, 0},
    {15, "Vel4", 0, 0.5f, "Note 4 Vel", &int_m64_64_pd_10, nullptr, 0},
    {16, "On5", 0, 0.0f, "Note 5", &onOff, nullptr, 0},
    {17, "Semi5", 0, 0.5f, "Note 5 Semi", &int_m24_24_pd_12, nullptr, 0},
    {18, "Cent5", 0, 0.5f, "Note 5 Cents", &float_m100_100_p_0f, nullptr, 0},
    {19, "Vel5", 0, 0.5f, "Note 5 Vel", &int_m64_64_pd_10, nullptr, 0},
    {20, "On6", 0, 0.0f, "Note 6", &onOff, nullptr, 0},
    {21, "Semi6", 0, 0.5f, "Note 6 Semi", &int_m24_24_pd_12, nullptr, 0},
    {22, "Cent6", 0, 0.5f, "Note 6 Cents", &float_m100_100_p_0f, nullptr, 0},
    {23, "Vel6", 0, 0.5f, "Note 6 Vel", &int_m64_64_pd_10, nullptr, 0},
};

// Input at 0.13 is position 0.13 * 8 = 1.04, "Note Vel", and Output at 0.5 is position 4, "Mod
// Wheel". Rows 5 to 12 hold four X/Y pairs, with X at 5 + 2 * n and Y right after it. Their
// starting values (0, 0), (0.3, 0.3), (0.7, 0.7) and (1, 1) all lie on the diagonal where Y equals
// X, so changing one half of a pair takes that point off the straight line.
const wzParameterDescription kMidiTransformerRows[] = {
    {0, "Input", 0, 0.13f, "Input", &list_Note_Pitch_Note_Vel_Pitch_Bend, "Type of event to transform", 0},
    {1, "Random", 0, 0.0f, "Random", &percent, "Random offset added to each event", 0},
    {2, "Smooth", 0, 0.0f, "Smooth", &squared_0_100_2f_s, "Smoothing of output values", 0},
    {3, "Convert", 0, 0.0f, "Convert", &list_Off_On_Replace, "Output or modify a different event type", 0},
    {4, "Output", 0, 0.5f, "Output", &list_Note_Pitch_Note_Vel_Pitch_Bend, "Output event type", 0},
    {5, "X0", 0, 0.0f, "X0", &percent, nullptr, 0},
    {6, "Y0", 0, 0.0f, "Y0", &percent, nullptr, 0},
    {7, "X1", 0, 0.3f, "X1", &percent, nullptr, 0},
    {8, "Y1", 0, 0.3f, "Y1", &percent, nullptr, 0},
    {9, "X2", 0, 0.7f, "X2", &percent, nullptr, 0},
    {10, "Y2", 0, 0.7f, "Y2", &percent, nullptr, 0},
    {11, "X3", 0, 1.0f, "X3", &percent, nullptr, 0},
    {12, "Y3", 0, 1.0f, "Y3", &percent, nullptr, 0},
};

// The note fractions are exact multiples of 1/128, matching the 128 steps of the type: 0.28125 *
// 128 - 1 = 35, and likewise 37 for Sost Down, 39 for Soft Down and 60 for User On. The Up and Off
// rows hold 0.0, which is -1 and so no MIDI note. Changing the bounds of note_m1_127 would shift
// all of these notes. UserTrigger is the one row here marked ButtonKind, though it still uses the
// on/off type.
const wzParameterDescription kControllerToNoteRows[] = {
    {0, "SusDown", 0, 0.28125f, "Sus Down", &note_m1_127, nullptr, 0},
    {1, "SusUp", 0, 0.0f, "Sus Up", &note_m1_127, nullptr, 0},
    {2, "SostDown", 0, 0.296875f, "Sost Down", &note_m1_127, nullptr, 0},
    {3, "SostUp", 0, 0.0f, "Sost Up", &note_m1_127, nullptr, 0},
    {4, "SoftDown", 0, 0.3125f, "Soft Down", &note_m1_127, nullptr, 0},
    {5, "SoftUp", 0, 0.0f, "Soft Up", &note_m1_127, nullptr, 0},
    {6, "UserCC", 0, 0.0f, "User CC", &int_1_119_10, nullptr, 0},
    {7, "UserDown", 0, 0.4765625f, "User On", &note_m1_127, nullptr, 0},
    {8, "UserUp", 0, 0.0f, "User Off", &note_m1_127, nullptr, 0},
    {9, "UserTrigger", wzParameterDescription::ButtonKind, 0.0f, "User Trigger", &onOff, "Trigger the user-defined note(s)", 0},
};

// The two interval rows mirror each other although their fractions differ, because one range ends
// at 0 and the other starts there: -12 + 0.58 * 12 = -5.04 and 0.42 * 12 = 5.04, so about 5 steps
// each way.
const wzParameterDescription kLegatoIntervalControlRows[] = {
    {0, "NoteChokeTime", 0, 0.0f, "Note-Off Wait Time", &int_0_1000_ms_10, "Time to wait until previous note gets turned off", 0},
    {1, "HasExtraLowPart", 0, 1.0f, "Has Extra Down Part", &onOff, "Has a part for bigger downwards intervals", 0},
    {2, "HasExtraHighPart", 0, 1.0f, "Has Extra High Part", &onOff, "Has a part for bigger upwards intervals", 0},
    {3, "DownIntervals", 0, 0.58f, "Down Intervals", &int_m12_0_pd_s_d_1, "Biggest downward interval step available", 0},
    {4, "UpIntervals", 0, 0.42f, "Up Intervals", &int_0_12_s_d_1, "Biggest upward interval step available", 0},
};

// LoKey at 0.0 and HiKey at 1.0 are notes 0 and 127, so the starting key range covers the whole
// MIDI keyboard. Each of the two times has its own sync switch, kept at the end as rows 8 and 9
// rather than beside the time it belongs to.
const wzParameterDescription kAlternationControlRows[] = {
    {0, "MinTime", 0, 0.5f, "Min Time", &exp_0_001_1_s, "Minimum time between alternation changes", 0},
    {1, "MaxTime", 0, 0.5f, "Max Time", &exp_0_3_30_s, "Timeout for reverting to first alternation", 0},
    {2, "FirstAlt", 0, 0.0f, "First Alternate", &list_1_2_3, nullptr, 0},
    {3, "NumAlt", 0, 0.0f, "Reset After", &off123_8_m, nullptr, 0},
    {4, "Reset", 0, 0.0f, "Reset", &list_m_RESET, "Manually reset to first alternation", 0},
    {5, "Dest", 0, 0.0f, "Destination", &list_Zones_Parts, "Alternate between sample layers or parts", 0},
    {6, "LoKey", 0, 0.0f, "Low Key", &note_0_127, nullptr, 0},
    {7, "HiKey", 0, 1.0f, "High Key", &note_0_127, nullptr, 0},
    {8, "SyncMinTime", 0, 0.0f, "Sync Min Time", &onOff, "Sync minimum time to host tempo", 0},
    {9, "SyncMaxTime", 0, 0.0f, "Sync Max Time", &onOff, "Sync timeout to host tempo", 0},
};

// The three conditions use blocks of seven rows starting at 1, 8 and 15, and the four sends use
// blocks of three starting at 35, so send n starts at 35 + 3 * (n - 1). Keep the blocks in the
// same internal order. Condition B at 0.07 is position 0.07 * 15 = 1.05, "Velocity", while A and C
// start at "Key". The CC rows come out near 16, 19 and 68, for example 0.127 * 127 = 16.1. Ranges
// start fully open from 0.0 to 1.0, and range C starts inactive, unlike A and B.
const wzParameterDescription kFilterGroupRows[] = {
    {0, "Filtering", 0, 0.0f, "Filtering Active", &onOff, nullptr, 0},
    {1, "Condition1", 0, 0.0f, "Condition A", &list_Key_Velocity_ModWheel, nullptr, 0},
    {2, "RangeLow1", 0, 0.0f, "Range A Low", &percent, nullptr, 0},
    {3, "RangeHigh1", 0, 1.0f, "Range A High", &percent, nullptr, 0},
    {4, "FadeLow1", 0, 0.0f, "Range A Fade Low", &percent, nullptr, 0},
    {5, "FadeHigh1", 0, 0.0f, "Range A Fade High", &percent, nullptr, 0},
    {6, "Active1", 0, 1.0f, "Range A Active", &onOff, nullptr, 0},
    {7, "CustomCC1", 0, 0.127f, "Range A MIDI CC", &int_0_127_10, nullptr, 0},
    {8, "Condition2", 0, 0.07f, "Condition B", &list_Key_Velocity_ModWheel, nullptr, 0},
    {9, "RangeLow2", 0, 0.0f, "Range B Low", &percent, nullptr, 0},
    {10, "RangeHigh2", 0, 1.0f, "Range B High", &percent, nullptr, 0},
    {11, "FadeLow2", 0, 0.0f, "Range B Fade Low", &percent, nullptr, 0},
    {12, "FadeHigh2", 0, 0.0f, "Range B Fade High", &percent, nullptr, 0},
    {13, "Active2", 0, 1.0f, "Range B Active", &onOff, nullptr, 0},
    {14, "CustomCC2", 0, 0.15f, "Range B MIDI CC", &int_0_127_10, nullptr, 0},
    {15, "Condition3", 0, 0.0f, "Condition C", &list_Key_Velocity_ModWheel, nullptr, 0},
    {16, "RangeLow3", 0, 0.0f, "Range C Low", &percent, nullptr, 0},
    {17, "RangeHigh3", 0, 1.0f, "Range C High", &percent, nullptr, 0},
    {18, "FadeLow3", 0, 0.0f, "Range C Fade Low", &percent, nullptr, 0},
    {19, "FadeHigh3", 0, 0.0f, "Range C Fade High", &percent, nullptr, 0},
    {20, "Active3", 0, 0.0f, "Range C Active", &onOff, nullptr, 0},
    {21, "CustomCC3", 0, 0.537f, "Range C MIDI CC", &int_0_127_10, nullptr, 0},
    {22, "SendNoteOn", 0, 0.0f, "Trigger On", &list_Note_On_Note_Off_Key_Up, nullptr, 0},
    {23, "NoteOnVelocity", 0, 0.0f, "Velocity Source", &list_Notemon_Notemoff, nullptr, 0},
    {24, "HoldTimeToLevel", 0, 1.0f, "Level Decay", &exp_0_01_100_2f_s, nullptr, 0},
    {25, "HoldTimeToVelocity", 0, 1.0f, "Velocity Decay", &exp_0_01_100_2f_s, nullptr, 0},
    {26, "HoldTimeKeytrack", 0, 0.0f, "Decay Keytrack", &percent, nullptr, 0},
    {27, "Octave", 0, 0.5f, "Octave", &int_m4_4_pd_oct_1, nullptr, 0},
    {28, "Transpose", 0, 0.5f, "Semi", &int_m12_12_pd_semi_12, nullptr, 0},
    {29, "FineTune", 0, 0.5f, "Fine Tune", &float_m100_100_p_1f_cents, nullptr, 0},
    {30, "BendRangeUp", 0, 0.0f, "Pitch Bend Up", &list_m_0_1, nullptr, 0},
    {31, "BendRangeDown", 0, 0.0f, "Pitch Bend Down", &list_m_0_1, nullptr, 0},
    {32, "Level", 0, 0.5f, "Level", &dB_m100_12, nullptr, 0},
    {33, "Pan", 0, 0.5f, "Pan", &pan, nullptr, 0},
    {34, "OutputBus", 0, 0.0f, "Output", &list_Patch_Out_1_Out_2, nullptr, 0},
    {35, "Send1On", 0, 0.0f, "Send 1", &onOff, nullptr, 0},
    {36, "Send1Pre", 0, 0.0f, "Send 1 Pre", &onOff, nullptr, 0},
    {37, "Send1Level", 0, 0.0f, "Send 1 Level", &Lin_dB_m100_0, nullptr, 0},
    {38, "Send2On", 0, 0.0f, "Send 2", &onOff, nullptr, 0},
    {39, "Send2Pre", 0, 0.0f, "Send 2 Pre", &onOff, nullptr, 0},
    {40, "Send2Level", 0, 0.0f, "Send 2 Level", &Lin_dB_m100_0, nullptr, 0},
    {41, "Send3On", 0, 0.0f, "Send 3", &onOff, nullptr, 0},
    {42, "Send3Pre", 0, 0.0f, "Send 3 Pre", &onOff, nullptr, 0},
    {43, "Send3Level", 0, 0.0f, "Send 3 Level", &Lin_dB_m100_0, nullptr, 0},
    {44, "Send4On", 0, 0.0f, "Send 4", &onOff, nullptr, 0},
    {45, "Send4Pre", 0, 0.0f, "Send 4 Pre", &onOff, nullptr, 0},
    {46, "Send4Level", 0, 0.0f, "Send 4 Level", &Lin_dB_m100_0, nullptr, 0},
};

// Length at 0.086 is 1 + 0.086 * 127 = 11.92, close to 12 notes, and Depth at 0.5 is the middle of
// 0 to 200, which is 100. The last four rows have neither display name nor type object, so code
// that walks all the rows must check for null before using either pointer. CommentA and CommentB
// are marked TextKind.
const wzParameterDescription kTuningScalesRows[] = {
    {0, "Length", 0, 0.086f, "Length", &int_1_128_Notes_10, nullptr, 0},
    {1, "Root", 0, 0.0f, "Root", &note_0_127, nullptr, 0},
    {2, "Depth", 0, 0.5f, "Depth", &float_0_200_1f, nullptr, 0},
    {3, "Mode", 0, 0.0f, "Mode", &list_Transpose_Rempitch_only, nullptr, 0},
    {4, "Select", 0, 0.0f, "Select Scale", &list_Scale_A_Scale_B_Playing_Direction, nullptr, 0},
    {5, "ScaleA", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {6, "ScaleB", 0, 0.0f, nullptr, nullptr, nullptr, 0},
    {7, "CommentA", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
    {8, "CommentB", wzParameterDescription::TextKind, 0.0f, nullptr, nullptr, nullptr, 0},
};

// The first two rows look alike but use different types, so one reads in dB/sec and the other in
// /sec. The remaining three are plain percentages at the middle of their range.
const wzParameterDescription kSustainResonanceRows[] = {
    {0, "TimeToLevel", 0, 0.5f, "Time To Level", &exp_0_01_100_01f_dB_sec, nullptr, 0},
    {1, "TimeToVelocity", 0, 0.5f, "Time To Velocity", &exp_0_01_100_01f_sec, nullptr, 0},
    {2, "TimeKeytrack", 0, 0.5f, "Time Keytrack", &percent, nullptr, 0},
    {3, "SlowDelay", 0, 0.5f, "Slow Delay", &percent, nullptr, 0},
    {4, "SlowDecay", 0, 0.5f, "Slow Decay", &percent, nullptr, 0},
};

// Rows i and 10 - i carry opposite offsets with equal starting levels, such as -7 in row 3 and +7
// in row 7, both 0.57. The Dummy row fills the centre slot 5; removing it would shift every Plus
// row down by one index. Row 0, -24, has no counterpart. The two rows for 12 start at 1.0, the 0
// dB top of the range.
const wzParameterDescription kSympatheticResonanceRows[] = {
    {0, "Minus24", 0, 0.7f, "-24", &dB_m100_0, nullptr, 0},
    {1, "Minus19", 0, 0.82f, "-19", &dB_m100_0, nullptr, 0},
    {2, "Minus12", 0, 1.0f, "-12", &dB_m100_0, nullptr, 0},
    {3, "Minus7", 0, 0.57f, "-7", &dB_m100_0, nullptr, 0},
    {4, "Minus5", 0, 0.41f, "-5", &dB_m100_0, nullptr, 0},
    {5, "Dummy", 0, 0.0f, "Dummy", &dB_m100_0, nullptr, 0},
    {6, "Plus5", 0, 0.41f, "+5", &dB_m100_0, nullptr, 0},
    {7, "Plus7", 0, 0.57f, "+7", &dB_m100_0, nullptr, 0},
    {8, "Plus12", 0, 1.0f, "+12", &dB_m100_0, nullptr, 0},
    {9, "Plus19", 0, 0.82f, "+19", &dB_m100_0, nullptr, 0},
};

} // namespace

namespace UnitTables {

// A const object at namespace scope has internal linkage unless an earlier declaration makes it
// extern, so other files can reach these tables only through such a declaration. The counts are
// literals and do not follow the array size: whoever adds or removes a row must change them here
// as well.
const wzUnitTable Arpeggiator = {"Arpeggiator", kArpeggiatorRows, 8, 8, 8};
const wzUnitTable MidiChord = {"MidiChord", kMidiChordRows, 24, 24, 24};
const wzUnitTable MidiTransformer = {"MidiTransformer", kMidiTransformerRows, 13, 13, 13};
const wzUnitTable ControllerToNote = {"ControllerToNote", kControllerToNoteRows, 10, 10, 10};
const wzUnitTable LegatoIntervalControl = {"LegatoIntervalControl", kLegatoIntervalControlRows, 5, 5, 5};
const wzUnitTable AlternationControl = {"AlternationControl", kAlternationControlRows, 10, 10, 10};
// Row indexes run from 0 to 46, hence 47.
const wzUnitTable FilterGroup = {"FilterGroup", kFilterGroupRows, 47, 47, 47};
// The counts differ only in this table. The middle one, 5, equals the number of leading rows with
// a display name and a type, while the outer ones cover all 9 rows. Rows without a type therefore
// have to stay behind the typed ones, and a new typed row belongs before ScaleA.
const wzUnitTable TuningScales = {"TuningScales", kTuningScalesRows, 9, 5, 9};
const wzUnitTable SustainResonance = {"SustainResonance", kSustainResonanceRows, 5, 5, 5};
// The count of 10 includes the Dummy row, since it occupies an index like the others.
const wzUnitTable SympatheticResonance = {"SympatheticResonance", kSympatheticResonanceRows, 10, 10, 10};

} // namespace UnitTables

// clang-format on
