/*
 * Drives a client from its configuration through audio routing, the file layer, the network
 * services and the saved state. The fixture writes configuration texts into a state map, builds a
 * host and a client on it, ends the restore and installs an engine that keeps the pointers it is
 * given. A routing test then selects a fake device, renders a block and compares the kept pointers
 * with the host buffers. The device has to come before a list selection, because the list entries
 * follow its channel count. Tests of command line options start themselves again as a child
 * process, and the checks run there.
 */
#include "app/tests/AppTestSupport.h"

#include "app/client/TesselClient.h"
#include "library/controllers/LibrarianController.h"
#include "network/filetransfer/FileTransferController.h"
#include "library/settings/NetworkEnableSettings.h"
#include "network/file/veyFileFactory.h"
#include "engine/host/veyHost.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsFileFactory.h"
#include "core/refcount/Destruction.h"
#include "engine/root/TesselTimer.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/CommandLine.h"
#include "core/util/SerialThreadPool.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <array>

namespace {

// Only the channel count varies. The rate and buffer size are fixed and the setters refuse every
// change, so routing differences between devices can come from the number of outputs alone.
class FakeOutput : public veyAudioDevice
{
public:
    explicit FakeOutput(unsigned channels) : m_channels(channels) {}
    std::string name() const override { return "fake"; }
    Type type() const override { return AudioOut; }
    unsigned channelCount() const override { return m_channels; }
    unsigned sampleRate() const override { return 44100; }
    unsigned bufferSize() const override { return 512; }
    std::vector<unsigned> supportedSampleRates() const override { return {44100}; }
    std::vector<unsigned> supportedBufferSizes() const override { return {512}; }
    bool setSampleRate(unsigned) override { return false; }
    bool setBufferSize(unsigned) override { return false; }
    bool start() override { return true; }
    void stop() override {}
    bool isDefaultDevice() const override { return false; }
    void setIsDefaultDevice(bool) override {}

private:
    unsigned m_channels;
};

// Keeps the arguments of the last block step.
class RecordingEngine : public TesselEngine
{
public:
    // Nothing is mixed here. The pairs are kept as pointers, so a test can tell which host channel
    // reached which place by comparing addresses after the call.
    void processBlock(const ChannelPair& master, float* const* deckOutputs, const ChannelPair& cue,
                      const ChannelPair& zone, const ChannelPair& input, float* const* deckTableB,
                      float* const* deckTableC, uint32_t frames) override
    {
        ++blocks;
        this->master = master;
        this->cue = cue;
        this->zone = zone;
        this->input = input;
        // A null table and a table of eight nulls leave the same content in decks, so this flag is
        // the only trace of which one arrived. Capture blocks have to pass the null table.
        outputList = deckOutputs != nullptr;
        if (deckOutputs)
            std::copy_n(deckOutputs, 8, decks.begin());
        else
            decks.fill(nullptr);
        // A table counts as empty when it is null or when its eight slots are all null, so a test
        // accepts either form.
        const auto empty = [](float* const* table) {
            return !table || std::all_of(table, table + 8, [](float* p) { return !p; });
        };
        otherTablesEmpty = empty(deckTableB) && empty(deckTableC);
        this->frames = frames;
    }
    // Each announced rate is appended, not overwritten, so a test that compares the whole list
    // also notices an extra call.
    void setAudioInfo(const TesselAudioInfo& info) override { infos.push_back(info.sampleRate); }

    int blocks = 0;
    ChannelPair master{}, cue{}, zone{}, input{};
    std::array<float*, 8> decks{};
    bool outputList = false;
    bool otherTablesEmpty = false;
    uint32_t frames = 0;
    std::vector<uint32_t> infos;
};

// The tests fill this by position: {2, true, false, false} means two decks and a cue channel,
// without zone or recorder. Reordering the fields would silently change what those tests
// configure.
struct Config
{
    int decks = 2;
    bool cue = false;
    bool zone = false;
    bool recorder = false;
};

class Client : public ::testing::Test
{
protected:
    // The client goes first, while the host and the map it was built on still exist. RoutingTable
    // also calls this between its rows, so it has to leave the fixture ready for another build.
    void TearDown() override
    {
        client.reset();
        host.reset();
        map.reset();
    }

    // Every call starts from a new map, so a value that survives a second build must have come
    // from outside the map, such as the state file. Tests that rebuild release the old client
    // first, since the assignment below constructs the new client before it lets go of the old
    // one.
    void build(const Config& config)
    {
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        setText("/Configuration/NumberOfDecks", QByteArray::number(config.decks));
        setText("/Configuration/CueChannel", config.cue ? "true" : "false");
        setText("/Configuration/ZoneOut", config.zone ? "true" : "false");
        setText("/Configuration/Recorder", config.recorder ? "true" : "false");
        host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
        host->deviceManager()->setCombinedDevice(combined);
        // selectDevice later sets the state of this property without checking that it exists, so
        // it has to be created here.
        map->createProperty(QByteArray("/Host/AudioDevices"), StateValue::fromQStringList({"Default Device"}),
                            false);
        client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager());
        client->initialize(nullptr);
        // The start-up ends the restore window once the GUI exists.
        map->endRestore();
        // The engine arrives after initialize, so the client has to get through its initialization
        // without one.
        client->setEngine(engine);
    }
    void setText(const char* path, const QByteArray& text)
    {
        map->createProperty(QByteArray(path), StateValue::makeString(text), true);
    }
    // Puts a device of that many output channels in place and selects it by name.
    void selectDevice(unsigned channels)
    {
        // A new combined device is made for each selection, so the channels of an earlier fake do
        // not add up with the new ones.
        combined = vey::makeRefcounted<veyCombinedDevice>();
        combined->addDevice(vey::makeRefcounted<FakeOutput>(channels));
        host->deviceManager()->setCombinedDevice(combined);
        // The number goes up with every call, so the selected name differs from the last one even
        // when the channel count is the same, and setting it is a real change of state.
        const QString name = QStringLiteral("Device %1").arg(++deviceNumber);
        map->findProperty("/Host/AudioDevices")->setState(StateValue::fromQStringList({name}));
    }
    // The result is used unchecked by the callers, so the path has to name an existing property
    // that holds a string list.
    vey::refptr<StringListTranslator> list(const char* path)
    {
        return translatorCast<StringListTranslator>(map->findProperty(path));
    }
    // The current entries are written back unchanged together with the new index, so only the
    // selection moves. An index of -1 stands for a list without selection.
    void selectList(const char* path, int index)
    {
        vey::refptr<Property> p = map->findProperty(path);
        p->setState(StateValue::fromQStringListWithIndex(index, index, list(path)->entries(), true));
    }
    // Plays one host block. No channels means a null output list, as in a block that only
    // captures, and no inputs means a null input list.
    void render(unsigned channels, int inputs = 0)
    {
        // Each channel gets the address of its own float, which makes the twelve pointers
        // distinct. One float cannot hold the 128 frames announced below, so the buffers serve as
        // addresses to compare, not as audio.
        for (unsigned i = 0; i < 12; ++i)
            outputs[i] = &samples[i];
        // Inputs begin at slot 10, so they show up as channels 10 and 11 in the expectations and
        // at most two fit. Blocks that also have inputs must stay at ten outputs or fewer to keep
        // the two apart.
        client->processAudio(nullptr, inputs, inputs ? outputs.data() + 10 : nullptr, int(channels),
                             channels ? outputs.data() : nullptr, 128);
    }
    // Builds the pair expected for two channel numbers. It reads the pointers that render fills
    // in, so it is meaningful only after a render.
    ChannelPair out(int l, int r) { return {outputs[size_t(l)], outputs[size_t(r)]}; }

    apptest::SysRoot root;
    vey::refptr<TesselStateMap> map;
    // Starts without any device, which is the state a test sees until it calls selectDevice.
    vey::refptr<veyCombinedDevice> combined = vey::makeRefcounted<veyCombinedDevice>();
    vey::refptr<veyHost> host;
    vey::refptr<TesselClient> client;
    // Lives as long as the test and not just one build, so its block count runs on over rebuilds
    // unless a test replaces it.
    vey::refptr<RecordingEngine> engine = vey::makeRefcounted<RecordingEngine>();
    std::array<float, 12> samples{};
    std::array<float*, 12> outputs{};
    int deviceNumber = 0;
};

TEST_F(Client, OutputNamesFollowTheChannelCount)
{
    build({});
    EXPECT_TRUE(client->audioOutputNames().isEmpty()) << "no output device";
    // Names are given to whole pairs: three channels make 3 / 2 = 1 pair and the third channel
    // gets no name. A single channel and a device with no channels have texts of their own, unlike
    // the empty list when there is no device at all.
    const struct
    {
        unsigned channels;
        QStringList names;
    } cases[] = {
        {0, {"No Output channels available"}},
        {1, {"Audio Output 1"}},
        {3, {"Audio Output 1/2"}},
        {8, {"Audio Output 1/2", "Audio Output 3/4", "Audio Output 5/6", "Audio Output 7/8"}},
    };
    for (const auto& c : cases) {
        // The same client goes through all the devices, so the names and the list property have to
        // be rebuilt at each change of device.
        selectDevice(c.channels);
        EXPECT_EQ(client->audioOutputNames(), c.names) << c.channels;
        EXPECT_EQ(list("/Client/MasterOutput")->entries(), c.names) << c.channels;
    }
}

TEST_F(Client, RoutesTheHostBuffersToTheEngine)
{
    build({2, true, false, false});
    selectDevice(1);
    render(1);
    EXPECT_EQ(engine->master, out(0, 0)) << "one channel plays on both sides";
    EXPECT_EQ(engine->cue, out(0, 0));
    EXPECT_EQ(engine->decks[0], outputs[0]);
    EXPECT_EQ(engine->decks[1], nullptr);
    EXPECT_EQ(engine->frames, 128u);
    EXPECT_TRUE(engine->otherTablesEmpty);

    // The list offers one pair for three channels, yet the deck table still receives the third
    // channel, because its slots are filled channel by channel and not pair by pair.
    selectDevice(3);
    render(3);
    EXPECT_EQ(list("/Client/MasterOutput")->entries(), QStringList{"Audio Output 1/2"});
    EXPECT_EQ(engine->master, out(0, 1));
    EXPECT_EQ(engine->decks[2], outputs[2]) << "the odd channel feeds the second deck's first slot";
    EXPECT_EQ(engine->decks[3], nullptr);

    // With a cue channel a device change puts the cue on the second pair.
    selectDevice(4);
    // Four channels make two pairs. Pair 1 begins at channel 1 * 2 = 2, hence the cue on channels
    // 2 and 3.
    render(4);
    EXPECT_EQ(client->cueOutputIndex(), 1);
    EXPECT_EQ(engine->cue, out(2, 3));
    EXPECT_EQ(engine->zone, (ChannelPair{nullptr, nullptr})) << "no zone output configured";

    // An output list without selection (-1) must not reach before the buffers.
    selectList("/Client/CueOutput", -1);
    selectList("/Client/MasterOutput", -1);
    EXPECT_EQ(client->cueOutputIndex(), -1);
    // Both outputs fall back to the first pair for the block, while the index read above stays at
    // -1. The fallback belongs to the routing and does not alter the selection.
    render(4);
    EXPECT_EQ(engine->cue, out(0, 1));
    EXPECT_EQ(engine->master, out(0, 1));
}

TEST_F(Client, ZoneMirrorsTheMasterOrTakesTheFourthDeck)
{
    build({4, false, true, false});
    selectDevice(6);
    // Selecting the second pair makes the mirror visible: with the first pair a zone that was
    // fixed to channels 0 and 1 would pass as well.
    selectList("/Client/MasterOutput", 1);
    render(6);
    EXPECT_EQ(engine->master, out(2, 3));
    EXPECT_EQ(engine->zone, engine->master) << "six routed channels";

    // The fourth deck's pair is channels 6 and 7, which exist only from eight channels on. While
    // the zone is inactive both the zone and the deck are given that pair.
    selectDevice(8);
    render(8);
    EXPECT_EQ(engine->zone, out(6, 7));
    EXPECT_EQ(engine->decks[6], outputs[6]);

    // Activating the zone leaves its own pair as it was and only empties deck slots 6 and 7, so
    // the two are no longer mixed into the same buffers.
    map->findProperty("/Client/Librarian/ZoneOut/Active")
        ->setState(StateValue::makeTwoState(true, false, "Off", "On", false));
    render(8);
    EXPECT_EQ(engine->zone, out(6, 7));
    EXPECT_EQ(engine->decks[6], nullptr) << "the active zone takes the fourth deck's pair";
    EXPECT_EQ(engine->decks[7], nullptr);
}

TEST_F(Client, DeckTablesHoldFourDecksAtMost)
{
    // Six configured decks are cut to four, which fill eight slots. The twelve channels make sure
    // that the limit comes from the decks and not from a lack of outputs, and slot i gets channel
    // i.
    build({6, false, false, false});
    EXPECT_EQ(client->numberOfDecks(), 4);
    selectDevice(12);
    render(12);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(engine->decks[size_t(i)], outputs[size_t(i)]);
}

TEST_F(Client, InputsOnlyWithARecorderAndBlocksWithoutOutputs)
{
    build({2, false, false, true});
    selectDevice(2);
    // A capture block with one input: the single channel is given to both sides of the input pair,
    // just as a single output is.
    render(0, 1);
    EXPECT_EQ(engine->blocks, 1);
    EXPECT_EQ(engine->master, (ChannelPair{nullptr, nullptr}));
    EXPECT_EQ(engine->input, out(10, 10));
    // A capture block with an output list would run the decks, the sync and the clock a second
    // time beside the output thread's block.
    EXPECT_FALSE(engine->outputList);
    // An output block that also brings inputs passes both on in the same step, so the recorder
    // does not depend on separate capture blocks.
    render(2, 2);
    EXPECT_EQ(engine->input, out(10, 11));
    EXPECT_TRUE(engine->outputList);

    // The count stays at the two blocks rendered above, since a block without an engine has to
    // return without a step.
    client->setEngine({});
    render(2);
    EXPECT_EQ(engine->blocks, 2) << "no engine, no step";
}

// One block per row: which host channel each of the engine's pairs and deck slots gets.
TEST_F(Client, RoutingTable)
{
    constexpr int N = -1; // no channel
    // The pair and deck columns hold channel numbers as render lays them out: 0 to 7 for outputs,
    // 10 and 11 for inputs, N for a null pointer. The master and cueIndex columns are list
    // indices, applied only to rows that have outputs, and cueIndex only where a cue is
    // configured.
    const struct
    {
        unsigned outputs;
        int master, cueIndex;
        bool cue, zone, zoneActive, recorder;
        int inputs;
        std::array<int, 2> masterPair, cuePair, zonePair, inputPair;
        std::array<int, 8> decks;
        // Without outputs the number of host inputs decides this count. Two inputs give one step
        // even with the recorder off, though the engine then receives no input pair, and no inputs
        // give none even with the recorder on.
        int blocks;
    } rows[] = {
        // No outputs: only a recording runs the engine, with no output pairs.
        {0, 0, 0, true, true, false, true, 2, {N, N}, {N, N}, {N, N}, {10, 11}, {N, N, N, N, N, N, N, N}, 1},
        {0, 0, 0, true, true, false, false, 2, {N, N}, {N, N}, {N, N}, {N, N}, {N, N, N, N, N, N, N, N}, 1},
        {0, 0, 0, false, false, false, true, 0, {N, N}, {N, N}, {N, N}, {N, N}, {N, N, N, N, N, N, N, N}, 0},
        // One channel feeds both sides of every pair.
        {1, 0, 0, true, true, false, true, 1, {0, 0}, {0, 0}, {0, 0}, {10, 10}, {0, N, N, N, N, N, N, N}, 1},
        // Four channels: index 3 is pair 3 % 2 = 1.
        {4, 3, 0, true, false, false, false, 2, {2, 3}, {0, 1}, {N, N}, {N, N}, {0, 1, 2, 3, N, N, N, N}, 1},
        {4, 1, 2, false, true, true, false, 0, {2, 3}, {N, N}, {2, 3}, {N, N}, {0, 1, 2, 3, N, N, N, N}, 1},
        // Eight channels: the zone takes the fourth deck's pair, away from the deck while active.
        {8, 0, 1, true, true, false, true, 2, {0, 1}, {2, 3}, {6, 7}, {10, 11}, {0, 1, 2, 3, 4, 5, 6, 7}, 1},
        {8, 2, 3, true, true, true, false, 2, {4, 5}, {6, 7}, {6, 7}, {N, N}, {0, 1, 2, 3, 4, 5, N, N}, 1},
    };
    for (const auto& row : rows) {
        const std::string what =
            std::to_string(row.outputs) + " outputs, master " + std::to_string(row.master);
        // The fixture is rebuilt by hand for each row. A new engine starts its block count at 0,
        // and a new combined device keeps the channels of the last row out of rows that select no
        // device.
        TearDown();
        engine = vey::makeRefcounted<RecordingEngine>();
        combined = vey::makeRefcounted<veyCombinedDevice>();
        build({4, row.cue, row.zone, row.recorder});
        // Rows without outputs leave the device unselected, so their output lists are not touched
        // either.
        if (row.outputs > 0) {
            selectDevice(row.outputs);
            selectList("/Client/MasterOutput", row.master);
            if (row.cue)
                selectList("/Client/CueOutput", row.cueIndex);
        }
        // This is set in every row, also with the zone not configured, so the property has to
        // exist in both cases.
        map->findProperty("/Client/Librarian/ZoneOut/Active")
            ->setState(StateValue::makeTwoState(row.zoneActive, false, "Off", "On", false));
        // Clearing first makes the check after the render speak for this block. The flag has to be
        // set even in the row where the engine takes no step.
        client->clearBlockProcessed();
        render(row.outputs, row.inputs);
        EXPECT_TRUE(client->blockProcessed()) << what;
        // A wrong count ends the test here, because the pairs compared below would otherwise be
        // those of no block at all.
        ASSERT_EQ(engine->blocks, row.blocks) << what;
        if (!row.blocks)
            continue;
        // Turns channel numbers into pointers, with each negative number becoming null on its own
        // side.
        auto pair = [&](const std::array<int, 2>& p) {
            return ChannelPair{p[0] < 0 ? nullptr : outputs[size_t(p[0])],
                               p[1] < 0 ? nullptr : outputs[size_t(p[1])]};
        };
        EXPECT_EQ(engine->master, pair(row.masterPair)) << what;
        EXPECT_EQ(engine->cue, pair(row.cuePair)) << what;
        EXPECT_EQ(engine->zone, pair(row.zonePair)) << what;
        EXPECT_EQ(engine->input, pair(row.inputPair)) << what;
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(engine->decks[i], row.decks[i] < 0 ? nullptr : outputs[size_t(row.decks[i])])
                << what << " deck slot " << i;
        EXPECT_TRUE(engine->otherTablesEmpty) << what;
    }
}

TEST_F(Client, TimerAndProbeAreStampedEveryOutputBlock)
{
    // The recorder is configured so that the later block with inputs is a genuine capture block.
    build({2, false, false, true});
    auto timer = vey::makeRefcounted<TesselTimer>(map);
    client->setTimer(timer);
    auto probe = std::make_shared<veyFreezeDetector::Probe>(60000);
    client->setAudioProbe(probe);
    // The timer is expected to take this stamp from the host. Two blocks with the same stamp give
    // two pings but one unchanged time, so the pings count blocks and not changes of time.
    host->setBlockTimeStamp(123456789);
    render(2);
    render(2);
    EXPECT_EQ(timer->hostTime(), 123456789.0);
    EXPECT_EQ(probe->pingCount.load(), 2);
    // The capture thread's blocks: a stalled output must still look stalled to the freeze
    // detector, and the engine's clock is not moved from another thread.
    host->setBlockTimeStamp(987654321);
    // No outputs and two inputs make this a capture block, so the new stamp must not reach the
    // timer and the ping count stays at 2.
    render(0, 2);
    EXPECT_EQ(probe->pingCount.load(), 2);
    EXPECT_EQ(timer->hostTime(), 123456789.0);
}

TEST_F(Client, SavedMasterOutputIsSelectedAgainByItsText)
{
    build({});
    selectDevice(8);
    selectList("/Client/MasterOutput", 1);
    EXPECT_EQ(list("/Client/MasterOutput")->string(), QStringLiteral("Audio Output 3/4"));

    // Going from eight channels to four shortens the list from four entries to two. The text for
    // channels 3 and 4 is still among them, so index 1 is found again.
    selectDevice(4);
    EXPECT_EQ(list("/Client/MasterOutput")->string(), QStringLiteral("Audio Output 3/4"));
    EXPECT_EQ(client->masterOutputIndex(), 1);

    // Two channels leave the first pair as the only entry, so an index kept from before would
    // point past the end of the list.
    selectDevice(2);
    EXPECT_EQ(list("/Client/MasterOutput")->currentIndex(), 0) << "the text is gone: first pair";
    EXPECT_EQ(client->masterOutputIndex(), 0);
}

TEST_F(Client, SampleRatesReachTheEngineOnlyWhenItExists)
{
    build({});
    client->setEngine({});
    // The result tells whether an engine was reached, not whether the rate was stored: the call
    // returns false and the client still remembers 48000.
    EXPECT_FALSE(client->setSampleRate(48000));
    EXPECT_EQ(client->audioInfo().sampleRate, 48000u);
    client->setEngine(engine);
    EXPECT_TRUE(client->setSampleRate(96000));
    // The list holds 96000 alone. Installing an engine does not announce the rate stored before,
    // so 48000 never gets there.
    EXPECT_EQ(engine->infos, std::vector<uint32_t>{96000});

    // The client follows this list by itself: the first rate text is read as a number without any
    // call on the client.
    vey::refptr<Property> rates = map->findProperty("/Host/AudioDeviceSampleRates");
    rates->setState(StateValue::fromQStringList({"48000"}));
    EXPECT_EQ(client->audioInfo().sampleRate, 48000u);
    // Text that cannot be read as a number replaces the old rate with the fixed value 44666 and
    // does not leave 48000 in place.
    rates->setState(StateValue::fromQStringList({"fast"}));
    EXPECT_EQ(client->audioInfo().sampleRate, 44666u) << "a rate that is no number";
}

TEST_F(Client, StateIsWrittenOnDestructionAndRestored)
{
    build({});
    const QString file = root.stateFolder() + QStringLiteral("/TesselClientState.json");
    // Building the client must not write the file. It appears only with the destruction below.
    EXPECT_FALSE(QFile::exists(file)) << "a first start has no state file";
    EXPECT_FALSE(
        translatorCast<TwoStateTranslator>(map->findProperty("/Client/EnablePageCacheStatistics"))->state());
    translatorCast<TwoStateTranslator>(map->findProperty("/Client/EnablePageCacheStatistics"))->toggle(true);
    // The file is looked for right after this line, so the fixture has to hold the last reference.
    // Another one kept in the test would put off the destruction and the writing.
    client.reset();
    ASSERT_TRUE(QFile::exists(file));

    // The map is new but the state folder is the same, so the switch can be on only because the
    // file was read.
    build({});
    EXPECT_TRUE(
        translatorCast<TwoStateTranslator>(map->findProperty("/Client/EnablePageCacheStatistics"))->state());
    EXPECT_TRUE(map->hasProperty(QByteArray("/Client/Quit")));
}

TEST_F(Client, PreferencesAreBuiltWithTheClientAndKeptAcrossRestarts)
{
    build({});
    for (const char* node :
         {"/Client/Preferences/Profile/Application/children", "/Client/Preferences/Profile/User/children"})
        EXPECT_TRUE(map->hasProperty(QByteArray(node))) << node;
    // The decks and the track data read the tempo limits of the table, not stand-ins.
    EXPECT_FLOAT_EQ(
        translatorCast<NormalizedFloatTranslator>(map->findProperty("/Client/Preferences/TempoMinLimit"))
            ->unnormalized(),
        30.0f);
    EXPECT_FLOAT_EQ(
        translatorCast<NormalizedFloatTranslator>(map->findProperty("/Client/Preferences/TempoMaxLimit"))
            ->unnormalized(),
        250.0f);
    // The location has to be more than a text in the map: the folder itself must exist on disk
    // once the client is built.
    const QString profiles =
        StateValue::stringText(map->findProperty("/Client/Locations/UserProfilesLocation")->currentValue());
    EXPECT_TRUE(profiles.endsWith(QStringLiteral("/UserProfiles"))) << profiles.toStdString();
    EXPECT_TRUE(QFileInfo(profiles).isDir());
    // Both values are moved away from what the client started with, so the second start can show
    // which of them is stored and which is set anew.
    list("/Client/Preferences/TimestretchMode")->setCurrentIndex(2);
    translatorCast<TwoStateTranslator>(map->findProperty("/Client/Preferences/AutoGain"))->toggle(true);
    client.reset();

    build({});
    EXPECT_EQ(list("/Client/Preferences/TimestretchMode")->currentIndex(), 2);
    EXPECT_FALSE(
        translatorCast<TwoStateTranslator>(map->findProperty("/Client/Preferences/AutoGain"))->state())
        << "follows the configuration at every start";
}

// Lets the running task go when the pool drops it unrun (or after it ran).
class QueuedTask : public QRunnable
{
public:
    // A run adds 10 and the running task adds 1, so the sum tells them apart: 1 means the queued
    // task was dropped, 11 that both ran.
    QueuedTask(std::atomic<int>& ran, QSemaphore& release) : m_ran(ran), m_release(release) {}
    // The pool deletes a task that it drops from its queue, so this release tells the running task
    // that the queue has been cleared.
    ~QueuedTask() override { m_release.release(); }
    void run() override { m_ran.fetch_add(10); }

private:
    std::atomic<int>& m_ran;
    QSemaphore& m_release;
};

TEST_F(Client, DestructionWaitsForTheRunningPoolTaskAndDropsQueuedOnes)
{
    build({});
    QSemaphore started;
    QSemaphore release;
    std::atomic<int> ran{0};
    serialThreadPool()->start([&] {
        started.release();
        // The wait ends when the queued task is deleted. If the client waited without clearing the
        // queue, the limit of 10000 ms would let this task finish, the queued one would run and
        // the count would be 11 instead of a test that hangs.
        release.tryAcquire(1, 10000);
        ran.fetch_add(1);
    });
    // The pool runs one task at a time, so this one has to queue behind the first. The pool owns
    // it and deletes it, as a QRunnable deletes itself by default.
    serialThreadPool()->start(new QueuedTask(ran, release));
    // Without this wait the first task might still be queued when the client clears the pool, and
    // it would be dropped as well.
    started.acquire();
    QLoggingCategory::setFilterRules(QStringLiteral("vey.tessel.debug=true"));
    // Capturing begins before the client is released, since both messages come out during its
    // destruction.
    qm25test::MessageCapture log;
    client.reset();
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(ran.load(), 1) << "the running task ended, the queued one was dropped";
    EXPECT_TRUE(log.contains(QStringLiteral("Waiting for Thread Pools to clear ...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Done.")));
}

TEST_F(Client, FileLayerWithAndWithoutFileTransfer)
{
    build({});
    const QStringList types = list("/Client/SupportedFileTypes")->entries();
    EXPECT_EQ(types.size(), 10);
    // Ten different endings found in a list of ten entries make this the exact set, without extras
    // or duplicates.
    for (const char* t : {".ogg", ".flac", ".oga", ".mp3", ".m4a", ".mp4", ".aac", ".aif", ".aiff", ".wav"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(t))) << t;
    EXPECT_FALSE(types.contains(QStringLiteral(".wma")));
    EXPECT_TRUE(map->hasProperty(QByteArray("/Client/PageCacheStatistics")));

    auto nfsFactory = std::dynamic_pointer_cast<veyNfsFileFactory>(client->fileFactory());
    ASSERT_TRUE(nfsFactory) << "file transfer is on by default";
    ASSERT_TRUE(client->nfs());
    // The factory and the client must share one file system object, not hold two of the same kind.
    EXPECT_EQ(nfsFactory->nfs(), client->nfs());
    EXPECT_EQ(client->nfs()->pageCacheSize(), TesselClient::DefaultPageCacheSize);
    EXPECT_TRUE(client->fileTransferController());
    EXPECT_TRUE(client->fileFactoryHandle());

    // The default is read while a client is being built, so it is changed before the build and put
    // back right after it. The property belongs to the whole process and later tests count on it
    // being on.
    qApp->setProperty("EnableFiletransferDefault", false);
    client.reset();
    build({});
    qApp->setProperty("EnableFiletransferDefault", true);
    EXPECT_FALSE(std::dynamic_pointer_cast<veyNfsFileFactory>(client->fileFactory()));
    EXPECT_FALSE(client->nfs());
    EXPECT_FALSE(client->fileTransferController());
}

// The service and the nodes of file transfer exist only where the switches allow them; the
// broadcast node goes with the network alone, and the library then listens to other players.
TEST_F(Client, FileTransferAndBroadcastFollowTheNetworkSwitches)
{
    if (apptest::isChild()) {
        // The expectations are worked out from the options of this process. File transfer needs
        // the network, so -disableNetwork with -enableFileTransfer still expects no file service.
        const bool network = !isCommandLineOptionSet(QStringLiteral("disableNetwork"));
        const bool files = network && !isCommandLineOptionSet(QStringLiteral("disableFileTransfer"));
        // The capture has to exist before the build, because the start messages are written while
        // the client sets up its file layer.
        qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory,
                                     "detailed.vey.network.filetransfer.info=true");
        build({});
        EXPECT_EQ(bool(client->nfs()), files);
        EXPECT_EQ(bool(client->fileTransferController()), files);
        for (const char* path : {"/Client/FileTransfer/DebugPrintFolder", "/Client/FileTransfer/Transmitting",
                                 "/Client/FileTransfer/Receiving"})
            EXPECT_EQ(map->hasProperty(QByteArray(path)), files) << path;
        EXPECT_EQ(log.contains("detailed.vey.network.filetransfer: veyNfs starting up..."), files);
        EXPECT_EQ(log.contains("detailed.vey.network.filetransfer: veyNfs up and running"), files);
        if (files) {
            EXPECT_TRUE(client->fileTransferController()->driveModel()) << "the library's ready drives";
        }
        EXPECT_EQ(map->hasProperty(QByteArray("/Client/Broadcast/Send")), network);
        EXPECT_EQ(bool(client->broadcastController()), network);
        EXPECT_EQ(bool(client->librarianController()->remoteLibrarianObserver()), network);
        // The child stops here. Going on would make it start children of its own.
        return;
    }
    // Only the parent gets this far. Each option list has its own process, and the exit code 0
    // says that the checks in the child passed.
    for (const QStringList& options :
         {QStringList(), QStringList{QStringLiteral("-disableFileTransfer")},
          QStringList{QStringLiteral("-disableNetwork")},
          QStringList{QStringLiteral("-disableNetwork"), QStringLiteral("-enableFileTransfer")}})
        EXPECT_EQ(apptest::runCurrentTestWithOptions(options), 0) << options.join(' ').toStdString();
}

// The two feature defaults against the four options.
TEST(NetworkSwitches, DefaultsAndOptions)
{
    // Each row gives the two defaults and the two expected results. An option overrides its
    // default, a disabling option wins over the enabling one, and file transfer stays off wherever
    // the network is off: -enableFileTransfer with a network default of false gives false for
    // both.
    const struct
    {
        const char* options;
        bool networkDefault, fileTransferDefault, network, fileTransfer;
    } cases[] = {
        {"", true, true, true, true},
        {"", true, false, true, false},
        {"", false, true, false, false},
        {"", false, false, false, false},
        {"-enableNetwork", false, true, true, true},
        {"-enableNetwork", false, false, true, false},
        {"-disableNetwork", true, true, false, false},
        {"-enableFileTransfer", true, false, true, true},
        {"-enableFileTransfer", false, false, false, false},
        {"-disableFileTransfer", true, true, true, false},
        {"-enableNetwork -enableFileTransfer", false, false, true, true},
        {"-enableNetwork -disableNetwork", false, true, false, false},
        {"-enableFileTransfer -disableFileTransfer", true, true, true, false},
    };
    if (apptest::isChild()) {
        // The options are put together again in the fixed order of this list, so the texts in the
        // table have to name them in the same order to be found.
        QStringList given;
        for (const char* option :
             {"enableNetwork", "disableNetwork", "enableFileTransfer", "disableFileTransfer"})
            if (isCommandLineOptionSet(QString::fromLatin1(option)))
                given << QStringLiteral("-") + QString::fromLatin1(option);
        // Counts the rows that belong to this run. A text in the table that is spelled or ordered
        // differently would match nothing, and without the count the child would pass with no
        // checks made.
        int matched = 0;
        for (const auto& c : cases) {
            if (QString::fromLatin1(c.options) != given.join(' '))
                continue;
            ++matched;
            // Rows with the same options share one process, so both defaults are set again for
            // every row before the settings are applied.
            qApp->setProperty("EnableNetworkDefault", c.networkDefault);
            qApp->setProperty("EnableFiletransferDefault", c.fileTransferDefault);
            EXPECT_EQ(applyNetworkEnableSetting(), c.network) << c.options << c.networkDefault;
            EXPECT_EQ(applyFileTransferEnableSetting(), c.fileTransfer) << c.options << c.fileTransferDefault;
        }
        EXPECT_GT(matched, 0) << "the options of this run: " << given.join(' ').toStdString();
        return;
    }
    // Each option text is run once however many rows use it: the thirteen rows need eight
    // processes.
    QStringList runs;
    for (const auto& c : cases)
        if (!runs.contains(QString::fromLatin1(c.options)))
            runs << QString::fromLatin1(c.options);
    // Skipping empty parts turns the row without options into an empty list instead of one empty
    // argument.
    for (const QString& options : runs)
        EXPECT_EQ(apptest::runCurrentTestWithOptions(options.split(' ', Qt::SkipEmptyParts)), 0)
            << options.toStdString();
}

TEST(PageCacheSize, OptionValues)
{
    // 999999999 is taken and 1000000000 is not, so the limit lies between the two. Zero, negative
    // numbers and plain words also give the default of 524288000, while 1 is accepted, so no
    // smaller positive size is turned down.
    const struct
    {
        bool given;
        const char* value;
        uint64_t size;
    } cases[] = {
        {false, "", 524288000},         {true, "524288000", 524288000},
        {true, "999999999", 999999999}, {true, "1000000000", 524288000},
        {true, "0", 524288000},         {true, "lots", 524288000},
        {true, "-5", 524288000},        {true, "1", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TesselClient::pageCacheSizeFromOption(c.given, QString::fromLatin1(c.value)), c.size)
            << c.value;
}

TEST(PageCacheSize, TakenValueIsLoggedFromTheCommandLine)
{
    if (apptest::isChild()) {
        apptest::SysRoot root;
        QLoggingCategory::setFilterRules(QStringLiteral("vey.tessel.info=true"));
        qm25test::MessageCapture log;
        registerMappingTranslators();
        auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        // The client is made without a host or a device manager, so setUpFileLayer has to work
        // with neither.
        auto client = vey::makeRefcounted<TesselClient>(nullptr, map, vey::refptr<veyDeviceManager>());
        client->setUpFileLayer();
        const QString value = commandLineOptionValue(QStringLiteral("pageCacheSize"));
        // Of the three values run below only this one changes the size. 1000000000 is refused, and
        // 524288000 equals the default, so its size cannot show whether it was taken; the log
        // check for it expects no message.
        const bool taken = value == QLatin1String("999999999");
        EXPECT_EQ(client->pageCacheSize(), taken ? 999999999u : TesselClient::DefaultPageCacheSize);
        EXPECT_EQ(log.contains(QStringLiteral("Page cache size set to 999999999 bytes")), taken);
        EXPECT_FALSE(log.contains(QStringLiteral("Page cache size set to 524288000")));
        return;
    }
    for (const char* value : {"999999999", "1000000000", "524288000"})
        EXPECT_EQ(apptest::runCurrentTestWithOptions(
                      {QStringLiteral("-pageCacheSize"), QString::fromLatin1(value)}),
                  0)
            << value;
}

// A client that never learnt its state folder writes nothing, least of all into the working
// folder.
TEST(ClientLocations, NoStateFileWithoutAStateFolder)
{
    apptest::SysRoot root;
    // An empty folder of its own becomes the working folder, so any file found there at the end
    // was written by the client.
    QTemporaryDir working;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    registerMappingTranslators();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    auto client = vey::makeRefcounted<TesselClient>(nullptr, map, vey::refptr<veyDeviceManager>());
    client->setUpFileLayer();
    // This second reference keeps the client alive through the reset, which leaves the destruction
    // to destroyNow while the temporary folder is still the current one.
    vey::refptr<vey::Irefcounted> dying = client;
    client.reset();
    vey::detail::destroyNow(dying);
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder is removed and before other tests run.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(working.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST(ClientLocations, MissingOrNonTextLocationGivesTheEmptyPath)
{
    registerMappingTranslators();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    EXPECT_EQ(clientLocationDir(map.get(), QStringLiteral("StatePath")).path(), QDir(QString()).path());
    EXPECT_FALSE(map->hasProperty(QByteArray("/Client/Locations/StatePath"))) << "looking creates nothing";
    // The property exists here but holds an integer. It has to be treated like a missing one, not
    // turned into a path from its number.
    map->createProperty(QByteArray("/Client/Locations/FirmwarePath"), StateValue::makeInteger(0, 1), false);
    EXPECT_EQ(clientLocationDir(map.get(), QStringLiteral("FirmwarePath")).path(), QDir(QString()).path());
    map->createProperty(QByteArray("/Client/Locations/ConstantsPath"), StateValue::makeString("/opt/c"),
                        false);
    EXPECT_EQ(clientLocationDir(map.get(), QStringLiteral("ConstantsPath")).path(), QStringLiteral("/opt/c"));
}

} // namespace

#include "network/tests/ExchangeTestSupport.h"
#include "library/controllers/NetworkApplicationVersionObserver.h"
#include "network/exchange/HostEnumerator.h"

namespace {

TEST(ClientNetwork, PeersOnlyWithANetwork)
{
    apptest::SysRoot root;
    registerMappingTranslators();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    // The role is set before either client is built, as the version observer is expected here
    // because of it.
    map->createProperty(QByteArray("/Configuration/Player"), StateValue::makeString("true"), false);

    auto alone = vey::makeRefcounted<TesselClient>(nullptr, map, vey::refptr<veyDeviceManager>());
    alone->setUpFileLayer();
    EXPECT_EQ(alone->hostEnumerator(), nullptr);
    ASSERT_TRUE(alone->nfs()) << "the file system exists without peers";
    EXPECT_EQ(alone->nfs()->hostEnumerator(), nullptr);
    EXPECT_TRUE(alone->networkVersionObserver()) << "players watch peer versions";
    // The first client is released before the second is built, so that the two never work on the
    // same map together.
    alone.reset();

    auto network = vey::makeRefcounted<exchangetest::FakeNetwork>();
    auto client = vey::makeRefcounted<TesselClient>(nullptr, map, vey::refptr<veyDeviceManager>(), network);
    client->setUpFileLayer();
    ASSERT_NE(client->hostEnumerator(), nullptr);
    EXPECT_EQ(client->hostEnumerator()->requiredServices(), QStringList{QStringLiteral("StateMap")});
    EXPECT_NE(client->nfs()->hostEnumerator(), nullptr);
    // Disconnecting succeeds only if the connection was there, which makes it the proof that the
    // observer listens for new hosts. It also removes the connection, so it has to stay the last
    // check on it.
    EXPECT_TRUE(QObject::disconnect(network.get(), &veyNetworkExchange::AbstractNetwork::hostAdded,
                                    client->networkVersionObserver().get(),
                                    &NetworkApplicationVersionObserver::onNetworkHostAdded));
}

// Drive slots are named by the configuration; mounting starts only where drives belong.
TEST(ClientHotPlug, SlotAnswersFromTheConfigurationAndMountingOnlyOnPlayers)
{
    // The slot answers must be the same in both roles. Only the accepted file systems differ, so
    // every slot check runs twice.
    for (const bool player : {false, true}) {
        SCOPED_TRACE(player ? "player" : "other");
        auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        // The texts have to be in the map before the client is constructed. There is no initialize
        // call in this test, so the constructor alone must install the two providers.
        const auto set = [&](const char* path, const char* text) {
            map->createProperty(QByteArray(path), StateValue::makeString(text), false);
        };
        set("/Configuration/Player", player ? "true" : "false");
        set("/Configuration/USBSlot/1/Id", "xhci-hcd.0/usb1/1-1");
        set("/Configuration/USBSlot/1/Label", "USB 1");
        set("/Configuration/USBSlot/1/Type", "1");
        set("/Configuration/USBSlot/2/Id", "ff0c0000.dwmmc");
        set("/Configuration/USBSlot/2/Type", "sd");
        auto host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
        auto client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager());
        const vey::refptr<veyDeviceHotPlugger> hotPlugger = host->deviceManager()->hotPlugger();

        const auto label = hotPlugger->slotLabelProvider();
        const auto type = hotPlugger->deviceTypeProvider();
        // Both providers are called below, and calling an empty function object would throw
        // instead of failing a check.
        ASSERT_TRUE(label && type);
        // The slot is found by its Id inside the longer device path: the Id of slot 1 ends at 1-1,
        // and the rest of the path down to the partition does not matter.
        EXPECT_EQ(label("/sys/devices/platform/xhci-hcd.0/usb1/1-1/1-1:1.0/host0/block/sda/sda1"), "USB 1");
        // This path contains the Id of slot 2, which has no Label, so the answer is empty, the
        // same as for the loop device that matches no slot.
        EXPECT_EQ(label("/sys/devices/platform/ff0c0000.dwmmc/mmc_host/mmc0/block/mmcblk0p1"), "");
        EXPECT_EQ(label("/sys/devices/virtual/block/loop1"), "");
        // The Type text 1 of slot 1 gives USB, while the text sd of slot 2 gives Unknown, although
        // the path does match that slot.
        EXPECT_EQ(type("/sys/devices/platform/xhci-hcd.0/usb1/1-1/block/sda/sda1"),
                  veyDeviceHotPlugger::DeviceType::USB);
        EXPECT_EQ(type("/sys/devices/platform/ff0c0000.dwmmc/mmcblk0p1"),
                  veyDeviceHotPlugger::DeviceType::Unknown);

        // Players accept FAT32 and exFAT; the tests' bus has nobody listening, so nothing starts.
        EXPECT_EQ(hotPlugger->supportedFileSystems(), player ? 6 : 0);
        EXPECT_FALSE(hotPlugger->privatePart()->udisks());
        // The client is released before the host it was given, in the same order as in the
        // fixture, and before the next role builds its own pair.
        client.reset();
        host.reset();
    }
}

} // namespace
