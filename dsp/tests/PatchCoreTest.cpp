/*
 * Checks the patch engine's building blocks one at a time: the unit registry, part records and
 * their value slots, descendant counts, the hand-over of part tables to an audio thread, file
 * access, and assignments. A record is filled by createUnit, given its slots by initValues and
 * then driven through an X7Patch, so results are read both from the record and from its unit. The
 * registry and the file-open hook belong to the whole process: registerUnits has to run before a
 * test unit is created by name, and the hook is taken out again after use.
 */
#include "dsp/tests/PatchFixtures.h"

#include "dsp/patch/X7File.h"
#include "dsp/units/effects/Compressor.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

using namespace PatchTest;

TEST(PatchRegistry, CategoriesAndFlags)
{
    const X7UnitRegistry& registry = X7UnitRegistry::instance();
    std::map<int, int> totals;
    // The built-in types come first, in registration order; test units may follow.
    ASSERT_GE(registry.count(), 112);
    // Counting stops at 112 because registerUnits appends to the same registry and an earlier test
    // may have called it. The expected kinds add up to that number: 11 + 15 + 20 + 2 + 64 = 112.
    for (int i = 0; i < 112; ++i)
        ++totals[registry.at(i)->kind];
    EXPECT_EQ(totals, (std::map<int, int>{{0, 11}, {1, 15}, {2, 20}, {3, 2}, {4, 64}}));
    EXPECT_STREQ(registry.at(0)->name, "X7Part");
    EXPECT_STREQ(registry.at(111)->name, "TuningScales");

    struct Case
    {
        const char* type;
        int category;
        bool takesMidi;
        bool midiPart;
    } cases[] = {{"Sampler", Instrument, true, false},
                 {"AmpSimulator", MidiEffect, true, false},
                 {"Harmonizer", MidiEffect, true, false},
                 {"Compressor", Effect, false, false},
                 {"X7Part", Effect, false, false},
                 {"Arpeggiator", MidiChain, true, true},
                 {"DJSampler", MidiContainer, true, true},
                 {"VocalSynth", MidiContainer, true, true},
                 {"TuningReference", Instrument, true, false},
                 {"Thru", MidiChain, true, true}};
    // In these rows takesMidi is false just for Effect, and midiPart is true just for MidiChain
    // and MidiContainer, so a type registered under a wrong kind can fail on its flags too.
    for (const Case& c : cases) {
        X7PartRecord record;
        createUnit(record, c.type, nullptr, nullptr);
        ASSERT_TRUE(record.unit) << c.type;
        EXPECT_STREQ(record.typeName, c.type);
        EXPECT_EQ(record.category, c.category) << c.type;
        EXPECT_EQ(record.takesMidi, c.takesMidi) << c.type;
        EXPECT_EQ(record.midiPart, c.midiPart) << c.type;
    }
    X7PartRecord plain;
    createUnit(plain, "X7Part", nullptr, nullptr);
    EXPECT_EQ(plain.unit->parameterCount(true), 0);
    for (const char* bare : {"TestArp", "Thru"}) {
        // x7CreateUnit returns a bare unit with no record around it, so the test owns it and gives
        // it back through release() rather than delete.
        std::unique_ptr<wzDSP, Released> unit(x7CreateUnit(bare, nullptr, nullptr));
        ASSERT_TRUE(unit) << bare;
        EXPECT_EQ(unit->parameterCount(false), 0) << bare;
        EXPECT_EQ(unit->parameterCount(true), 0) << bare;
    }
    EXPECT_EQ(x7CreateUnit("vinyl", nullptr, nullptr), nullptr);

    // Unknown names and other spellings leave the record untouched.
    X7PartRecord unknown;
    // 99 is a marker that no category in the table above uses; a createUnit that wrote the
    // category before finding the type would overwrite it.
    unknown.category = 99;
    createUnit(unknown, "sampler", nullptr, nullptr);
    createUnit(unknown, nullptr, nullptr, nullptr);
    EXPECT_EQ(unknown.unit, nullptr);
    EXPECT_EQ(unknown.typeName, nullptr);
    EXPECT_EQ(unknown.category, 99);

    // A unit that needs a patch is refused outside one, and the record stays empty.
    registerUnits();
    X7PartRecord orphan;
    createUnit(orphan, "TestNeedsPatch", nullptr, nullptr);
    EXPECT_EQ(orphan.unit, nullptr);
    EXPECT_EQ(orphan.typeName, nullptr);
    Compressor notAPatch;
    // A parent that exists but is no patch is refused like a null one. create and createUnit
    // report this as a null unit, while x7RequirePatch, called directly below, throws.
    EXPECT_EQ(X7UnitRegistry::instance().create("TestNeedsPatch", &notAPatch, nullptr), nullptr);
    X7Patch patch;
    X7PartRecord adopted;
    createUnit(adopted, "TestNeedsPatch", &patch, nullptr);
    ASSERT_NE(adopted.unit, nullptr);
    EXPECT_EQ(static_cast<NeedsPatch*>(adopted.unit)->patch, &patch);
    EXPECT_THROW(x7RequirePatch(nullptr, "X"), X7NoPatchParent);

    // Two units of one type are independent.
    X7PartRecord one, two;
    createUnit(one, "Compressor", nullptr, nullptr);
    createUnit(two, "Compressor", nullptr, nullptr);
    ASSERT_NE(one.unit, two.unit);
    // The comparison works only while parameter 0 of a Compressor takes 0.9 as it is and has some
    // other default.
    one.unit->setParameterValue(0, 0.9f);
    EXPECT_NE(two.unit->getParameterValue(0), 0.9f);
}

TEST(PatchParts, MuteAndSoloSlots)
{
    registerUnits();
    X7Patch patch;
    X7PartRecord record;
    createUnit(record, "TestRecorder", &patch, nullptr);
    // Makes the value slots that setPartParameter writes to. TestRecorder has three table rows but
    // one value parameter; the other two rows carry data, so numParams is 1.
    record.initValues();
    ASSERT_EQ(record.numParams, 1);
    // The switch point is 0.5 inclusive: 0.4 leaves the part unmuted, 0.5 mutes it.
    patch.setPartParameter(record, X7Patch::MuteCode, 0.4f);
    EXPECT_FALSE(record.muted);
    patch.setPartParameter(record, X7Patch::MuteCode, 0.5f);
    EXPECT_TRUE(record.muted);
    patch.setPartParameter(record, X7Patch::SoloCode, 0.7f);
    EXPECT_TRUE(record.soloed);
    // The solo slot keeps the raw 0.7, not the on/off state derived from it.
    EXPECT_EQ(record.values[record.soloSlot()].value, 0.7f);
    patch.setPartParameter(record, 0, 1.5f);
    EXPECT_EQ(record.values[0].value, 1.5f); // the slot keeps the base value
    // "Amount" ranges from 0 to 1, so the unit holds 1.5 clamped to 1.0.
    EXPECT_EQ(record.unit->getParameterValue(0), 1.0f);
}

TEST(PatchParts, NormalisedDescendants)
{
    registerUnits();
    // A container of five parts; a chain inserted in its middle owns all later parts of it,
    // and a container that claims too much is cut at its own container's end.
    const char* types[] = {"TestContainer", "TestRecorder", "TestChain",   "TestRecorder",
                           "TestContainer", "TestRecorder", "TestRecorder"};
    const int written[] = {5, 0, 0, 0, 9, 0, 0};
    X7PartTable table(7);
    for (int i = 0; i < 7; ++i) {
        auto* r = new X7PartRecord;
        createUnit(*r, types[i], nullptr, nullptr);
        table.elements[i].record = r;
        table.elements[i].descendants = written[i];
    }
    // Part 0 claims 5 and so spans parts 1 to 5. The chain at 2 wrote 0 but takes the rest of that
    // span, parts 3 to 5, which makes 3. The container at 4 wrote 9 and is cut at part 5, which
    // leaves 1. Part 6 lies outside the span and stays on its own.
    normaliseDescendantCounts(table.elements, 7);
    const int expected[] = {5, 0, 3, 0, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(table.elements[i].descendants, expected[i]) << i;
}

TEST(PatchParts, TableHandOverAgainstTheAudioThread)
{
    registerUnits();
    X7Patch patch;
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    // Plays the audio side: it commits a pending table, then reads a parameter from the units in
    // it, stopping at the first empty record. A table freed too early would be read here after its
    // release.
    std::thread audio([&] {
        while (!stop.load()) {
            patch.commitPendingParts();
            if (const X7PartTable* t = patch.currentTable())
                for (int i = 0; i < t->size && t->elements[i].record; ++i)
                    (void)t->elements[i].record->unit->getParameterValue(0);
            // Counted after the walk, so a non-zero count tells the main thread that one whole
            // pass is done.
            commits.fetch_add(1);
        }
    });
    // Publishing starts once the audio side runs, so that the two really overlap.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline keeps the test from hanging if the audio thread is not scheduled; publishing
    // then goes ahead without the proven overlap.
    while (commits.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    for (int round = 0; round < 200; ++round) {
        auto* table = new X7PartTable(2);
        for (int i = 0; i < 2; ++i) {
            auto* r = new X7PartRecord;
            createUnit(*r, "TestPassThrough", nullptr, nullptr);
            table->elements[i].record = r;
        }
        patch.publishPartArray(table);
        // Runs while the audio thread may still be reading an older table, so this call is the one
        // that must tell retired tables from the one in use.
        patch.freeRetiredPartArrays();
    }
    stop = true;
    audio.join();
    // With the audio thread joined, this thread may take over its role. The last table may have
    // been published after the final pass and would otherwise still be pending.
    patch.commitPendingParts();
    EXPECT_GT(commits.load(), 0);
    ASSERT_TRUE(patch.currentTable());
    // A table made for two parts reports size 3, because size includes the terminator slot.
    EXPECT_EQ(patch.currentTable()->size, 3);
}

namespace {

// Records what the engine opens, opening nothing.
class RecordingPathHandler : public X7PathHandler
{
public:
    X7File* openRead(const char* path) override
    {
        opened.push_back(path);
        return nullptr;
    }
    std::vector<std::string> opened;
};

std::vector<std::string> g_hookPaths;
// The hook has no context argument, so the paths go into a global list. The suffix records the
// mode, ":w" for 1 and ":r" for anything else; returning null makes the open fail without touching
// the disk.
X7File* recordingOpen(const char* path, int mode)
{
    g_hookPaths.push_back(std::string(path) + (mode == 1 ? ":w" : ":r"));
    return nullptr;
}

} // namespace

TEST(PatchFiles, ReadWriteAndTheOpenHook)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + "/data.bin").toStdString();
    {
        // The inner block destroys the writer, and so closes the file, before the readers below
        // expect to find its 100 bytes.
        std::unique_ptr<X7File> out(X7File_QT::open(path.c_str(), 1));
        ASSERT_TRUE(out);
        std::vector<char> bytes(100, 'x');
        EXPECT_TRUE(out->write(bytes.data(), 100));
        EXPECT_EQ(out->size(), 0); // writing never changes the stored size
        EXPECT_EQ(out->tell(), 100);
    }
    // Both implementations are held to the same reading rules, on the file the Qt one wrote.
    for (auto open : {&X7File_QT::open, &X7File_stdio::open}) {
        std::unique_ptr<X7File> in(open(path.c_str(), 0));
        ASSERT_TRUE(in);
        EXPECT_EQ(in->size(), 100);
        EXPECT_TRUE(in->seek(90));
        char buffer[100];
        // From position 90 of 100 only 10 bytes are left, so a request for 100 returns 10. At the
        // end a further read returns 0, not an error value.
        EXPECT_EQ(in->read(buffer, 100), 10);
        EXPECT_EQ(in->tell(), 100);
        EXPECT_EQ(in->read(buffer, 100), 0);
        // A file open for reading refuses writes, and says so.
        EXPECT_FALSE(in->write(buffer, 4));
    }
    // Declared after dir, so the file is closed before the temporary directory is removed.
    std::unique_ptr<X7File> fresh(X7File_stdio::open((dir.path() + "/new.bin").toStdString().c_str(), 1));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->size(), 0);
    EXPECT_EQ(X7File_QT::open((dir.path() + "/missing").toStdString().c_str(), 0), nullptr);
    EXPECT_EQ(X7File_stdio::open(nullptr, 0), nullptr);

    // The default handler opens through the process-wide hook and rewrites no path.
    g_hookPaths.clear(); // the test may run more than once in a process
    x7SetFileOpenHook(&recordingOpen);
    std::unique_ptr<X7PathHandler> handler(defaultPathHandler());
    // The "$ImportedAudio" prefix has to reach the hook unexpanded, as the comparison with
    // g_hookPaths shows; the null result is the hook's own.
    EXPECT_EQ(handler->openFile("$ImportedAudio/a.wav"), nullptr);
    // Null here means that the handler offers no replacement path.
    EXPECT_EQ(handler->expandMetadataPath("$SampleMetaData/x"), nullptr);
    EXPECT_EQ(handler->expandRenderPath("$RenderedDrumLoops/x"), nullptr);
    // The hook is process-wide: left in place, it would make later file opens in this process
    // fail.
    x7SetFileOpenHook(nullptr);
    EXPECT_EQ(g_hookPaths, std::vector<std::string>{"$ImportedAudio/a.wav:r"});

    RecordingPathHandler recording;
    // openFile is not overridden, so the recorded path shows that it passes on to the virtual
    // openRead.
    recording.openFile("kit.wav");
    EXPECT_EQ(recording.opened, std::vector<std::string>{"kit.wav"});
}

TEST(PatchAssignments, ModesAndTheModulationChain)
{
    registerUnits();
    X7Patch patch;
    X7PartRecord record;
    createUnit(record, "TestRecorder", &patch, nullptr);
    record.initValues();
    // Builds an assignment aimed at the local record by pointer, so it must not be applied once
    // record has gone out of scope.
    auto assignment = [&](int mode, uint32_t index, float min, float max) {
        auto* a = new X7Assignment;
        a->mode = mode;
        a->target = &record;
        a->targetIndex = index;
        a->min = min;
        a->max = max;
        return a;
    };

    // Toggle: each press flips between max and min; a release changes nothing.
    X7Assignment* toggle = nullptr;
    // The list starts as a null head; addAssignment takes the pointer by reference and makes the
    // new assignment the head.
    patch.addAssignment(toggle, assignment(X7Assignment::Toggle, 0, 0.2f, 0.9f));
    // With the range 0.2 to 0.9, the first press gives 0.9, the release at -1.0 keeps it, and the
    // second press gives 0.2.
    patch.applySource(toggle, 0.8f);
    EXPECT_FLOAT_EQ(record.unit->getParameterValue(0), 0.9f);
    patch.applySource(toggle, -1.0f);
    EXPECT_FLOAT_EQ(record.unit->getParameterValue(0), 0.9f);
    patch.applySource(toggle, 0.8f);
    EXPECT_FLOAT_EQ(record.unit->getParameterValue(0), 0.2f);

    // The other modes, one source value each.
    struct Case
    {
        int mode;
        float x;
        float expected;
    } cases[] = {{X7Assignment::Absolute, 0.5f, 0.55f},
                 {X7Assignment::Switch, 0.4f, 0.1f},
                 {X7Assignment::Switch, 0.6f, 1.0f},
                 {X7Assignment::Current, 0.0f, 1.0f},
                 {X7Assignment::Held, -0.5f, 0.1f},
                 {X7Assignment::Velocity, 0.5f, 0.55f},
                 {11, 0.3f, 0.3f}};
    // Absolute and Velocity scale into the range: 0.1 + 0.5 * 0.9 = 0.55. Switch gives min at 0.4
    // and max at 0.6, Current gives max even for 0, and Held gives min for a negative source. Mode
    // 11 passes 0.3 through unscaled.
    for (const Case& c : cases) {
        X7Assignment* list = nullptr;
        patch.addAssignment(list, assignment(c.mode, 0, 0.1f, 1.0f));
        // 0.77 matches none of the expected results, so a mode that leaves the parameter alone is
        // noticed.
        record.unit->setParameterValue(0, 0.77f);
        patch.applySource(list, c.x);
        EXPECT_FLOAT_EQ(record.unit->getParameterValue(0), c.expected) << c.mode << " " << c.x;
        delete list;
    }
    // 'mute' as a target.
    X7Assignment* mute = nullptr;
    // The target index is a code instead of a row number, which sends the value to the record's
    // mute flag and not to a unit parameter.
    patch.addAssignment(mute, assignment(X7Assignment::Switch, X7Patch::MuteCode, 0.0f, 1.0f));
    patch.applySource(mute, 0.9f);
    EXPECT_TRUE(record.muted);

    // Relative: a chain node at t = 0.75 of 0..1 adds 0.5 to the base value before clamping.
    patch.setPartParameter(record, 0, 0.25f);
    X7Assignment* relative = nullptr;
    patch.addAssignment(relative, assignment(X7Assignment::Relative, 0, 0.0f, 1.0f));
    patch.applySource(relative, 0.75f);
    // The unit gets 0.25 + 0.5 = 0.75, while the slot keeps the base 0.25, so the offset is not
    // added again to its own result.
    EXPECT_FLOAT_EQ(record.unit->getParameterValue(0), 0.75f);
    EXPECT_FLOAT_EQ(record.values[0].value, 0.25f);
    // Detaching comes before the delete: the part must no longer carry the offset, which the next
    // set of 0.25 shows by reaching the unit unchanged.
    patch.detachAssignments(relative);
    delete relative;
    patch.setPartParameter(record, 0, 0.25f);
    EXPECT_FLOAT_EQ(record.unit->getParameterValue(0), 0.25f);

    // A temporary head (offered for learning) is replaced whole by the next assignment.
    X7Assignment* fresh = nullptr;
    patch.addAssignment(fresh, assignment(X7Assignment::Absolute, 0, 0.0f, 1.0f));
    fresh->temporary = true;
    X7Assignment* replacement = assignment(X7Assignment::Absolute, 0, 0.0f, 0.5f);
    patch.addAssignment(fresh, replacement);
    EXPECT_EQ(fresh, replacement);
    patch.applySource(fresh, 1.0f);
    X7Assignment* second = assignment(X7Assignment::Absolute, 0, 0.0f, 0.5f);
    patch.addAssignment(fresh, second);
    // The replacement is not temporary, so this time the head stays and the new assignment is
    // linked behind it.
    EXPECT_EQ(fresh->next, second);
    delete fresh;
    delete toggle;
    delete mute;
}
