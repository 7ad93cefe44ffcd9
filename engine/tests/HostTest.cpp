/*
 * Tests the audio host: how it cuts and stamps blocks, orders device names, picks and restores
 * devices, counts late blocks and reads the list of known devices. Most tests use HostFixture,
 * which installs fake cards and a null PCM before start() builds a host over a temporary settings
 * folder. They then act as a user would, by selecting entries in the state map's lists, and
 * compare the lists, the running device, the log and the settings file. Device events are recorded
 * by notify and carried out by idleStep, and the settings file is written while quit() destroys
 * the host, so the order of these calls matters.
 */
#include "engine/tests/AlsaTestSupport.h"
#include "engine/tests/FakeDevices.h"
#include "core/tests/TestSupport.h"

#include "core/refcount/Destruction.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/statetree/Translator.h"
#include "core/statetree/TranslatorFactory.h"
#include "engine/host/ALSACombinedDevice.h"
#include "engine/host/AudioGaps.h"
#include "engine/host/veyClient.h"
#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyHost.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Call
{
    int inputs;
    float* firstInput;
    int outputs;
    // Holds the pointer of the last output channel, so comparing it shows that the block offset
    // reached the end of the channel array.
    float* firstOutput;
    unsigned frames;
    int64_t stamp;
};

// Keeps the pointers it was given and not the samples, so the test can check by address which part
// of the buffers each call covered. It writes nothing to the outputs.
class RecordingClient : public veyClient
{
public:
    explicit RecordingClient(veyHost* h) : host(h) {}
    void processAudio(veyDevice*, int inputCount, float** inputs, int outputCount, float** outputs,
                      unsigned frames) override
    {
        calls.push_back({inputCount, inputCount ? inputs[0] : nullptr, outputCount,
                         outputCount ? outputs[outputCount - 1] : nullptr, frames, host->blockTimeStamp()});
    }
    void processMidi(veyDevice*, int count, const veyMidiMessage*) override { midi += count; }
    bool setSampleRate(uint32_t) override { return acceptsRate; }

    veyHost* host;
    // When false, the host's offer of a sample rate is refused, which leaves the client without
    // one.
    bool acceptsRate = true;
    std::vector<Call> calls;
    int midi = 0;
};

vey::refptr<StateMap> makeMap()
{
    registerMappingTranslators();
    return vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
}

// A block longer than 1024 frames reaches the client in pieces of at most 1024: 1500 frames arrive
// as 1024 and 476. Without a client there are no calls, but the outputs are still cleared.
TEST(HostProcessAudio, SplitsStampsAndClears)
{
    struct Case
    {
        unsigned frames;
        bool client;
        bool acceptsRate;
        int outputs;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {1024, true, true, 8, {1024}},
        {1500, true, true, 8, {1024, 476}},
        {2048, true, true, 8, {1024, 1024}},
        // A client without a rate yet: split blocks advance by the device's rate.
        {2048, true, false, 8, {1024, 1024}},
        {2048, false, true, 8, {}},
        // Input only: nothing to clear, the inputs reach the client.
        {2048, true, true, 0, {1024, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.frames << " frames, client " << c.client << ", outputs " << c.outputs);
        auto host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, makeMap());
        host->deviceManager()->setCombinedDevice(vey::makeRefcounted<veyCombinedDevice>());
        RecordingClient client(host.get());
        client.acceptsRate = c.acceptsRate;
        if (c.client)
            host->setClient(&client);
        std::vector<std::vector<float>> in(2, std::vector<float>(c.frames, 0.5f));
        // Filled with 0.7 so that the zeros found afterwards must come from the host.
        std::vector<std::vector<float>> out(size_t(c.outputs), std::vector<float>(c.frames, 0.7f));
        float* inputs[2] = {in[0].data(), in[1].data()};
        std::vector<float*> outputs;
        for (auto& o : out)
            outputs.push_back(o.data());
        host->processAudio(nullptr, 2, inputs, c.outputs, c.outputs ? outputs.data() : nullptr, c.frames);

        for (const auto& o : out)
            EXPECT_TRUE(std::all_of(o.begin(), o.end(), [](float v) { return v == 0.0f; }));
        ASSERT_EQ(client.calls.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Call& call = client.calls[i];
            EXPECT_EQ(call.frames, c.expected[i]);
            // The samples are not copied: piece i starts 1024 * i frames into the caller's own
            // buffer.
            EXPECT_EQ(call.firstInput, in[0].data() + 1024 * i);
            if (c.outputs) {
                EXPECT_EQ(call.firstOutput, out.back().data() + 1024 * i);
            }
            if (i > 0) {
                // 1024 frames at 44100 Hz last 23,219,954 ns after truncation. The product is
                // formed in 64 bits because it does not fit in 32.
                EXPECT_EQ(call.stamp - client.calls[i - 1].stamp, int64_t(1024) * 1000000000 / 44100);
            }
        }
        // The client is declared after the host and would go first at the end of the scope. The
        // host was given a pointer to it, so it is destroyed explicitly while the client still
        // exists.
        vey::refptr<vey::Irefcounted> dying = host;
        host.reset();
        vey::detail::destroyNow(dying);
    }
}

TEST(HostDeviceNames, DefaultsFirstOthersByCodeUnits)
{
    // Comparing by code units puts capitals before small letters, so "USB" comes before "analog".
    // "Default Device" is an ordinary name here and sorts under D.
    QStringList names{"USB", "Default Device", "Analog", "Default", "Audio::Default", "analog"};
    veyHost::sortDeviceNames(names);
    // The two default names keep their order: neither is less than the other.
    EXPECT_EQ(names, (QStringList{"Default", "Audio::Default", "Analog", "Default Device", "USB", "analog"}));
    EXPECT_FALSE(deviceNameLess("Default", "Audio::Default"));
    EXPECT_FALSE(deviceNameLess("Audio::Default", "Default"));
    EXPECT_FALSE(deviceNameLess("A", "Default"));
    EXPECT_TRUE(deviceNameLess("Default", "A"));
}

TEST(HostDeviceNames, DefaultNamesAreOneClassBeforeAllOthers)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    };
    // The default names match exactly and with case: "default" is an ordinary name, and sorts
    // after "Analog" because small letters have the higher codes.
    const Case cases[] = {{"Default", "Audio::Default", false},
                          {"Audio::Default", "Default", false},
                          {"Default", "Analog", true},
                          {"Analog", "Default", false},
                          {"Zed", "analog", true},
                          {"default", "Analog", false},
                          {"Default Device", "Default", false}};
    for (const Case& c : cases)
        EXPECT_EQ(deviceNameLessThan(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.less)
            << c.a << " < " << c.b;

    const std::list<uint32_t> rates{44100, 48000};
    QStringList out{"x"};
    // The numbers are appended to the entries passed in, so an empty range gives back just those.
    EXPECT_EQ(intListToStringList(rates.cbegin(), rates.cbegin(), out), QStringList{"x"});
    EXPECT_EQ(intListToStringList(rates.cbegin(), rates.cend(), out), (QStringList{"x", "44100", "48000"}));
}

// A host over two stand-in cards whose PCMs open as the null PCM.
struct HostFixture : ::testing::Test
{
    HostFixture()
    {
        // The fake cards and the PCM opener have to be in place before start(), because initialize
        // already looks for cards and opens a device.
        AlsaCards::setInstance(&cards);
        alsaPcm().open = &openAsNull;
        cards.cards[0] = {{0, "USB"}};
        cards.cards[1] = {{0, "Analog"}};
        QDir(dir.path()).mkpath("user");
    }
    ~HostFixture() override
    {
        // The host goes first, while the fake cards it uses are still installed.
        if (host)
            quit();
        AlsaCards::setInstance(nullptr);
    }
    void start()
    {
        // Each start gets a new map, so a value that survives quit() and start() can only have
        // come from the settings file.
        map = makeMap();
        host =
            vey::makeRefcounted<veyHost>(veyHost::FolderMap{{"UserDataDir", userDir().toStdString()}}, map);
        // This version is written to the settings file, and a file with a different one can be
        // refused at the next start.
        host->initialize("1.0.0");
    }
    void quit()
    {
        // Keeps the host alive past the reset so that destroyNow can end it at this point. The
        // settings are saved on the way, so the file can be read as soon as quit() returns.
        vey::refptr<vey::Irefcounted> dying = host;
        host.reset();
        vey::detail::destroyNow(dying);
    }
    QString userDir() const { return dir.filePath("user"); }
    vey::refptr<StringListTranslator> list(const char* path)
    {
        return translatorCast<StringListTranslator>(map->findProperty(path));
    }
    void select(const char* path, const QString& text)
    {
        vey::refptr<StringListTranslator> l = list(path);
        // The text has to be one of the entries: indexOf gives -1 for another one, which selects
        // nothing.
        l->setCurrentIndex(l->entries().indexOf(text));
    }
    ALSACombinedDevice* combined() { return dynamic_cast<ALSACombinedDevice*>(host->audioDevice()); }

    QTemporaryDir dir;
    PcmInjection injection;
    FakeCards cards;
    vey::refptr<StateMap> map;
    vey::refptr<veyHost> host;
};

TEST_F(HostFixture, InitializeCreatesTheHostProperties)
{
    start();
    EXPECT_EQ(list("/Host/AudioDevices")->entries(), (QStringList{"Analog", "Default Device", "USB"}));
    EXPECT_EQ(list("/Host/AudioDevices")->string(), "Default Device");
    EXPECT_EQ(list("/Host/AudioDeviceBufferSizes")->entries(),
              (QStringList{"32", "48", "64", "128", "256", "450", "512", "768", "1024", "2048"}));
    EXPECT_EQ(list("/Host/AudioDeviceBufferSizes")->string(), "512");
    EXPECT_EQ(list("/Host/AudioDeviceSampleRates")->string(), "44100");
    // The one up-sampling rate is offered but not selected, hence the index of -1.
    EXPECT_EQ(list("/Host/AudioDeviceUpSampleRates")->entries(), QStringList{"96000"});
    EXPECT_EQ(list("/Host/AudioDeviceUpSampleRates")->currentIndex(), -1);
    auto load = map->findProperty("/Host/AudioThreadLoad");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->currentValue().type, StateTag::NormalizedFloat);
    EXPECT_TRUE(map->findProperty("/Host/RestartCurrentAudioDevice"));
    // "Default Device" plays through the first card's playback device, with its capture side.
    ASSERT_TRUE(combined());
    EXPECT_TRUE(combined()->isRunning());
    EXPECT_EQ(combined()->playbackDevice()->name(), "USB");
    ASSERT_TRUE(combined()->captureDevice());
    EXPECT_EQ(combined()->captureDevice()->name(), "USB");
    EXPECT_EQ(combined()->bufferSize(), 512u);
}

TEST_F(HostFixture, SettingsSurviveARestart)
{
    start();
    select("/Host/AudioDeviceBufferSizes", "1024");
    EXPECT_EQ(combined()->bufferSize(), 1024u);
    quit();
    QFile file(QDir(userDir()).filePath("DeviceConfiguration.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json["info"].toObject()["version"].toString(), "1.0.0");
    EXPECT_TRUE(json.contains("data"));
    file.close();

    // A second host on the same folder. The default would be 512, so 1024 shows that the file was
    // read.
    start();
    EXPECT_EQ(list("/Host/AudioDeviceBufferSizes")->string(), "1024");
    EXPECT_EQ(combined()->bufferSize(), 1024u);
}

TEST_F(HostFixture, BadConfigurationFilesKeepTheDefaults)
{
    // The first content does not parse. The second does and asks for 1024, but it carries version
    // 9.0.0 while the host runs as 1.0.0, so its value must not be applied.
    for (const QByteArray& content :
         {QByteArray("{ not json"),
          QByteArray(R"({"info":{"version":"9.0.0"},"data":{"Host":{"AudioDeviceBufferSizes":"1024"}}})")}) {
        QFile file(QDir(userDir()).filePath("DeviceConfiguration.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
        start();
        EXPECT_EQ(list("/Host/AudioDeviceBufferSizes")->string(), "512");
        // Only the second content gets as far as the version check, so only there is the message
        // expected.
        if (content.startsWith("{\"info")) {
            EXPECT_EQ(log.count("StateSerializer denied the File due to version mismatch"), 1);
        }
        quit();
    }
}

TEST_F(HostFixture, MissingConfigurationFolderIsReportedAtQuit)
{
    start();
    // Removed after the start, so loading went normally and the message can only come from saving.
    // The capture must be set up before quit(), which is when the host writes.
    QDir(userDir()).removeRecursively();
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    quit();
    EXPECT_EQ(log.count("Couldn't save configuration, folder"), 1);
}

TEST_F(HostFixture, DeviceChoiceAndIdleRequests)
{
    start();
    // Another card by name.
    select("/Host/AudioDevices", "Analog");
    EXPECT_EQ(combined()->playbackDevice()->name(), "Analog");
    // The same index again is not re-applied.
    {
        // The rule switches on the info messages of the ALSA category; with them off, a count of 0
        // would prove nothing about a restart.
        qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory,
                                     "vey.devicemanager.alsa.info=true");
        list("/Host/AudioDevices")->setCurrentIndex(list("/Host/AudioDevices")->currentIndex());
        host->updateAudioDeviceChanged(false);
        EXPECT_EQ(log.count("virtual bool ALSADevice::start()"), 0);
    }
    // A list-changed event forces a re-apply and a rebuild in one idle pass; the selection stays.
    host->notify(AudioDeviceListChanged, nullptr);
    // Ignored while a card is selected by name. The same event is recorded further down, once
    // "Default Device" is the choice.
    host->notify(DefaultInputDeviceChanged, nullptr);
    EXPECT_FALSE(host->applyDefaultDeviceRequested()) << "only while Default Device is selected";
    {
        qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
        host->idleStep();
        EXPECT_EQ(log.count("Failed to fetch the audio device"), 0);
    }
    // The idle step clears the request it has served, so one event leads to one rebuild.
    EXPECT_FALSE(host->deviceListChangedRequested());
    EXPECT_EQ(list("/Host/AudioDevices")->entries(), (QStringList{"Analog", "Default Device", "USB"}));
    EXPECT_EQ(list("/Host/AudioDevices")->string(), "Analog");
    select("/Host/AudioDevices", "Default Device");
    host->notify(DefaultInputDeviceChanged, nullptr);
    EXPECT_TRUE(host->applyDefaultDeviceRequested());
    host->idleStep();
    EXPECT_FALSE(host->applyDefaultDeviceRequested());
    EXPECT_EQ(combined()->playbackDevice()->name(), "USB");
}

TEST_F(HostFixture, MissingDeviceWarningNamesWhatWasAskedFor)
{
    // Emptied before the start, so the scan finds nothing and not even "Default Device" is
    // offered.
    cards.cards.clear();
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    start();
    EXPECT_TRUE(list("/Host/AudioDevices")->entries().isEmpty());
    // The doubled spaces belong to the logged message and have to match.
    EXPECT_EQ(log.count("Failed to fetch the audio device  Default Device  from the device manager."), 1);
}

// A configuration that names a device, size and rate; the rest of the file as the host writes it.
struct StoredChoiceFixture : HostFixture
{
    QString configuration() const { return QDir(userDir()).filePath("DeviceConfiguration.json"); }
    QJsonObject read() const
    {
        QFile file(configuration());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Reads the values in the order of choices: device, buffer size, sample rate.
    QStringList storedChoices() const
    {
        const QJsonObject data = read()["data"].toObject();
        QStringList out;
        for (const char* path :
             {"/Host/AudioDevices", "/Host/AudioDeviceBufferSizes", "/Host/AudioDeviceSampleRates"})
            out << findStateJsonObject(data, path)["string"].toString();
        return out;
    }
    void store(const QStringList& choices)
    {
        // One run of the host writes a complete file with its version, so that only the three
        // values have to be replaced.
        start();
        quit();
        QJsonObject document = read();
        QJsonObject data = document["data"].toObject();
        QJsonObject hostNode = data["Host"].toObject();
        QJsonObject children = hostNode["children"].toObject();
        const char* names[] = {"AudioDevices", "AudioDeviceBufferSizes", "AudioDeviceSampleRates"};
        for (int i = 0; i < 3; ++i) {
            // Qt's JSON objects are values, so this is a copy. Each changed level has to be put
            // back into its parent from the inside out, or the change would be lost.
            QJsonObject entry = children[names[i]].toObject();
            entry["string"] = choices[i];
            children[names[i]] = entry;
        }
        hostNode["children"] = children;
        data["Host"] = hostNode;
        document["data"] = data;
        QFile file(configuration());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(document).toJson());
    }
    // The card comes (back): a rescan and the host's idle pass, as on a hot-plug. The scan
    // only finds cards when none of the earlier ones is known.
    void plugIn(int card, const char* name)
    {
        cards.cards[card] = {{0, name}};
        for (const vey::refptr<veyDeviceEnumerator>& enumerator : host->deviceManager()->enumerators())
            enumerator->scanDevices();
        // The scan alone does not touch the host's lists; the event asks for the rebuild and the
        // idle step performs it.
        host->notify(AudioDeviceListChanged, nullptr);
        host->idleStep();
    }
    // The device is none of the fixture's cards, and size and rate differ from the defaults 512
    // and 44100, so a lost value shows at once.
    const QStringList choices{"USB Interface 7", "1024", "48000"};
};

TEST_F(StoredChoiceFixture, AnAbsentDeviceStaysTheChoiceAndPlaysWhenItReturns)
{
    store(choices);
    {
        qm25test::MessageCapture log;
        start();
        EXPECT_TRUE(log.contains(
            "Audio device \"USB Interface 7\" is not available; \"Default Device\" plays until it returns"));
    }
    // The running choice falls back; size and rate apply to the device that plays.
    EXPECT_EQ(list("/Host/AudioDevices")->string(), "Default Device");
    EXPECT_EQ(combined()->playbackDevice()->name(), "USB");
    EXPECT_EQ(combined()->bufferSize(), 1024u);
    EXPECT_EQ(combined()->sampleRate(), 48000u);
    quit();
    EXPECT_EQ(storedChoices(), choices) << "quitting keeps the stored device";

    // Plugged in for the next start, it plays again.
    cards.cards[2] = {{0, "USB Interface 7"}};
    start();
    EXPECT_EQ(list("/Host/AudioDevices")->string(), "USB Interface 7");
    EXPECT_EQ(combined()->playbackDevice()->name(), "USB Interface 7");
    // Another pick of the user replaces the stored one.
    select("/Host/AudioDevices", "Analog");
    quit();
    // Only the device was picked anew; the stored size and rate stay as they were.
    EXPECT_EQ(storedChoices(), (QStringList{"Analog", "1024", "48000"}));
}

TEST_F(StoredChoiceFixture, WithoutAnyDeviceEveryChoiceIsKept)
{
    store(choices);
    // Kept so that the fixture's two cards can come back later in the test.
    const auto saved = cards.cards;
    cards.cards.clear();
    {
        qm25test::MessageCapture log;
        start();
        // With no card there is no "Default Device" to fall back to, so the warning names the
        // stored device itself.
        EXPECT_EQ(log.count("Failed to fetch the audio device  USB Interface 7  from the device manager."),
                  1);
        EXPECT_TRUE(log.contains("Audio buffer size 1024 cannot be applied now"));
        EXPECT_TRUE(log.contains("Audio sample rate 48000 cannot be applied now"));
    }
    // The running list is empty here, yet the file must still hold 1024 after quit(): the stored
    // choice is kept apart from what the lists show.
    EXPECT_EQ(list("/Host/AudioDeviceBufferSizes")->string(), "");
    quit();
    EXPECT_EQ(storedChoices(), choices);

    // Starts without cards once more; the two saved ones and the new one then turn up in a single
    // scan.
    start();
    cards.cards = saved;
    plugIn(2, "USB Interface 7");
    ASSERT_TRUE(combined()->playbackDevice());
    EXPECT_EQ(combined()->playbackDevice()->name(), "USB Interface 7");
    EXPECT_EQ(list("/Host/AudioDeviceBufferSizes")->string(), "1024");
    EXPECT_EQ(list("/Host/AudioDeviceSampleRates")->string(), "48000");
    EXPECT_EQ(combined()->bufferSize(), 1024u);
    EXPECT_EQ(combined()->sampleRate(), 48000u);
    quit();
    EXPECT_EQ(storedChoices(), choices);
}

TEST_F(HostFixture, RestartTriggerRestartsAndTurnsItselfOff)
{
    start();
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    auto trigger = translatorCast<TwoStateTranslator>(map->findProperty("/Host/RestartCurrentAudioDevice"));
    // The restart happens within this call, so the trigger is already off and the device running
    // when the next lines check.
    trigger->toggle(true);
    EXPECT_EQ(log.count("Restarting audio ..."), 1);
    EXPECT_FALSE(trigger->state());
    EXPECT_TRUE(combined()->isRunning());
}

} // namespace

namespace {

// A client that takes longer than the block lasts over one of the device's blocks.
class LateClient : public veyClient
{
public:
    void processAudio(veyDevice*, int, float**, int outputCount, float**, unsigned) override
    {
        // Calls without outputs are not counted. Only block 20 sleeps, for 30 ms, so one block is
        // late and the ones after it are quick again.
        if (outputCount > 0 && ++blocks == 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    void processMidi(veyDevice*, int, const veyMidiMessage*) override {}
    bool setSampleRate(uint32_t) override { return true; }
    std::atomic<int> blocks{0};
};

// The device thread's block that was rendered late is counted on that thread; the idle step
// logs it and shows the totals and the last gap in the host's properties.
TEST_F(HostFixture, ABlockNotFilledInTimeIsCountedLoggedAndShown)
{
    start();
    ASSERT_TRUE(combined()->isRunning());
    auto number = [&](const char* path) {
        vey::refptr<IntegerTranslator> n = translatorCast<IntegerTranslator>(map->findProperty(path));
        // -1 stands for a missing property, which the check that before is at least 0 turns into a
        // failure.
        return n ? n->getUnnormalized() : -1;
    };
    AudioGaps& gaps = audioGaps();
    // The properties follow the counters only in an idle step, so one runs first. The totals may
    // already hold earlier gaps, which is why the checks compare with the values read here.
    host->idleStep();
    const int before = number("/Host/AudioGapLateBlocks");
    // The later check looks at the increase alone: 30 - 11.6 leaves about 18.4 ms, and it asks for
    // 15.
    const int msBefore = number("/Host/AudioGapLateBlockMilliseconds");
    ASSERT_GE(before, 0);
    // It outlives the test: a block in flight may still be calling it after it is taken away.
    static LateClient client;
    // The client is static, so its count would carry over if the test ran again in the same
    // process.
    client.blocks = 0;
    host->setClient(&client);
    // Waits for block 21, which starts only after the sleep in block 20 has returned.
    EXPECT_TRUE(qm25test::waitUntil([&] { return client.blocks.load() > 20; }, std::chrono::seconds(10)));
    host->setClient(nullptr);
    {
        qm25test::MessageCapture log;
        host->idleStep();
        EXPECT_GE(log.count("Audio gap: block not filled in time, "), 1)
            << testing::PrintToString(log.messages());
    }
    EXPECT_EQ(number("/Host/AudioGapLateBlocks"), int(gaps.total(AudioGaps::LateBlock).count));
    EXPECT_GE(number("/Host/AudioGapLateBlocks"), before + 1);
    // 30 ms over a block of 512 frames (11.6 ms).
    EXPECT_GE(number("/Host/AudioGapLateBlockMilliseconds") - msBefore, 15);
    vey::refptr<StringTranslator> last =
        translatorCast<StringTranslator>(map->findProperty("/Host/AudioGapLast"));
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->string().isEmpty());
}

TEST(DeviceIdentifier, ReadsKnownDevicesAndRefusesMalformedFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("KnownDevices.xml");
    auto write = [&](const QByteArray& content) {
        QFile file(path);
        // A failed ASSERT leaves only the lambda, and the test itself goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    write(
        R"(<Devices><Device name="Pad" type="controller" vendorId="17cc" deviceId="1a"><class>midi</class>)"
        R"(<class>audio</class></Device><Device name="Box" realName="Box 2"><class>audio</class></Device></Devices>)");
    veyDeviceIdentifier identifier(nullptr);
    ASSERT_TRUE(identifier.loadKnownDevices(path));
    const auto known = identifier.knownDevices();
    ASSERT_EQ(known.size(), 2u);
    // The ids are read as hexadecimal although the file gives them without a prefix.
    EXPECT_EQ(known[0]->vendorId, 0x17ccu);
    // Pad names both classes and each sets its own bit, together 3. Box has no midi class, so
    // there is one MIDI description below.
    EXPECT_EQ(known[0]->classFlags, 3u);
    EXPECT_EQ(known[1]->realName, "Box 2");
    ASSERT_EQ(identifier.midiDeviceDescriptions().size(), 1u);

    // Well-formed XML, but unlike Box this device has no class, and the file is refused. The two
    // devices from the first load are gone as well, so a failed load leaves an empty list and not
    // the old one.
    write("<Devices><Device name=\"Pad\"></Devices>");
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
    EXPECT_FALSE(identifier.loadKnownDevices(path));
    EXPECT_TRUE(identifier.knownDevices().empty());
    EXPECT_EQ(log.count("Failed to load"), 1);
}

} // namespace
