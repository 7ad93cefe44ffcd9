/*
 * Checks that MIDI input is written to a file as timed records and that playback delivers those
 * records again, pass after pass, until it is stopped. The fixture joins a recorder to a
 * Collector, which stores each delivered message with its arrival time under a mutex, so the test
 * can poll the count while playback runs. Playback tests write their own file, start the recorder,
 * wait for enough messages, stop it and only then compare. The last test runs the same recorder
 * inside a DeviceAdapter, switched through its mode property.
 */
#include "translators/tests/MappingTestSupport.h"
#include "core/tests/TestSupport.h"

#include "assignments/DeviceAdapter.h"

#include "assignments/RecordAndPlayback.h"

#include "engine/host/veyDevice.h"
#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/StateNode.h"
#include "translators/StringListTranslator.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using veyAssignments::Midi::RecordAndPlayback;

namespace {

// Keeps what playback delivers, with the arrival time.
struct Collector : veyDeviceCallback
{
    void processAudio(veyDevice*, int, float**, int, float**, unsigned) override {}
    void processMidi(veyDevice*, int count, const veyMidiMessage* messages) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < count; ++i) {
            // Both lists grow under one lock, so a reader who holds it finds an arrival time for
            // each message.
            received.push_back(messages[i].bytes);
            times.push_back(clock.elapsed());
        }
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }
    // Guards received and times; clock is started once by the fixture before any playback.
    std::mutex mutex;
    std::vector<std::vector<unsigned char>> received;
    std::vector<qint64> times;
    QElapsedTimer clock;
};

// Builds a file image: for each record an 8-byte time in milliseconds, a 4-byte length and the
// message bytes, with numbers big-endian as QDataStream writes them by default. {0, b00701}
// becomes eight zero bytes, 00000003 and b00701, 15 bytes in all.
QByteArray records(const std::vector<std::pair<qint64, QByteArray>>& list)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    for (const auto& r : list) {
        out << r.first << quint32(r.second.size());
        // Raw, because streaming a QByteArray with << would add a second length in front of the
        // bytes.
        out.writeRawData(r.second.constData(), r.second.size());
    }
    return data;
}

class RecordAndPlaybackTest : public ::testing::Test
{
protected:
    RecordAndPlaybackTest()
    {
        collector.clock.start();
        recorder.setFilePath(path);
    }
    void writeFile(const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QTemporaryDir dir;
    // Built from dir, so dir has to stay declared above it.
    QString path = dir.filePath(QStringLiteral("midi.rec"));
    Collector collector;
    // Declared last and so destroyed first, while the collector it points to still exists.
    RecordAndPlayback recorder{&collector};
};

} // namespace

TEST_F(RecordAndPlaybackTest, RecordsBigEndianRecordsAndTruncatesOnANewRecording)
{
    ASSERT_TRUE(recorder.startRecording());
    recorder.record(veyMidiMessage({0x90, 0x40, 0x7F}));
    recorder.record(veyMidiMessage({0xF8}));
    recorder.stop();
    recorder.record(veyMidiMessage({0x80, 0x40, 0x00})); // not recording any more

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Two 12-byte headers plus 3 and 1 message bytes make 28. A third record here would mean that
    // record() still wrote after stop().
    ASSERT_EQ(data.size(), 2 * 12 + 3 + 1);
    // The first record has its time at bytes 0 to 7, its length at 8 to 11 and its message at 12
    // to 14. The second starts at 15, which puts its length at 23 and its single byte at 27.
    EXPECT_EQ(data.mid(8, 4), QByteArray::fromHex("00000003"));
    EXPECT_EQ(data.mid(12, 3), QByteArray::fromHex("90407f"));
    EXPECT_EQ(data.mid(23, 5), QByteArray::fromHex("00000001f8"));
    QDataStream in(data);
    qint64 first = -1;
    in >> first;
    EXPECT_GE(first, 0);
    file.close();

    // Starting again and stopping at once must leave nothing of the 28 bytes.
    ASSERT_TRUE(recorder.startRecording());
    recorder.stop();
    EXPECT_EQ(QFile(path).size(), 0);

    // The folder does not exist, so the file can be opened neither for writing nor for reading,
    // and a failed start must leave the state Idle.
    recorder.setFilePath(dir.filePath(QStringLiteral("no/such/folder/midi.rec")));
    EXPECT_FALSE(recorder.startRecording());
    EXPECT_FALSE(recorder.startPlayback());
    EXPECT_EQ(recorder.state(), RecordAndPlayback::Idle);
}

TEST_F(RecordAndPlaybackTest, PlaybackRepeatsTheRecordsAtTheirOffsets)
{
    writeFile(records({{0, QByteArray::fromHex("b00701")},
                       {40, QByteArray::fromHex("b00702")},
                       {80, QByteArray::fromHex("b00703")}}));
    const qint64 started = collector.clock.elapsed();
    ASSERT_TRUE(recorder.startPlayback());
    // Six messages are two full passes over the three records.
    ASSERT_TRUE(qm25test::waitUntil([&] { return collector.count() >= 6; }));
    recorder.stop();
    EXPECT_EQ(recorder.state(), RecordAndPlayback::Idle);

    std::lock_guard<std::mutex> lock(collector.mutex);
    // The last byte counts 1, 2, 3 and then starts over, which i % 3 reproduces.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(collector.received[i],
                  (std::vector<unsigned char>{0xB0, 0x07, static_cast<unsigned char>(1 + i % 3)}));
    // Each pass restarts the clock: the offsets within a pass are kept (never early). A pass starts
    // no sooner than playback, or than the delivery of the last record before it; its first record
    // may come late on a loaded machine, so the offsets count from there (1 ms apart from reading
    // a millisecond clock).
    const qint64 passStarts[] = {started, collector.times[2]};
    // Pass 0 checks times[1] and times[2] against the start; pass 1 checks times[4] and times[5]
    // against times[2], the end of the pass before.
    for (size_t pass : {size_t(0), size_t(1)}) {
        EXPECT_GE(collector.times[3 * pass + 1] - passStarts[pass], 40 - 1) << "pass " << pass;
        EXPECT_GE(collector.times[3 * pass + 2] - passStarts[pass], 80 - 1) << "pass " << pass;
    }
}

TEST_F(RecordAndPlaybackTest, CorruptOrEmptyFilesPlayWhatIsSoundAndStop)
{
    const QByteArray sound = records({{0, QByteArray::fromHex("903c40")}});
    QByteArray huge;
    {
        QDataStream out(&huge, QIODevice::WriteOnly);
        // A bare header that announces 0xFFFFFFF0 bytes with none behind it, so the length cannot
        // be taken at its word.
        out << qint64(0) << quint32(0xFFFFFFF0u);
    }
    const QByteArray cases[] = {
        sound + huge,                                 // a length of almost 4 GiB
        sound + sound.left(7),                        // a truncated record
        sound + records({{0, QByteArray()}}) + sound, // a zero-length record
    };
    for (const QByteArray& data : cases) {
        writeFile(data);
        // Done while the recorder is stopped. Only received is emptied, so its indices no longer
        // match those of times; this test does not use the times.
        collector.received.clear();
        ASSERT_TRUE(recorder.startPlayback());
        // The first two files hold one sound record each, so three arrivals also show that
        // playback starts over after meeting the bad part.
        ASSERT_TRUE(qm25test::waitUntil([&] { return collector.count() >= 3; }));
        recorder.stop();
        std::lock_guard<std::mutex> lock(collector.mutex);
        for (const auto& message : collector.received)
            EXPECT_EQ(message, (std::vector<unsigned char>{0x90, 0x3C, 0x40}));
    }

    writeFile(QByteArray());
    collector.received.clear();
    ASSERT_TRUE(recorder.startPlayback());
    // An empty file counts as a successful start, and playback stays running until stop() although
    // it has nothing to deliver.
    EXPECT_TRUE(recorder.isRunning());
    recorder.stop();
    EXPECT_FALSE(recorder.isRunning());
    EXPECT_EQ(collector.count(), 0u);
}

TEST(AdapterRecorderTest, TheAdapterRecordsItsInputAndPlaysItBackThroughItsInputPath)
{
    // The translators have to be registered before the adapter is built, because the mode property
    // is used through one of them.
    registerMappingTranslators();
    QTemporaryDir dir;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    StateNode parent{nullptr, "Assignments", map};
    auto adapter = vey::makeRefcounted<veyAssignments::Midi::DeviceAdapter>(
        veyIdentifiedDevice::create("Pad", "Pad"), &parent, "Pad", map);
    const QString path = dir.filePath(QStringLiteral("midi.rec"));
    adapter->recorder()->setFilePath(path);
    auto mode = translatorCast<StringListTranslator>(map->findProperty("/Assignments/Pad/RecordAndPlayback"));
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->entries(), (QStringList{"Stopped", "Record", "Play"}));

    adapter->startThread(); // input reaches nothing without the script thread
    mode->setCurrentIndex(1);
    const veyMidiMessage played({0xB0, 0x07, 0x11});
    adapter->processMidi(nullptr, 1, &played);
    mode->setCurrentIndex(0);
    // One record: a 12-byte header and the 3 bytes of the control change.
    EXPECT_EQ(QFile(path).size(), 12 + 3);

    // Played back messages reach the adapter's own listeners (here: its log).
    mode->setCurrentIndex(2);
    EXPECT_EQ(adapter->recorder()->state(), RecordAndPlayback::Playing);
    // If this choice were obeyed, the new recording would truncate the file; the size check below
    // would notice that as well.
    mode->setCurrentIndex(1);
    EXPECT_EQ(adapter->recorder()->state(), RecordAndPlayback::Playing) << "Record only from Stopped";
    mode->setCurrentIndex(0);
    EXPECT_EQ(adapter->recorder()->state(), RecordAndPlayback::Idle);
    EXPECT_EQ(QFile(path).size(), 12 + 3) << "playback does not record again";

    adapter->recorder()->setFilePath(dir.filePath(QStringLiteral("missing/midi.rec")));
    mode->setCurrentIndex(2);
    // The property itself goes back to Stopped, so it shows the real state and not the failed
    // request.
    EXPECT_EQ(mode->currentIndex(), 0) << "a file that cannot be opened leaves it stopped";
}
