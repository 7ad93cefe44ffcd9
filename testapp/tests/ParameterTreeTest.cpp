#include "tests/support/AssertionRecorder.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "tests/support/StandInDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AssertionRecorder;
using qm25ta::StandInDevice;

// The first id given to Attach. Modules use ids from 1000 to 1095 while the cache counts from 0 to
// 95, so mixing up the two shows at once.
constexpr int32_t F = 1000;

// One call-back entry as the engine saw it. An id of -1 with an empty value marks a report entry
// that couldn't be read.
struct Change
{
    int32_t id;
    Variant key;
    Variant value;
    std::thread::id thread;
};

// The callback is a plain function that can't carry a pointer of its own, so it finds the running
// fixture's list here. It has to be set as long as a root may report.
std::vector<Change>* gChanges = nullptr;

void RecordChanges(LRootModuleEngine*, const IArray<ParamValue>& values)
{
    for (int32_t i = 0; i < values.GetCount(); ++i) {
        const ParamValue& v = *values.GetAt(i);
        gChanges->push_back({v.ParamID, v.Key, v.Value, std::this_thread::get_id()});
    }
}

Variant Int32(int32_t v)
{
    Variant r;
    r.SetInt32(v);
    return r;
}

// The default of a monitor: a list holding one empty string, which is not the same as an empty
// Variant.
Variant OneEmptyLine()
{
    Variant line, lines;
    line.SetString("");
    lines.SetList(&line, 1);
    return lines;
}

class ParameterTree : public ::testing::Test
{
protected:
    // The list is hooked up before Attach, so anything reported while attaching would be seen; one
    // test relies on this to show that nothing is.
    void SetUp() override
    {
        gChanges = &changes;
        root = LRootModule::Create(false);
        cache = new LParamCache(96);
        dci = new LDeviceCommunicationInterface;
        EXPECT_EQ(root->Attach(&RecordChanges, nullptr, cache, dci, F), 0);
    }
    void TearDown() override
    {
        // The root goes first, because a report after the next line would write through a null
        // pointer.
        root = nullptr;
        gChanges = nullptr;
        // The path belongs to the class and not to an instance, so it would carry over into the
        // next test.
        LDeviceCommunicationInterface::SetClientLibraryPath(nullptr);
    }

    // Returns the message of a logic error, or "no error" when the call comes back normally; other
    // exceptions pass through and fail the test.
    std::string LogicError(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const std::logic_error& e) {
            return e.what();
        }
        return "no error";
    }

    std::vector<Change> changes;
    RCPtr<LRootModule> root;
    RCPtr<LParamCache> cache;
    RCPtr<LDeviceCommunicationInterface> dci;
};

// Every id of the space: its owner's class, first id and index.
TEST_F(ParameterTree, EveryIdHasOneOwner)
{
    // A run of neighbouring ids with the same kind of owner. With ownerFirst -1 every id has a
    // module to itself; otherwise one module owns the run and ownerFirst is its first id.
    struct Row
    {
        int32_t first, count;
        const std::type_info* type;
        int32_t ownerFirst; // -1: the id itself
        bool indexIsElement;
    };
    const std::type_info& mctm = typeid(LMidiCommunicatingTestModule);
    const std::type_info& mm = typeid(LMidiMonitor);
    const std::type_info& mvt = typeid(LManualVerificationTest);
    const std::vector<Row> rows = {
        {0, 40, &mctm, -1, true},
        {40, 1, &mm, -1, false},
        {41, 2, &mctm, -1, true},
        {43, 1, &mm, -1, false},
        {44, 2, &mctm, -1, true},
        {46, 1, &mm, -1, false},
        {47, 1, &typeid(LLEDTest), 47, false},
        {48, 3, &mvt, -1, false},
        {51, 1, &typeid(LMatchFingerTest), 51, false},
        {52, 2, &mctm, -1, true},
        {54, 1, &mm, -1, false},
        {55, 1, &mvt, -1, false},
        {56, 9, &typeid(LIOTests), 56, false},
        {65, 5, &typeid(LRemoteControlTest), 65, false},
        {70, 1, &mm, -1, false},
        {71, 11, &typeid(LMediaTests), 71, false},
        {82, 2, &mvt, -1, false},
        {84, 5, &typeid(LMemoryTest), 84, false},
        {89, 1, &mvt, -1, false},
        {90, 1, &typeid(LSuperCapTest), 90, false},
        {91, 1, &mvt, -1, false},
        {92, 1, &typeid(LMACTest), 92, false},
        {93, 3, &typeid(LSerialTest), 93, false},
    };
    int32_t covered = 0;
    for (const Row& row : rows) {
        // Each row has to start where the one before ended, so together with the total of 96 the
        // table has neither gaps nor overlaps.
        ASSERT_EQ(row.first, covered);
        for (int32_t k = 0; k < row.count; ++k) {
            const int32_t rel = row.first + k;
            RCPtr<LParameterizedModule> m = root->FindModule(F + rel);
            ASSERT_TRUE(m) << rel;
            EXPECT_EQ(typeid(*m), *row.type) << rel;
            // Id 60 lies in the run that starts at 56, so its module reports 1056. Id 42 belongs
            // to a row with a module per id and reports 1042, with index 1 within its row.
            EXPECT_EQ(m->GetFirstParamID(), F + (row.ownerFirst < 0 ? rel : row.ownerFirst)) << rel;
            EXPECT_EQ(m->GetIndex(), row.indexIsElement ? k : 0) << rel;
        }
        covered += row.count;
    }
    EXPECT_EQ(covered, 96);

    // The places the reused modules take.
    RCPtr<LParameterizedModule> second = root->FindModule(F + 83);
    ASSERT_TRUE(second->GetParent());
    EXPECT_EQ(typeid(*second->GetParent()), typeid(LAudioOutTestConfiguration));
    EXPECT_EQ(second->GetParent()->GetIndex(), 1);
    EXPECT_EQ(root->FindModule(F + 82)->GetParent()->GetIndex(), 0);
    EXPECT_EQ(typeid(*root->FindModule(F + 43)->GetParent()), typeid(LEncodersTest));
    EXPECT_EQ(typeid(*root->FindModule(F + 50)->GetParent()), typeid(LFollowFingerTest));
}

TEST_F(ParameterTree, LookupsOutsideASpanFindNothing)
{
    struct Case
    {
        const char* what;
        std::function<RCPtr<LParameterizedModule>()> find;
        int line;
    };
    // The lookups below capture this by reference, so it has to stay alive until the loop has run
    // them.
    RCPtr<IUITests> ui = root->GetDevice()->GetUITests();
    const std::vector<Case> cases = {
        {"root, past the end", [&] { return root->FindModule(F + 96); }, 3805},
        {"root, below", [&] { return root->FindModule(F - 1); }, 3805},
        {"device, below", [&] { return root->GetDevice()->FindModule(F - 1); }, 3653},
        {"switches, past the monitor", [&] { return ui->GetSwitchesTest()->FindModule(F + 41); }, 564},
        {"encoders", [&] { return ui->GetEncodersTest()->FindModule(F + 44); }, 1092},
        {"system tests", [&] { return root->GetDevice()->GetSystemTests()->FindModule(F + 96); }, 3420},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, so that an assertion from an earlier lookup can't
        // satisfy a later check.
        AssertionRecorder assertions;
        EXPECT_FALSE(c.find()) << c.what;
        EXPECT_TRUE(assertions.Has("Engine/Inc/RootModuleInterface", c.line)) << c.what;
    }
    // A module without children does not test the id.
    RCPtr<LParameterizedModule> leaf = root->FindModule(F + 56);
    // It returns itself even for 999, an id below the whole space. Range checks are therefore up
    // to the modules above it.
    EXPECT_EQ(leaf->FindModule(F - 1), leaf);
}

TEST_F(ParameterTree, OffsetsAreCheckedBottomUp)
{
    const std::string prefix =
        "Logic Error : Invalid FirstParamID :  : ../DeviceControl/GeneratedCode/Engine/Src/";
    RCPtr<IDeviceTests> deviceTests = root->GetDevice()->GetDeviceTests();
    RCPtr<IAudioOutTest> audio = deviceTests->GetAudioOutTest();
    // The first module to check its place is the verification deepest down.
    EXPECT_EQ(LogicError([&] { audio->Init(deviceTests.Get(), F + 81, 0); }),
              prefix + "ManualVerificationTest : Line 86");
    RCPtr<IAudioOutTestConfiguration> configuration = audio->GetAudioOutTestConfiguration(0);
    // 1084 is one past the second configuration's place.
    EXPECT_EQ(LogicError([&] { configuration->Init(audio.Get(), F + 84, 0); }),
              prefix + "ManualVerificationTest : Line 86");
    RCPtr<ISwitchesTest> switches = root->GetDevice()->GetUITests()->GetSwitchesTest();
    RCPtr<IMidiCommunicatingTestModule> button = switches->GetMidiCommunicatingTestModule(0);
    // 1040 is the monitor's place and is refused. 1039 is accepted for index 0 too, so the check
    // is whether a module of this type may stand there, not whether the index fits.
    EXPECT_EQ(LogicError([&] { button->Init(switches.Get(), F + 40, 0); }),
              prefix + "MidiCommunicatingTestModule : Line 162");
    EXPECT_EQ(LogicError([&] { button->Init(switches.Get(), F + 39, 0); }), "no error");
    RCPtr<IUITests> ui = root->GetDevice()->GetUITests();
    // The encoders start at 1041. One place lower, a button falls on 1040 and is the first to
    // object.
    EXPECT_EQ(LogicError([&] { ui->GetEncodersTest()->Init(ui.Get(), F + 40, 0); }),
              prefix + "MidiCommunicatingTestModule : Line 162");
    // 48 is a place of a verification (the LED test's), not of the display test.
    EXPECT_EQ(LogicError([&] { ui->GetDisplayTest()->Init(ui.Get(), F + 48, 0); }),
              prefix + "DisplayTest : Line 72");
}

TEST_F(ParameterTree, AttachFillsTheCacheWithTheDefaults)
{
    for (int32_t i = 0; i < 96; ++i) {
        Variant v;
        ASSERT_EQ(cache->GetValue(ParamDescriptor(i), v), 0);
        // The five monitors are the only entries with a default that isn't empty.
        const bool monitor = i == 40 || i == 43 || i == 46 || i == 54 || i == 70;
        EXPECT_EQ(v, monitor ? OneEmptyLine() : Variant()) << i;
    }
    // Filling the cache is not a change as far as the engine is concerned.
    EXPECT_TRUE(changes.empty());
}

TEST_F(ParameterTree, ModulesValidateWhatTheyAreGiven)
{
    RCPtr<IDevice> device = root->GetDevice();
    const std::string containerError =
        "Logic Error :  : ../DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface : Line 102";
    // The device holds other modules and has no value of its own, so writing even the first id of
    // its span through it is an error.
    EXPECT_EQ(LogicError([&] { device->SetValue(ParamDescriptor(F), Int32(1), false); }), containerError);
    {
        AssertionRecorder assertions;
        // A module-level system id climbs to the root, which has no room for it.
        EXPECT_EQ(device->SetValue(ParamDescriptor(-200), Int32(1), false), -1);
        EXPECT_TRUE(assertions.Has("Engine/Inc/RootModule", 129));
    }
    RCPtr<LParameterizedModule> io = root->FindModule(F + 56);
    {
        AssertionRecorder assertions;
        // The module owns 1056 to 1064, which makes 1065 the first id that isn't its own.
        EXPECT_EQ(io->SetValue(ParamDescriptor(F + 65), Int32(1), false), -1);
        EXPECT_TRUE(assertions.Has("Engine/Src/IOTests", 148));
        EXPECT_EQ(io->SetValue(ParamDescriptor(-5), Int32(1), false), -1);
        EXPECT_TRUE(assertions.Has("Engine/Src/IOTests", 186));
        // The device write fails here (no library), is reported, and the
        // cache is left alone either way.
        EXPECT_EQ(io->SetValue(ParamDescriptor(-200), Int32(1), false), 1);
        EXPECT_TRUE(assertions.Has("Engine/Src/IOTests", 174));
        const size_t before = assertions.Count();
        // With the last argument true the result is the same 1, but no assertion is added; the
        // count taken before shows that.
        EXPECT_EQ(io->SetValue(ParamDescriptor(-200), Int32(1), true), 1);
        EXPECT_EQ(assertions.Count(), before);
    }
    // None of the refused writes above reached the engine.
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(LogicError([&] { io->GetValue(ParamDescriptor(-200)); }),
              "Logic Error :  : ../DeviceControl/GeneratedCode/Engine/Src/IOTests : Line 131");
    RCPtr<LParameterizedModule> serial = root->FindModule(F + 93);
    // The module owns 1093 to 1095, so 1096 is just above it and 1092, used below, just below it.
    EXPECT_EQ(LogicError([&] { serial->GetValue(ParamDescriptor(F + 96)); }),
              "Logic Error :  : ../DeviceControl/GeneratedCode/Engine/Src/SerialTest : Line 101");
    EXPECT_EQ(LogicError([&] { serial->GetDefaultValue(F + 92); }),
              "Logic Error :  : ../DeviceControl/GeneratedCode/Engine/Src/SerialTest : Line 239");

    // An own id goes up to the cache.
    EXPECT_EQ(io->SetValue(ParamDescriptor(F + 60), Int32(4), false), 0);
    // The entries checked so far were all refused, so this write is the only one in the list.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, F + 60);
    EXPECT_EQ(io->GetValue(ParamDescriptor(F + 60)), Int32(4));
}

TEST_F(ParameterTree, RootWritesFilterUnchangedValues)
{
    Variant v;
    EXPECT_EQ(root->SetParamValueCached(ParamDescriptor(F + 5), Int32(5)), 0);
    // An equal value still returns 0 here, unlike the 1 from the cache itself. Only the missing
    // entry in changes shows that it was filtered out.
    EXPECT_EQ(root->SetParamValueCached(ParamDescriptor(F + 5), Int32(5)), 0);
    Variant narrow;
    narrow.SetInt16(5);
    // Still the number 5, but in another type, which counts as a change and makes the second
    // entry.
    EXPECT_EQ(root->SetParamValueCached(ParamDescriptor(F + 5), narrow), 0);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].value.GetType(), Variant::kInt16);

    // Nothing over something is not stored, and says so.
    testing::internal::CaptureStderr();
    EXPECT_EQ(root->SetParamValueCached(ParamDescriptor(F + 5), Variant()), 0);
    // This entry is empty already, so there is nothing to lose and no message; only 1005, which
    // holds a value, is named.
    EXPECT_EQ(root->SetParamValueCached(ParamDescriptor(F + 6), Variant()), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SetParamValueCached received value T_NONE for ParamID = 1005"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("ParamID = 1006"), std::string::npos) << err;
    EXPECT_EQ(changes.size(), 2u);
    // The entry still has the int16 from before, since the empty value was dropped.
    EXPECT_EQ(root->GetParamValueCached(ParamDescriptor(F + 5)), narrow);

    AssertionRecorder assertions;
    EXPECT_EQ(root->SetParamValueCached(ParamDescriptor(F + 96), Int32(1)), -1);
    EXPECT_TRUE(assertions.Has("Engine/Inc/RootModule", 129));
}

TEST_F(ParameterTree, OfflineRootWorksOnTheCacheAlone)
{
    root->offline = true;
    // No client library is loaded in this test, so the result of 0 shows that an offline write
    // doesn't need the device.
    EXPECT_EQ(root->SetParamValue(ParamDescriptor(F + 3), Int32(3)), 0);
    Variant v;
    EXPECT_EQ(root->GetParamValue(ParamDescriptor(F + 3), v), 0);
    EXPECT_EQ(v, Int32(3));
    // Outside the space a read is refused, also offline.
    AssertionRecorder assertions;
    v = Int32(9);
    // The lookup of 1096 asserts first, and the read then fails with assertions of its own, which
    // is why three are expected.
    EXPECT_EQ(root->GetParamValue(ParamDescriptor(F + 96), v), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("Engine/Src/RootModule", 160));
    EXPECT_TRUE(assertions.Has("Engine/Inc/RootModuleInterface", 3805));
    EXPECT_TRUE(assertions.Has("Engine/Inc/RootModuleInterface", 3912));
    // A negative id isn't accepted just for being one: -7 is refused, while -4 below is handled
    // locally.
    EXPECT_EQ(root->SetParamValue(ParamDescriptor(-7), Int32(1)), -1);
    // A local report still reaches the engine at once, on this thread.
    changes.clear();
    // The 7 goes in as an int32 and comes out as a pair, an int64 of 7 and true, so the report
    // isn't simply the value passed in.
    EXPECT_EQ(root->SetParamValue(ParamDescriptor(-4), Int32(7)), 0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, -4);
    EXPECT_EQ(changes[0].thread, std::this_thread::get_id());
    Variant pair[2];
    pair[0].SetInt64(7);
    pair[1].SetBool(true);
    Variant expected;
    expected.SetList(pair, 2);
    EXPECT_EQ(changes[0].value, expected);
}

TEST_F(ParameterTree, ReceivedValuesReachTheirModulesAndTheEngine)
{
    // An element is ordered value, id, key; the key is left empty here.
    auto entry = [](const Variant& value, const Variant& id) {
        Variant parts[3] = {value, id, Variant()};
        Variant e;
        e.SetList(parts, 3);
        return e;
    };
    Variant yes;
    yes.SetBool(true);
    Variant text;
    text.SetString("7");
    std::vector<Variant> entries = {
        entry(Int32(1), Int32(F + 2)),        // an owned id
        entry(OneEmptyLine(), Int32(F + 40)), // equal to the cache: no change
        entry(yes, Int32(-2)),                // the device is ready
        entry(Int32(5), text),                // an id given as text
        Int32(3),                             // not a list
        entry(Int32(6), Int32(F + 200)),      // outside the space
    };
    ParamValues report;
    report.SetList(entries.data(), static_cast<uint32_t>(entries.size()));
    AssertionRecorder assertions;
    root->OnParamValuesReceived(report);
    // Six entries go in and one equals the cache, which leaves five. They arrive in the order of
    // the report, so the positions below can be fixed.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0].id, F + 2);
    EXPECT_EQ(changes[1].id, -2);
    EXPECT_EQ(changes[1].value, yes);
    // The entry with a text id and the one that isn't a list can't be tied to any parameter, so
    // both arrive as -1 with an empty value.
    for (int i : {2, 3}) {
        EXPECT_EQ(changes[static_cast<size_t>(i)].id, -1);
        EXPECT_TRUE(changes[static_cast<size_t>(i)].value.IsEmpty());
    }
    // Here the id could be read, so it is passed on as 1200 even though no module owns it; the
    // assertions below record the failed lookup.
    EXPECT_EQ(changes[4].id, F + 200);
    EXPECT_TRUE(changes[4].key.IsEmpty());
    EXPECT_TRUE(assertions.Has("Engine/Inc/RootModuleInterface", 3805));
    EXPECT_TRUE(assertions.Has("Engine/Src/RootModule", 115));
    Variant v;
    // The cache counts from 0, so id 1002 is entry 2.
    EXPECT_EQ(cache->GetValue(ParamDescriptor(2), v), 0);
    EXPECT_EQ(v, Int32(1));

    // A report that overruns its own size is read up to the bad record.
    const unsigned char broken[] = {200, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0};
    ParamValues bad;
    bad.Set(Variant::kList, broken, sizeof broken);
    changes.clear();
    root->OnParamValuesReceived(bad);
    // Where the next record would start can't be known after a bad size, so the rest is reported
    // as one unreadable entry.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, -1);
}

// Reports come from outside the program: whatever their bytes, no read
// leaves a record, no owned value changes but the one well-formed entry, and
// every entry that cannot be read reaches the engine as id -1.
TEST_F(ParameterTree, MalformedReportsNeverCorruptTheCache)
{
    auto word = [](std::vector<unsigned char>& out, uint32_t w) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(w >> (8 * i)));
    };
    // Sets the bytes as the payload of a list without checking them, which SetList with real
    // Variants would not allow.
    auto raw = [](const std::vector<unsigned char>& bytes) {
        ParamValues report;
        report.Set(Variant::kList, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return report;
    };
    // badEntries is how many times the engine should be told of id -1 with an empty value, not the
    // number of changes in all.
    struct Case
    {
        const char* name;
        ParamValues report;
        size_t badEntries;
    };
    std::vector<Case> cases;
    {
        std::vector<unsigned char> b;
        word(b, 0); // a size word of 0 would never advance
        word(b, 1);
        word(b, Variant::kInt32);
        cases.push_back({"zero size", raw(b), 1});
    }
    {
        std::vector<unsigned char> b;
        word(b, 200); // claims more than there is
        word(b, 1);
        word(b, Variant::kInt32);
        word(b, 1);
        cases.push_back({"overrun", raw(b), 1});
    }
    {
        std::vector<unsigned char> b;
        word(b, 16);
        word(b, 1);
        word(b, 17); // no such type
        word(b, 1);
        cases.push_back({"type 17", raw(b), 1});
    }
    {
        // A well-formed entry whose value is a text record without its NUL.
        std::vector<unsigned char> text;
        // 12 bytes of header and 3 letters make 15, so the record ends right after the c.
        word(text, 15);
        word(text, 1);
        word(text, Variant::kString);
        text.insert(text.end(), {'a', 'b', 'c'});
        Variant value;
        ASSERT_EQ(value.Deserialize(text.data(), static_cast<uint32_t>(text.size())), 0);
        Variant element;
        // The element itself is sound, so the report counts as good and entry 5 is expected to
        // become "abc".
        MakeParamValueElement(value, F + 5, Variant(), element);
        ParamValues report;
        report.SetList(&element, 1);
        cases.push_back({"text without NUL", report, 0});
    }
    {
        // Each of these is a complete int32 record but no value element. The walk can step over
        // it, so unlike the overrun every one is reported separately.
        std::vector<Variant> entries(5000, Int32(1));
        ParamValues report;
        report.SetList(entries.data(), static_cast<uint32_t>(entries.size()));
        cases.push_back({"5000 bad entries", report, 5000});
    }
    {
        Variant notAList;
        notAList.SetString("report");
        ParamValues report;
        // Assigning through the base replaces the list type itself, leaving a container with no
        // elements to walk; this is reported once.
        report.Variant::Assign(notAList);
        cases.push_back({"not a list", report, 1});
    }

    // Taken before any report goes in. The cases share one cache, so a stray write by any of them
    // would show in the comparison at the end.
    std::vector<Variant> before(96);
    for (int32_t i = 0; i < 96; ++i)
        cache->GetValue(ParamDescriptor(i), before[static_cast<size_t>(i)]);
    for (const Case& c : cases) {
        changes.clear();
        root->OnParamValuesReceived(c.report);
        size_t bad = 0;
        // The comparison adds 0 or 1, so other changes, such as the text for id 1005, don't
        // disturb the count.
        for (const Change& change : changes)
            bad += change.id == -1 && change.value.IsEmpty();
        EXPECT_EQ(bad, c.badEntries) << c.name;
    }
    Variant abc;
    abc.SetString("abc");
    for (int32_t i = 0; i < 96; ++i) {
        Variant v;
        cache->GetValue(ParamDescriptor(i), v);
        EXPECT_EQ(v, i == 5 ? abc : before[static_cast<size_t>(i)]) << i;
    }
}

TEST_F(ParameterTree, ConnectAsksForTheRangeAndTheDeviceValue)
{
    StandInDevice device(QM25TA_DVCI_STANDIN);
    ASSERT_TRUE(device.IsOpen());
    device.setReadyAfterRequests(0);
    LDeviceCommunicationInterface::SetClientLibraryPath(QM25TA_DVCI_STANDIN);
    ASSERT_EQ(dci->LoadClientLibrary(), 0);
    // Calls made while loading are dropped, so that the four counted below come from Connect
    // alone.
    device.clearCallLog();
    EXPECT_EQ(root->Connect(Variant()), 0);
    EXPECT_FALSE(root->offline);
    const std::vector<qm25ta::StandInCall> calls = device.Calls();
    ASSERT_EQ(calls.size(), 4u);
    // The disconnect comes first even though nothing was connected yet.
    EXPECT_EQ(calls[0].entry, "DVCI_DisconnectDevice");
    EXPECT_EQ(calls[1].entry, "DVCI_ConnectDevice");
    EXPECT_EQ(calls[2].entry, "DVCI_RequestParamRanges");
    // The range asked for is a first id and a count, 1000 and 96, the whole space of the tree.
    EXPECT_EQ(calls[2].arguments, "empty [[1000,96]]");
    EXPECT_EQ(calls[3].entry, "DVCI_RequestParamValues");
    EXPECT_EQ(calls[3].arguments, "empty [[-8,empty]]");
    // Waits until the answers are in, so that none of them arrives during the second attempt
    // below.
    ASSERT_EQ(device.waitDelivered(10000), 0);

    device.clearCallLog();
    device.forceStatus("DVCI_ConnectDevice", -5);
    // The failed status is handed back unchanged, the root goes offline, and neither of the two
    // requests follows.
    EXPECT_EQ(root->Connect(Variant()), -5);
    EXPECT_TRUE(root->offline);
    EXPECT_EQ(device.Entries(), (std::vector<std::string>{"DVCI_DisconnectDevice", "DVCI_ConnectDevice"}));
    root = nullptr;
    dci = nullptr;
}

} // namespace
