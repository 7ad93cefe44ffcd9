// The units as the patch engine makes them: counts, defaults and the rows their lookups give.

#include "dsp/tests/TableDump.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7Part.h"
#include "dsp/units/dj/RiserSynth.h"
#include "dsp/units/dj/Scratcher.h"
#include "dsp/units/effects/DeEsser.h"
#include "dsp/units/effects/TranceGate.h"
#include "dsp/units/effects/VacuumDelay.h"
#include "dsp/units/instruments/DrumModule.h"
#include "dsp/units/instruments/ElectricPianoModel.h"
#include "dsp/units/instruments/Sampler.h"
#include "dsp/units/instruments/SuperAnalog.h"

#include <dsp/framework/wzStreamInfo.h>
#include <dsp/types/UnitParameterTypes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace tabledump;

namespace {

struct Released
{
    // Units go back through release() instead of delete. No null test is needed, since unique_ptr
    // does not call its deleter for a null pointer.
    void operator()(wzDSP* dsp) const { dsp->release(); }
};
using Unit = std::unique_ptr<wzDSP, Released>;

// Gives ownership to the caller. The result may be empty: an unknown name or a unit that needs a
// patch yields null.
Unit make(const char* name, vey::INode* parent = nullptr, wzStreamInfo* info = nullptr)
{
    return Unit(x7CreateUnit(name, parent, info));
}

// The text a unit's row shows for its current value.
std::string shown(wzDSP& unit, const char* parameter)
{
    const int index = unit.findParameter(parameter, 0);
    const wzParameterDescription* row = unit.parameterInfo(index);
    // A missing or typeless row becomes "?", so a wrong name fails the comparison with readable
    // text instead of dereferencing null.
    if (!row || !row->type)
        return "?";
    // The row is looked up afresh on each call, so its type reflects the settings the unit has at
    // that moment.
    return textWithUnit(*row->type, unit.getParameterValue(index));
}

// The value is the normalised position, not the displayed quantity.
void set(wzDSP& unit, const char* parameter, float value)
{
    unit.setParameterValue(unit.findParameter(parameter, 0), value);
}

// A value that selects the entry of a row's value list.
float entry(wzDSP& unit, const char* parameter, const char* name)
{
    // Asks this unit's own row, because the list can depend on its settings. The parameter must
    // exist and have a type. A name missing from the list records a failure and carries on with 0,
    // so a later expectation may fail as well.
    const wzParameterDescription* row = unit.parameterInfo(unit.findParameter(parameter, 0));
    int count = 0;
    const char* const* names = row->type->valueNames(count);
    for (int i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
            return row->type->fromIndex(i);
    ADD_FAILURE() << parameter << " has no entry " << name;
    return 0.0f;
}

} // namespace

// Every registered type makes a unit that reports its counts, holds its defaults and
// describes every one of its parameters by name.
TEST(Units, EveryRegisteredTypeStandsOnItsTable)
{
    // Declared before the units, which hold on to its address as the streamInfo check shows, so it
    // is destroyed after them.
    wzStreamInfo info;
    X7UnitRegistry& registry = X7UnitRegistry::instance();
    // An empty registry would let the loop pass without testing anything.
    ASSERT_GT(registry.count(), 100);
    for (int i = 0; i < registry.count(); ++i) {
        const X7UnitRegistry::Entry* entry = registry.at(i);
        SCOPED_TRACE(entry->name);
        // Declared before the unit it may be parent to, so the unit is released first.
        X7Patch patch;
        Unit unit = make(entry->name, nullptr, &info);
        if (!unit) // a unit that needs a patch is refused without one
            unit = make(entry->name, &patch, &info);
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->streamInfo(), &info);
        EXPECT_EQ(unit->parameterCount(false), entry->table->publicCount);
        EXPECT_EQ(unit->parameterCount(true), entry->table->totalCount);
        for (int p = 0; p < unit->parameterCount(true); ++p) {
            const wzParameterDescription* row = unit->parameterInfo(p);
            ASSERT_NE(row, nullptr) << p;
            EXPECT_EQ(row->index, p);
            ASSERT_NE(row->name, nullptr);
            // Exact comparison: a fresh unit holds the default as the row states it, with no round
            // trip through the displayed value.
            EXPECT_EQ(unit->getParameterValue(p), row->defaultValue) << row->name;
            // Finding each name at its own index also shows that names lead back to one row.
            EXPECT_EQ(unit->findParameter(row->name, p), p);
            EXPECT_NE(unit->attribute(row->name), nullptr) << row->name;
            // Units whose table holds all their rows answer with them, or with copies of them.
            if (entry->table->rowCount == entry->table->totalCount) {
                // When the two counts differ the unit supplies rows of its own, and p need not be
                // a valid index into the table.
                EXPECT_STREQ(row->name, entry->table->rows[p].name);
            }
        }
        // One past the last index answers null instead of reading beyond the rows.
        EXPECT_EQ(unit->parameterInfo(unit->parameterCount(true)), nullptr);
    }
    EXPECT_EQ(registry.at(0)->name, std::string("X7Part"));
    EXPECT_EQ(registry.find("Compressor")->kind, 4);
    EXPECT_EQ(registry.find("DJSampler")->kind, 0);
    EXPECT_EQ(registry.find("Sampler")->kind, 2);
    // The kind number decides what a type receives. Kinds 0 and 3 take MIDI and 4 does not, and
    // taking MIDI does not make a type a MIDI part, as kind 3 shows.
    EXPECT_TRUE(X7UnitRegistry::takesMidi(0) && X7UnitRegistry::isMidiPart(1));
    EXPECT_TRUE(X7UnitRegistry::takesMidi(3) && !X7UnitRegistry::isMidiPart(3));
    EXPECT_FALSE(X7UnitRegistry::takesMidi(4));
}

TEST(Units, TheRegistryRefusesWhatItCannotDescribe)
{
    X7UnitRegistry& registry = X7UnitRegistry::instance();
    // The registry is shared by the whole process, so an entry accepted by mistake would turn up
    // in the other tests that walk it.
    const int before = registry.count();
    // A working creator, so the first three refusals can be due to nothing but the name.
    auto creator = [](vey::INode* parent, wzStreamInfo* info) -> wzDSP* { return new X7Part(parent, info); };
    EXPECT_FALSE(registry.registerUnit("NoSuchUnit", creator, 4)); // no table
    EXPECT_FALSE(registry.registerUnit("Compressor", creator, 4)); // taken
    EXPECT_FALSE(registry.registerUnit(nullptr, creator, 4));
    EXPECT_FALSE(registry.registerUnit("Gate", nullptr, 4));
    EXPECT_EQ(registry.count(), before);
    EXPECT_EQ(x7CreateUnit("NoSuchUnit", nullptr, nullptr), nullptr);
    EXPECT_EQ(x7CreateUnit("compressor", nullptr, nullptr), nullptr); // case-sensitive
    EXPECT_EQ(x7CreateUnit(nullptr, nullptr, nullptr), nullptr);
}

TEST(Units, CountsAndDefaultTexts)
{
    // The public count leaves out rows that parameterCount(true) includes: Compressor reports 9 of
    // its 12.
    struct Count
    {
        const char* unit;
        int publicCount;
        int totalCount;
    } counts[] = {{"Compressor", 9, 12},      {"TranceGate", 13, 45},  {"SuperAnalog", 189, 196},
                  {"Sampler", 189, 196},      {"DJSampler", 299, 299}, {"Scratcher", 5, 390},
                  {"DrumModule", 1301, 1544}, {"X7Part", 0, 0}};
    for (const Count& c : counts) {
        // Made without a parent or stream info, so the counts must not depend on either.
        Unit unit = make(c.unit);
        EXPECT_EQ(unit->parameterCount(false), c.publicCount) << c.unit;
        EXPECT_EQ(unit->parameterCount(true), c.totalCount) << c.unit;
    }
    X7Patch patch;
    // The patch is a unit too, with rows of its own that exist before any part is added.
    EXPECT_EQ(patch.parameterCount(false), 73);
    EXPECT_EQ(patch.parameterCount(true), 129);

    struct Text
    {
        const char* unit;
        const char* parameter;
        const char* text;
    } texts[] = {{"Pumper", "Speed", "1/4"},
                 {"ChannelRouter", "OutL", "Left"},
                 {"ChannelRouter", "OutLFE", "LFE"},
                 {"Dyn3Compressor", "Threshold", "-48.0 dB"},
                 {"RiserSynth", "TuneMode", "MIDI"},
                 {"RiserSynth", "KeyAndScale", "B"},
                 {"DJSampler", "BeatAlign1", "1/4"},
                 {"DJSampler", "Algo16", "Drum/Perc"},
                 {"DJStretcher", "UserMode", "Drum/Perc"},
                 {"DJSampler", "Level1", "-12.0 dB"},
                 {"KillEQ", "Output", "0.0 dB"},
                 {"MultiTapDelay", "From", "Tap 5"},
                 {"DrumModule", "BaseKey", "C2"}};
    for (const Text& t : texts) {
        // A new unit for each line, so each text comes from an untouched default.
        Unit unit = make(t.unit);
        EXPECT_EQ(shown(*unit, t.parameter), t.text) << t.unit << " " << t.parameter;
    }
    EXPECT_EQ(shown(patch, "MaxPoly"), "32");
}

TEST(Units, ScratcherNamesItsPoints)
{
    Scratcher a;
    Scratcher b;
    struct Row
    {
        int index;
        const char* name;
    } rows[] = {{5, "Content"}, {6, "Pos_000"}, {7, "Fade000"},
                {8, "Name000"}, {9, "Pos_001"}, {389, "Name127"}};
    // After the first five rows and "Content" at 5, every note has three rows for position, fade
    // and name. Note 127's name is 6 + 3 * 127 + 2 = 389, the last of 390.
    for (const Row& r : rows) {
        const wzParameterDescription* row = a.parameterInfo(r.index);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, r.name);
        EXPECT_EQ(row->index, r.index);
        EXPECT_EQ(row->type, nullptr);
        EXPECT_EQ(row->kind, wzParameterDescription::TextKind);
    }
    EXPECT_EQ(a.parameterInfo(390), nullptr);
    // Rows stay where they are, whatever any scratcher is asked afterwards.
    const wzParameterDescription* first = a.parameterInfo(9);
    // Both calls ask for another row, on the other object and on the same one. If names were
    // written into a shared buffer, the pointer taken for row 9 would now read differently.
    b.parameterInfo(12);
    a.parameterInfo(12);
    EXPECT_STREQ(first->name, "Pos_001");
    // The lookup by name has to reach the numbered rows as well: 6 + 126 + 1 = 133.
    EXPECT_EQ(a.findParameter("Fade042", 0), 6 + 3 * 42 + 1);
    EXPECT_EQ(a.getParameterValue(389), 0.0f);
}

TEST(Units, ScratcherComesWithThreePatterns)
{
    Scratcher s;
    // Builds the string from the reported size, so a terminator inside the chunk is kept. It reads
    // s by reference and therefore sees chunks set later in the test. Null data becomes an empty
    // string.
    auto chunk = [&](uint32_t id) {
        int size = 0;
        const void* data = s.getChunk(id, size);
        return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
    };
    // Splits at line feeds and leaves any carriage return on the row. The piece after the last
    // line feed is added too, so a text ending in a line feed would give one row more than the
    // counts below allow.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
            out.push_back(text.substr(from, at - from));
        out.push_back(text.substr(from));
        return out;
    };
    struct Pattern
    {
        int note;
        const char* name;
        int positionPoints, faderPoints;
        // Only the beginning of the last row, enough to show that the text was not cut off.
        const char* lastPosition;
        const char* lastFader;
    } patterns[] = {{60, "Scratch 1", 22, 2, "1.9592, 0.0, -0.1683", "1.9592, 1.0, 0.0"},
                    {62, "Scratch 2", 16, 43, "3.1466,", "2.8925,"},
                    {64, "Scratch 1", 19, 52, "1.8163,", "1.8163, 0.9, 0.0"}};
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.note);
        // Parts 0, 1 and 2 are the position curve, the fader curve and the name. Note 60 therefore
        // owns chunks 186, 187 and 188.
        EXPECT_EQ(Scratcher::chunkId(p.note, 0), 6 + 3 * p.note);
        const std::string name = chunk(Scratcher::chunkId(p.note, 2));
        // "Scratch 1" is stored as ten bytes, nine characters and the terminator.
        EXPECT_EQ(name, std::string(p.name, std::strlen(p.name) + 1)); // with its terminator
        const struct
        {
            int part, points;
            const char* last;
        } curves[] = {{0, p.positionPoints, p.lastPosition}, {1, p.faderPoints, p.lastFader}};
        for (const auto& c : curves) {
            const std::vector<std::string> rows = lines(chunk(Scratcher::chunkId(p.note, c.part)));
            // The first row states the number of points, so 22 points make 23 rows. The assertion
            // also protects the indexing below.
            ASSERT_EQ(int(rows.size()), c.points + 1);
            // The count line ends in a bare line feed, unlike the point rows: a carriage return
            // would stay on the row and "22\r" would not match.
            EXPECT_EQ(rows[0], std::to_string(c.points));
            // rfind with position 0 tests only the start of the row, which makes this a prefix
            // comparison.
            EXPECT_EQ(rows.back().rfind(c.last, 0), 0u) << rows.back();
            // Below zero, so that a first point at time 0 passes the strict comparison.
            double previous = -1.0;
            for (size_t i = 1; i < rows.size(); ++i) {
                double time = 0, value = 0, third = 0;
                // %lf skips the blanks after the commas, and scanning stops before a carriage
                // return, so both kinds of line end are read.
                ASSERT_EQ(std::sscanf(rows[i].c_str(), "%lf,%lf,%lf", &time, &value, &third), 3) << rows[i];
                EXPECT_GT(time, previous) << rows[i];
                previous = time;
                EXPECT_GE(value, 0.0) << rows[i];
                // The fader curve stays between 0 and 1 with a third column of 0. The position
                // curve has no such limit, and its third column may be non-zero, such as -0.1683.
                if (c.part == 1) {
                    EXPECT_LE(value, 1.0) << rows[i];
                    EXPECT_EQ(third, 0.0) << rows[i];
                }
            }
            EXPECT_EQ(rows[1].rfind("0.0,", 0), 0u);
        }
    }
    // Read back in the printed form: rows end in CR LF, the last without a line end.
    EXPECT_EQ(lines(chunk(Scratcher::chunkId(60, 0)))[2], "0.1575, 0.1383, 0.0074\r");
    // Row 0 is the count, so index 3 is the third point.
    EXPECT_EQ(lines(chunk(Scratcher::chunkId(62, 1)))[3], "0.1153, 0.0, 0.0\r");
    // Other notes start empty; a pattern set later replaces the default.
    EXPECT_TRUE(chunk(Scratcher::chunkId(61, 0)).empty());
    // The size of 5 takes in the terminator after "Mine", and the read-back must return it
    // unchanged.
    EXPECT_TRUE(s.setChunk(Scratcher::chunkId(60, 2), "Mine", 5));
    EXPECT_EQ(chunk(Scratcher::chunkId(60, 2)), std::string("Mine", 5));
    // A size without data is refused rather than read.
    EXPECT_FALSE(s.setChunk(Scratcher::chunkId(60, 2), nullptr, 3));
}

TEST(Units, DrumModuleSlotsShowTheirEffect)
{
    DrumModule one;
    DrumModule other;
    // Pads and slots count from zero, while the names use letters and start at one: pad 2 and slot
    // 1 make "C_FX2Alg".
    const int pad = 2;
    const int slot = 1;
    const int typeRow = DrumModule::slotTypeRow(pad, slot);
    EXPECT_STREQ(one.parameterInfo(typeRow)->name, "C_FX2Alg");

    // The two modules get different effects in the same slot, so a row kept in storage common to
    // both would show the wrong labels for one of them.
    one.setParameterValue(typeRow, entry(one, "C_FX2Alg", "Filter"));
    other.setParameterValue(typeRow, entry(other, "C_FX2Alg", "Gate"));
    // Six rows follow the type row whatever the effect. Those an effect does not use have an empty
    // label, not a null one.
    const char* filterLabels[6] = {"Freq", "Reso", "Slope", "Env", "", ""};
    const char* gateLabels[6] = {"Thresh", "Range", "Attack", "Release", "", ""};
    for (int p = 0; p < 6; ++p) {
        const wzParameterDescription* row = one.parameterInfo(typeRow + 1 + p);
        const wzParameterDescription* gate = other.parameterInfo(typeRow + 1 + p);
        EXPECT_STREQ(row->label, filterLabels[p]) << p;
        EXPECT_STREQ(gate->label, gateLabels[p]) << p;
        // Compares addresses, not characters: the label changes with the effect while the name
        // remains the table's own string, so the parameter keeps its identity.
        EXPECT_EQ(row->name, UnitTables::DrumModule.rows[typeRow + 1 + p].name);
    }
    // The third of the six rows, labelled "Slope" while the Filter is selected.
    const wzParameterDescription* slope = one.parameterInfo(typeRow + 3);
    EXPECT_EQ(describe(slope->type), "Float -12 12 \"%+.1f\" \"dB/oct\"");
    EXPECT_EQ(slope->defaultValue, 0.0f);
    EXPECT_EQ(describe(one.parameterInfo(typeRow + 5)->type), "Float 0 1 \" \" -");
    EXPECT_EQ(other.parameterInfo(typeRow + 2)->defaultValue, 1.0f); // Range
    // A reset takes the slot's effect defaults.
    one.resetToDefaults();
    EXPECT_STREQ(one.parameterInfo(typeRow + 1)->label, "");
    // The value comes from the slot's state after the reset. The Filter's own default for this row
    // was 0, so it is no longer what applies.
    EXPECT_EQ(one.getParameterValue(typeRow + 3), 0.5f);
    // Other pads and slots are untouched; the shared table keeps its blank rows.
    EXPECT_STREQ(other.parameterInfo(DrumModule::slotTypeRow(pad, 0) + 1)->label, "");
    // The instance answers "" where the table holds null, which shows that its rows are filled in
    // on a copy.
    EXPECT_EQ(UnitTables::DrumModule.rows[typeRow + 1].label, nullptr);
    EXPECT_EQ(one.parameterInfo(1300)->name, std::string("P2_Dummy4"));
}

TEST(Units, SynthesisersSwitchTypesForThemselvesOnly)
{
    for (const char* name : {"Sampler", "SuperAnalog"}) {
        SCOPED_TRACE(name);
        Unit a = make(name);
        Unit b = make(name);
        // Row 19 of the shared engine table, translated to the index this unit uses for it.
        const int delay = X7Synth::unitIndex(19);
        const int delaySync = X7Synth::unitIndex(18);
        EXPECT_STREQ(a->parameterInfo(delay)->name, "Delay");
        EXPECT_EQ(describe(a->parameterInfo(delay)->type), "X7EnvelopeTime 0 100 \"%.2f\" \"s\"");
        // 0.5 is the lowest position tried that counts as on, and 0.49 further down is off again.
        a->setParameterValue(delaySync, 0.5f);
        const wzParameterDescription* synced = a->parameterInfo(delay);
        EXPECT_EQ(describe(synced->type), "X7EnvelopeTimeSync 0 800 \"%.2f\" \"s\"");
        EXPECT_EQ(describe(b->parameterInfo(delay)->type), "X7EnvelopeTime 0 100 \"%.2f\" \"s\"");
        // synced still points at the row handed out before b was asked, so b's lookup must not
        // have rewritten it.
        EXPECT_EQ(describe(synced->type),
                  "X7EnvelopeTimeSync 0 800 \"%.2f\" \"s\""); // b's lookup left a's row
        a->setParameterValue(delaySync, 0.49f);
        EXPECT_EQ(describe(a->parameterInfo(delay)->type), "X7EnvelopeTime 0 100 \"%.2f\" \"s\"");

        // Envelope times follow their envelope's sync switch.
        set(*a, "AmpSync", 1.0f);
        // Only the envelope whose switch was set changes. The filter envelope goes on showing
        // seconds.
        EXPECT_EQ(describe(a->parameterInfo(a->findParameter("AmpRelease", 0))->type),
                  "X7EnvelopeTimeSync 0 800 \"%.2f\" \"s\"");
        EXPECT_EQ(describe(a->parameterInfo(a->findParameter("FiltRelease", 0))->type),
                  "X7EnvelopeTime 0 100 \"%.2f\" \"s\"");
        // LFO rates show note values while synced.
        set(*a, "Mod4Sync", 1.0f);
        // The rate itself was not touched. The same stored position reads "2T" once synced, and
        // the unsynced neighbour still reads in Hz.
        EXPECT_EQ(shown(*a, "Mod4Rate"), "2T");
        EXPECT_EQ(shown(*a, "Mod3Rate"), "1.00 Hz");
        // A curve whose segment falls shows its direction reversed.
        set(*a, "AmpHoldLevel", 0.2f);
        // The range runs from 100 down to -100 and its format has no plus sign. The attack curve
        // keeps the usual direction, so the reversal is decided per segment.
        EXPECT_EQ(describe(a->parameterInfo(a->findParameter("AmpHoldCurve", 0))->type),
                  "Float 100 -100 \"%.0f\" \"%\"");
        EXPECT_EQ(describe(a->parameterInfo(a->findParameter("AmpAttackCurve", 0))->type),
                  "Float -100 100 \"%+.0f\" \"%\"");
        // Modulation slots: destinations with Detune, amounts by modifier, depths by destination.
        EXPECT_EQ(shown(*a, "ModAmount3"), "0.0 %");
        set(*a, "ModModifier3", entry(*a, "ModModifier3", "Quantize"));
        // Changing the modifier alters what the amount means, not its stored position: what read
        // "0.0 %" now reads "17 steps".
        EXPECT_EQ(shown(*a, "ModAmount3"), "17 steps");
        set(*a, "ModModifier3", entry(*a, "ModModifier3", "Drive"));
        EXPECT_EQ(describe(a->parameterInfo(a->findParameter("ModAmount3", 0))->type),
                  "Squared 1 10 \"%.2f\" \"x\"");
        set(*a, "ModModifier3", entry(*a, "ModModifier3", "Lag"));
        set(*a, "ModAmount3", 1.0f);
        // The top of the Lag range is shown as a word with no unit after it.
        EXPECT_EQ(shown(*a, "ModAmount3"), "inf");
        set(*a, "ModDest3", entry(*a, "ModDest3", "Detune"));
        EXPECT_EQ(shown(*a, "ModDest3"), "Detune");
        EXPECT_EQ(shown(*a, "ModDepth3"), "0.0 %");
        set(*a, "ModDest3", entry(*a, "ModDest3", "Pitch"));
        // Pitch depth is shown in semitones, Detune depth in percent. Unit b never had its
        // destination set, so it stays in percent.
        EXPECT_EQ(shown(*a, "ModDepth3"), "0.00 semi");
        EXPECT_EQ(shown(*b, "ModDepth3"), "0.0 %");

        // The last index is the unit's own fourth row.
        const wzParameterDescription* last = a->parameterInfo(195);
        EXPECT_EQ(last->index, 195);
        // Index 195 lies behind the engine's rows and differs between the two units, although both
        // report the same counts.
        EXPECT_STREQ(last->name,
                     std::strcmp(name, "Sampler") == 0 ? "Content" : "PrivateParameterPlaceholder");
        EXPECT_STREQ(a->parameterInfo(194)->name, "AmpEnvName");
        EXPECT_STREQ(a->parameterInfo(2)->name, "Sub");
    }
    // The shared engine rows are never written.
    EXPECT_EQ(describe(UnitTables::X7SynthEngine.rows[19].type), "X7EnvelopeTime 0 100 \"%.2f\" \"s\"");
}

// Effect and MIDI units whose rows change type with a setting: each instance shows its own
// setting, a row handed out earlier keeps its form, and the shared table never changes.
TEST(Units, LookupsFollowEachInstancesOwnSettings)
{
    // The two lists run in opposite directions, so the same position selects different lengths.
    // They are not exact mirrors: "7/4" is in this one and not in the other.
    const std::string shortest = "List \"16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4|5/4|6/4|7/4|8/4\"";
    const std::string longest = "List \"8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16\"";
    struct Case
    {
        const char* unit;
        // The row that is watched; setting is the row that is changed, and type is how the watched
        // row must describe itself afterwards.
        int row;
        int setting;
        // For a list this is an evenly spaced position: 6.0f / 15.0f is the seventh of sixteen.
        float value;
        std::string type;
    } cases[] = {
        {"Delay", 2, 1, 0.0f, "DelayTime 1 4000 \"%.0f\" \"ms\""},
        {"TapeDelay", 1, 0, 1.0f, shortest},
        {"DynamicDelay", 2, 1, 0.0f, "DelayTime 1 4000 \"%.0f\" \"ms\""},
        {"FilterTapDelay", 1, 0, 0.0f, "Exp 0.05 4 - \"s\""},
        {"FilterTapDelay", 3, 0, 0.0f, "FbkDel 0.05 4 - \"s\""},
        {"FilterTapDelay", 8, 6, 1.0f, "Float -12 12 \"%+.2f\" -"}, // "Pitch"
        {"Flanger", 2, 1, 1.0f, longest},
        {"Phaser", 1, 0, 1.0f, longest},
        {"VintageFilter", 8, 9, 1.0f, longest},
        {"FuzzWah", 16, 15, 1.0f, "Percent"}, // "Env"
        {"Decimator", 9, 8, 1.0f, longest},
        {"TalkBox", 3, 2, 1.0f, longest},
        {"VintageTremolo", 2, 1, 1.0f, longest},
        {"VintagePhaser", 3, 4, 1.0f, "Exp 25 400 \"%.0f\" \"%\""}, // "Rate"
        {"StereoWidth", 2, 0, 1.0f, "Exp 63 16000 - \"Hz\""},       // "Phase"
        {"StereoWidth", 4, 0, 1.0f, "WidthAllpass 63 16000 - \"Hz\""},
        {"StereoSurroundPan", 10, 9, 1.0f, longest},
        {"SurroundPan", 11, 10, 1.0f, longest},
        {"ParametricEQ", 4, 6, 1.0f, "CutBoost 18"}, // "Bell"
        {"ParametricEQ", 18, 19, 1.0f, "Exp 0.4 10 \"%.2f\" -"},
        {"SurroundParametricEQ", 5, 6, 1.0f, "Exp 0.4 10 \"%.2f\" -"},
        {"AnaloguePoly", 13, 12, 0.0f, "Float -70 70 \"%.2f\" \"semi\""},  // "Wide"
        {"AnaloguePoly", 19, 18, 0.0f, "Squared 0.01 20 \"%.2f\" \"Hz\""}, // "Lo"
        {"AnaloguePoly", 60, 61, 0.5f,
         "List \"8/4|6/4|5/4|4/4|7/8|3/4|5/8|2/4|1/4D|1/2T|1/4|1/8D|1/4T|1/8|"
         "1/16D|1/8T|1/16|1/32D|1/16T|1/32\""},                         // "Sync"
        {"RiserSynth", 14, 101, 1.0f, "Note 0 120"},                    // "Sweep Freqs Notes"
        {"FilterGroup", 2, 1, 6.0f / 15.0f, "Int -24 24 \"%+d\" - 12"}, // "Legato Interval"
        {"FilterGroup", 10, 8, 7.0f / 15.0f, "Int 0 10 \"%d\" - 1"},    // "Held Notes"
        {"FilterGroup", 17, 15, 1.0f, "Int 1 32 \"%d\" - 10"},          // "Keyswitch"
        {"AlternationControl", 1, 9, 1.0f,
         "List \"64|32T|64D|32|16T|32D|16|8T|16D|8|4T|8D|4|2T|4D|2|1T|3/4|4/4\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " row " + std::to_string(c.row));
        Unit a = make(c.unit);
        Unit b = make(c.unit);
        const wzParameterDescription& tableRow = UnitTables::find(c.unit)->rows[c.row];
        // Fetched before the change and kept, to test later whether the pointer still shows the
        // old form.
        const wzParameterDescription* before = a->parameterInfo(c.row);
        const std::string shownBefore = describe(before->type);
        // A row that already had the wanted type would pass without its setting having any effect.
        ASSERT_NE(shownBefore, c.type);

        a->setParameterValue(c.setting, c.value);
        const wzParameterDescription* after = a->parameterInfo(c.row);
        EXPECT_EQ(describe(after->type), c.type);
        EXPECT_STREQ(after->name, tableRow.name);
        EXPECT_EQ(after->index, c.row);
        // Only the type follows the setting. Name, index and default remain those of the table.
        EXPECT_EQ(after->defaultValue, tableRow.defaultValue);
        // b was made the same way but its setting was left alone, so it must still show the
        // original form.
        EXPECT_EQ(describe(b->parameterInfo(c.row)->type), shownBefore);
        // Reads through the old pointer again: a unit may not reuse a row it has handed out for
        // the new type.
        EXPECT_EQ(describe(before->type), shownBefore);
        EXPECT_EQ(UnitTables::find(c.unit)->rows[c.row].type, tableRow.type);
    }

    // The multi-tap delays scale their taps by their own master delay.
    Unit synced = make("MultiTapDelay");
    Unit free = make("MultiTapDelay");
    set(*free, "Sync", 0.0f);
    // Sync is on by default, so the untouched unit counts in sixteenths. A tap is a quarter of the
    // master delay in both modes: 2 of 8 sixteenths here, 250 ms of 1 s below.
    EXPECT_EQ(shown(*synced, "Delay"), "8.00 /16th");
    EXPECT_EQ(shown(*synced, "Tap1Delay"), "2.00 /16th");
    // Two blanks, because this type's seconds and milliseconds bring a leading space of their own
    // and textWithUnit adds another.
    EXPECT_EQ(shown(*free, "Delay"), "1.00  s");
    EXPECT_EQ(shown(*free, "Tap1Delay"), "250  ms");
    // Asked again after the free unit's lookups, which scaled the same tap row differently.
    EXPECT_EQ(shown(*synced, "Tap1Delay"), "2.00 /16th");

    TranceGate named;
    TranceGate numbered;
    // The choice between names and numbers belongs to the object, so the second gate goes on
    // counting from 1.
    named.setFactoryPatternNames(true);
    EXPECT_EQ(shown(named, "Pattern"), "Straight");
    EXPECT_EQ(shown(numbered, "Pattern"), "1");
}

// Types the units' own code converts with, beside their rows.
TEST(Units, TypesOfTheUnitsOwnCode)
{
    // These types are reached through the class, so no unit has to be made.
    EXPECT_NEAR(DeEsser::AttackTime.fromNormalized(0.25f), 0.0001f, 1e-8f);
    EXPECT_NEAR(DeEsser::ReleaseTime.fromNormalized(0.5f), 0.0316f, 1e-4f);
    EXPECT_EQ(VacuumDelay::Divisions.nameCount(), 20);
    // Position 1 selects the last of the 20 entries.
    EXPECT_EQ(textWithUnit(VacuumDelay::Divisions, 1.0f), "8/4");
    EXPECT_EQ(textWithUnit(RiserSynth::NoiseTune, 0.667f), "0.01 Semi");
    EXPECT_EQ(textWithUnit(RiserSynth::SweepFrequency, 1.0f), "10.0 kHz");
    EXPECT_EQ(textWithUnit(RiserSynth::FilterFrequency, 0.0f), "15.0 Hz");
    EXPECT_EQ(textWithUnit(RiserSynth::LfoRate, 1.0f), "30.0 Hz");
}

TEST(Units, PatchShowsItsLfosAndKnobsAsSet)
{
    X7Patch patch;
    EXPECT_EQ(shown(patch, "Mod1Rate"), "1.00 Hz");
    X7Patch other;
    // Kept to check below that the other patch gets the same row address after this one is synced.
    const wzParameterDescription* free = other.parameterInfo(other.findParameter("Mod1Rate", 0));
    set(patch, "Mod1Sync", 1.0f);
    EXPECT_EQ(shown(patch, "Mod1Rate"), "2T");
    EXPECT_EQ(shown(other, "Mod1Rate"), "1.00 Hz");
    EXPECT_EQ(free, other.parameterInfo(other.findParameter("Mod1Rate", 0)));
    EXPECT_EQ(shown(patch, "Mod2Rate"), "1.00 Hz");
    EXPECT_EQ(shown(patch, "Mod1Depth"), "0.00 semi"); // the default destination is Pitch
    EXPECT_EQ(shown(patch, "Mod2Depth"), "0 %");       // and Cutoff for the second LFO

    EXPECT_EQ(shown(patch, "Edit1"), "50 %");
    set(patch, "Edit1Display", entry(patch, "Edit1Display", "Bipolar"));
    // The bipolar display puts zero at the centre, so the unchanged position of one half reads 0
    // instead of 50 percent.
    EXPECT_EQ(shown(patch, "Edit1"), "0 %");
    Unit gate = make("Gate");
    set(patch, "Edit2Display", entry(patch, "Edit2Display", "Value"));
    // Knobs count from zero, so 1 is the knob shown as Edit2. It now displays the Gate's Lowpass
    // value and not its own position.
    patch.setSmartKnobTarget(1, gate.get(), gate->findParameter("Lowpass", 0));
    EXPECT_EQ(shown(patch, "Edit2"), "20.0 kHz");
    // Locals are destroyed in reverse order, the gate before the patch. Clearing the target first
    // leaves the patch with no pointer to a released unit.
    patch.setSmartKnobTarget(1, nullptr, 0);
    EXPECT_EQ(shown(patch, "Edit2"), "50 %");
}

TEST(Units, InstanceMasterSettings)
{
    X7Instance instance;
    EXPECT_EQ(instance.parameterCount(true), 0); // the master rows are not its table
    const int knobs[6] = {91, 93, 74, 71, 73, 72};
    for (int k = 0; k < 6; ++k) {
        // masterSetting answers in real units, masterParameterValue in normalised form. Rows 5 to
        // 10 hold the controller numbers of the six knobs.
        EXPECT_EQ(instance.masterSetting(5 + k), static_cast<float>(knobs[k])) << k;
        EXPECT_STREQ(instance.masterParameterInfo(5 + k)->label,
                     ("Smart Knob " + std::to_string(k + 1) + " CC").c_str());
    }
    EXPECT_EQ(instance.masterSetting(3), 1024.0f);
    EXPECT_EQ(instance.masterSetting(11), 24.0f);
    EXPECT_EQ(instance.masterSetting(12), 84.0f);
    EXPECT_NEAR(instance.masterParameterValue(0), 0.5f, 1e-6f);
    // Row 6 is the second knob: its controller 93 over a range of 119 is 0.7815.
    EXPECT_NEAR(instance.masterParameterValue(6), 0.7815126f, 1e-6f);
    EXPECT_EQ(instance.masterParameterInfo(22)->name, std::string("ViewGroupName8"));
    EXPECT_EQ(instance.masterParameterInfo(23), nullptr);

    instance.setMasterParameterValue(2, 0.75f);
    EXPECT_EQ(instance.masterSetting(2), 12.0f);
    EXPECT_EQ(instance.masterParameterValue(2), 0.75f);
    // Indices outside the table are dropped on writing and read back as 0.
    instance.setMasterParameterValue(99, 1.0f); // ignored
    instance.setMasterParameterValue(-1, 1.0f);
    EXPECT_EQ(instance.masterParameterValue(99), 0.0f);

    // The naming is static and therefore shared by every note type in the process. It is saved
    // here and put back below so that tests showing note names do not depend on the order they run
    // in.
    const int naming = wzParameterTypeNote::noteNaming();
    instance.setMasterParameterValue(X7Instance::OctaveDisplayRow, 1.0f);
    EXPECT_EQ(wzParameterTypeNote::noteNaming(), 4);
    instance.setMasterParameterValue(X7Instance::OctaveDisplayRow, 0.0f);
    EXPECT_EQ(wzParameterTypeNote::noteNaming(), 0);
    wzParameterTypeNote::setNoteNaming(naming);

    // The caller owns the new patch. It is declared after the instance, its parent, and so is
    // released before it.
    std::unique_ptr<X7Patch, Released> patch(instance.createPatch());
    EXPECT_EQ(patch->parent(), &instance);
    EXPECT_EQ(patch->parameterCount(true), 129);
    instance.setChildParameterValue(patch.get(), 2, 0.25f);
    EXPECT_EQ(patch->getParameterValue(2), 0.25f);
    // Neither a negative index nor a null child changes anything, as the last check shows. The
    // cast in the next call gives the null pointer its type.
    instance.setChildParameterValue(patch.get(), -1, 0.9f);
    instance.setChildParameterValue(static_cast<wzDSP*>(nullptr), 2, 0.9f);
    EXPECT_EQ(patch->getParameterValue(2), 0.25f);
}

TEST(Units, ElectricPianoCarriesItsTremolo)
{
    ElectricPianoModel piano;
    EXPECT_EQ(piano.parameterCount(true), 33);
    // The tremolo is a complete unit inside the piano, with its own six rows and values, and is
    // not part of the piano's 33.
    EXPECT_EQ(piano.tremolo().parameterCount(true), 6);
    EXPECT_EQ(piano.tremolo().getParameterValue(0), 0.75f);
    EXPECT_EQ(piano.findParameter("Polyphony", 0), 32);
    EXPECT_EQ(shown(piano, "Polyphony"), "13 Voices");
    // The piano's tremolo rate shows what its tremolo's rate shows, under the piano's own name.
    EXPECT_EQ(shown(piano, "TremoloRate"), "5.45 Hz");
    // Set on the inner unit directly, so the piano has to consult it at lookup and cannot rely on
    // a copy made earlier.
    piano.tremolo().setParameterValue(VintageTremolo::SyncRow, 1.0f);
    const wzParameterDescription* rate = piano.parameterInfo(ElectricPianoModel::TremoloRateRow);
    // Type and text come from the tremolo, while name and index stay the piano's, so a caller can
    // still address the row on the piano.
    EXPECT_EQ(describe(rate->type), describe(piano.tremolo().parameterInfo(VintageTremolo::RateRow)->type));
    EXPECT_STREQ(rate->name, "TremoloRate");
    EXPECT_EQ(rate->index, ElectricPianoModel::TremoloRateRow);
    EXPECT_EQ(shown(piano, "TremoloRate"), "8");
}
