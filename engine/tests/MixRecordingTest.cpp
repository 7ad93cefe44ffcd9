// Recording the mix as a DJ does it: Record on the screen's recorder, blocks rendered by the
// audio thread, Record off, and a WAV file on the chosen drive that holds what was heard. Also
// what the DJ is told when the drive fills up, is pulled or is too slow.

#include "core/tests/StateTreeTestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/Mixer.h>
#include <engine/preferences/RecorderControl.h>

#include "dsp/patch/X7File.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace deckprops;

namespace {

constexpr int Rate = 48000;
constexpr int Block = 256;

// Polls for up to ten seconds while running the event loop. Signals queued to this thread arrive
// only that way, so a plain sleep would never see a failure reported by the writer.
template <class F> bool waitFor(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A recorded file, parsed. Samples interleaved, scaled back to floats.
struct Wave
{
    bool valid = false;
    uint32_t riffSize = 0, dataSize = 0, rate = 0;
    int channels = 0, bits = 0;
    qint64 fileSize = 0;
    std::vector<float> samples;
};

// Reads a recording back. A file that is absent or has another layout returns with valid still
// false, so callers can also poll a file that is still being written.
Wave readWave(const QString& path)
{
    Wave w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return w;
    const QByteArray b = f.readAll();
    w.fileSize = b.size();
    // Only the plain 44-byte header is accepted, with the data chunk starting at byte 36.
    if (b.size() < 44 || b.left(4) != "RIFF" || b.mid(8, 8) != "WAVEfmt " || b.mid(36, 4) != "data")
        return w;
    // Reads n bytes as a little-endian number: 80 BB 00 00 gives 0xBB80, which is 48000.
    auto u = [&](int at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | uint8_t(b[at + i]);
        return v;
    };
    w.riffSize = u(4, 4);
    w.channels = int(u(22, 2));
    w.rate = u(24, 4);
    w.bits = int(u(34, 2));
    w.dataSize = u(40, 4);
    // Bounded by the size in the header and by the real length of the file, so a header that
    // promises too much does not read past the end.
    for (qint64 at = 44; at + 3 <= 44 + qint64(w.dataSize) && at + 3 <= b.size(); at += 3) {
        // Moves the 24-bit sign to the top bit and back down to extend it: FF FF FF becomes
        // FFFFFF00 and then -1.
        int32_t s = int32_t(u(int(at), 3) << 8) >> 8;
        w.samples.push_back(float(s) / 8388608.0f);
    }
    w.valid = true;
    return w;
}

// The signal the audio thread hands over: a different ramp on each side, so that order,
// channel and every lost block show.
float sampleAt(int64_t frame, int channel)
{
    // The left side runs from -0.25 to just under 0.25 and the right one 0.1 higher, so neither
    // clips. The ramp repeats after 20000 frames, which is no whole number of 256-frame blocks, so
    // a missing block shifts what follows visibly.
    return float((frame * 7 + channel * 3001) % 20000) / 40000.0f - 0.25f + (channel ? 0.1f : 0.0f);
}

// Holds back or refuses the writes of one file, as a slow or pulled drive does.
struct DriveBehaviour
{
    // Seeks, writes and new opens fail while this is set.
    std::atomic<bool> pulled{false};
    // Writes wait while this is set; releaseDrive ends the wait.
    std::atomic<bool> stalled{false};
    std::mutex lock;
    std::condition_variable resumed;
};

class TroubledFile : public X7File
{
public:
    // Takes over the real file and deletes it at the end. The drive is only referred to and has to
    // outlive this object.
    TroubledFile(X7File* real, DriveBehaviour& drive) : m_real(real), m_drive(drive) {}
    ~TroubledFile() override { delete m_real; }
    int64_t size() const override { return m_real->size(); }
    int64_t tell() const override { return m_real->tell(); }
    bool seek(int64_t position) override { return !m_drive.pulled && m_real->seek(position); }
    int64_t read(void* b, int64_t n) override { return m_real->read(b, n); }
    bool write(const void* data, int64_t length) override
    {
        std::unique_lock<std::mutex> lock(m_drive.lock);
        // Waits in the thread that writes. The pulled flag is read after the wait, so a drive that
        // goes away during a stall still makes the write fail.
        m_drive.resumed.wait(lock, [this] { return !m_drive.stalled.load(); });
        return !m_drive.pulled && m_real->write(data, length);
    }

private:
    X7File* m_real;
    DriveBehaviour& m_drive;
};

// A mixer with its recorder control in a small state tree, and a temporary folder as the drive.
// Tests press the buttons through properties and play the audio thread themselves with render.
struct RecordingRig
{
    explicit RecordingRig(bool player = true)
    {
        registerMappingTranslators();
        // Set before the control is created. As a player it records to the chosen drive; otherwise
        // recordings go to the temporary folder.
        map->findProperty("/Configuration/Player")
            ->setState(StateValue::makeTwoState(player, player, "false", "true", false));
        // Entry 0 stands for no drive and entry 1 is the temporary folder, selected from the
        // start.
        map->findProperty("/Client/Librarian/DevicesController/RecordingDevices")
            ->setState(StateValue::makeStringList(1, 0, QStringList{"No drive", drive.path()}, 0, false));
        mixer.setSampleRate(Rate, Block);
        // The nesting of these nodes gives the path /Engine/Mixer/Recorder that at() looks under.
        engine = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Engine", map);
        node = vey::makeRefcounted<RefcountedStateNode>(engine.get(), "Mixer", map);
        control = vey::makeRefcounted<RecorderControl>(node.get(), "Recorder", map,
                                                       vey::refptr<ChannelRecorder>(&mixer.recorder()));
        QObject::connect(control.get(), &RecorderControl::recordingFailed, [this] { ++failures; });
    }
    ~RecordingRig()
    {
        // Comes first, because a write still waiting on a stalled drive could hold up the end of
        // the recording.
        releaseDrive();
        control->detach(false);
    }

    // The audio thread's blocks.
    void render(int blocks)
    {
        std::vector<float> left(Block), right(Block);
        for (int b = 0; b < blocks; ++b) {
            for (int f = 0; f < Block; ++f) {
                // The frame count runs on over calls and recordings, so a second recording starts
                // where the first one stopped on the ramp.
                left[size_t(f)] = sampleAt(rendered + f, 0);
                right[size_t(f)] = sampleAt(rendered + f, 1);
            }
            float* in[2] = {left.data(), right.data()};
            // No output buffers: the recorder only has to take the input.
            float* out[2] = {nullptr, nullptr};
            int context = 0;
            mixer.recorder().process(2, in, 2, out, Block, &context, nullptr);
            rendered += Block;
        }
    }
    void useTroubledDrive()
    {
        // Each file the recorder opens, later parts included, goes through the same drive
        // behaviour.
        mixer.recorder().setFileOpener([this](const QByteArray& path) -> X7File* {
            if (behaviour.pulled)
                return nullptr;
            X7File* real = X7File_stdio::open(path.constData(), 1);
            return real ? new TroubledFile(real, behaviour) : nullptr;
        });
    }
    void releaseDrive()
    {
        {
            // Changed under the lock so that a writer which has just tested the flag cannot miss
            // the wake-up and sleep on.
            std::lock_guard<std::mutex> lock(behaviour.lock);
            behaviour.stalled = false;
        }
        behaviour.resumed.notify_all();
    }
    QString sessions(const QString& name = QString()) const
    {
        return drive.path() + "/Sessions" + (name.isEmpty() ? QString() : "/" + name);
    }
    Property* at(const char* name) const
    {
        return map->findProperty("/Engine/Mixer/Recorder/" + QByteArray(name)).get();
    }

    // Declared first and so destroyed last: the folder is deleted only after the mixer and the
    // control are gone.
    QTemporaryDir drive;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    Mixer mixer{1};
    vey::refptr<RefcountedStateNode> engine, node;
    vey::refptr<RecorderControl> control;
    DriveBehaviour behaviour;
    int64_t rendered = 0;
    int failures = 0;
};

// Every frame of the file is the frame that was rendered, within the dither's one step.
void expectHeard(const Wave& w, int64_t firstFrame, int64_t frames)
{
    // An ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 24);
    EXPECT_EQ(w.rate, uint32_t(Rate));
    // Two channels of three bytes make six bytes a frame.
    EXPECT_EQ(w.dataSize, uint32_t(frames * 6));
    // The RIFF size leaves out its own eight-byte header.
    EXPECT_EQ(qint64(w.riffSize), w.fileSize - 8);
    ASSERT_EQ(int64_t(w.samples.size()), frames * 2);
    // Counted and checked once, so a shifted file gives one failure and not thousands. A sample
    // may be off by up to 2.5 steps of 24 bits.
    int wrong = 0;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c)
            if (std::fabs(w.samples[size_t(f * 2 + c)] - sampleAt(firstFrame + f, c)) > 2.5f / 8388608.0f)
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST(MixRecordingTest, RecordPlayStopLeavesTheMixOnTheDrive)
{
    RecordingRig rig;
    setOn(rig.at("Record"), true);
    EXPECT_TRUE(isOn(rig.at("Active")));
    EXPECT_EQ(text(rig.at("FileName")), QStringLiteral("Session-0001.wav"));
    // The recorder reports 2 while it records and 0 once it has stopped.
    EXPECT_EQ(rig.mixer.recorder().recorderState(), 2);
    rig.render(400);
    // The mixer's idle step shows the time recorded: 102400 frames at 48 kHz.
    rig.control->idle();
    EXPECT_EQ(text(rig.at("RecordTime")), QStringLiteral("00:00:02"));
    // 102400 / 48000 is 2.13 seconds: 2 in the time text and 1 as the tenth.
    EXPECT_EQ(integer(rig.at("RecordTimeDecimals")), 1);
    setOn(rig.at("Record"), false);
    // Checked without waiting: switching Record off has to return with the file finished, and the
    // next lines read it straight away.
    EXPECT_EQ(rig.mixer.recorder().recorderState(), 0);
    EXPECT_FALSE(isOn(rig.at("Active")));
    EXPECT_EQ(text(rig.at("RecordTime")), QStringLiteral("00:00:00"));
    expectHeard(readWave(rig.sessions("Session-0001.wav")), 0, 400 * Block);

    // The next recording takes the next number; a deleted first one frees its number again.
    setOn(rig.at("Record"), true);
    rig.render(3);
    setOn(rig.at("Record"), false);
    // Starts at frame 102400, where the first recording ended. Audio carried over from that one
    // would show up here.
    expectHeard(readWave(rig.sessions("Session-0002.wav")), 400 * Block, 3 * Block);
    ASSERT_TRUE(QFile::remove(rig.sessions("Session-0001.wav")));
    setOn(rig.at("Record"), true);
    EXPECT_EQ(text(rig.at("FileName")), QStringLiteral("Session-0001.wav"));
    // Ending with Abort is the user's choice, so no message may appear.
    setOn(rig.at("Abort"), true);
    EXPECT_TRUE(rig.control->recorderMessage().isEmpty());
}

TEST(MixRecordingTest, AStartThatCannotHappenSaysWhyAndLeavesNothingBehind)
{
    struct Case
    {
        const char* what;
        int drive;
        bool fileAlreadyOpen;
        const char* message;
    } cases[] = {
        {"no drive chosen", 0, false, "Unable to create destination directory on the selected device"},
        {"recorder still holds a file", 1, true,
         "Unable to start recording; could not open file for writing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRig rig;
        QTemporaryDir cwd;
        const QString before = QDir::currentPath();
        // With no drive chosen, a relative path would put Sessions into the working directory. An
        // empty folder takes its place so that the check below can see it.
        QDir::setCurrent(cwd.path());
        setSelectedIndex(rig.map->findProperty("/Client/Librarian/DevicesController/RecordingDevices").get(),
                         c.drive);
        if (c.fileAlreadyOpen) {
            // Opened on the recorder directly, without the control knowing, so the control's own
            // attempt to open a file fails.
            EXPECT_TRUE(rig.mixer.recorder().open(QFileInfo(rig.drive.path() + "/held.wav")));
        }
        setOn(rig.at("Record"), true);
        // Put back before the checks, and before the temporary folder is deleted at the end of the
        // round.
        QDir::setCurrent(before);
        EXPECT_EQ(rig.control->recorderMessage(), QString::fromUtf8(c.message));
        // The button has to fall back by itself, or the screen would show a recording that never
        // began.
        EXPECT_FALSE(isOn(rig.at("Record")));
        EXPECT_FALSE(isOn(rig.at("Active")));
        EXPECT_TRUE(text(rig.at("FileName")).isEmpty());
        EXPECT_FALSE(QDir(cwd.path() + "/Sessions").exists());
        // Lets go of the file held in the second case before the rig is taken down.
        rig.mixer.recorder().stopRecording();
    }
}

TEST(MixRecordingTest, AFullDriveStopsTheRecordingAndKeepsWhatWasRecorded)
{
    RecordingRig rig;
    uint64_t available = 300ull << 20;
    // The provider refers to the local variable, so changing available changes what the next check
    // measures.
    rig.control->setSpaceProvider([&](const QByteArray&, RecorderControl::SpaceInfo& s, QString&) {
        s.capacity = 16ull << 30;
        s.free = s.available = available;
        return true;
    });
    // 300 MiB is little enough for the warning but not yet critical.
    rig.control->checkFreeSpace();
    EXPECT_TRUE(isOn(rig.at("WarningDiskSpace")));
    EXPECT_FALSE(isOn(rig.at("CriticalDiskSpace")));

    // Too little before a recording: only the message says so.
    available = 99ull << 20;
    rig.control->checkFreeSpace();
    EXPECT_EQ(rig.control->recorderMessage(),
              QStringLiteral(
                  "There is not enough space on this device to record. Please choose another destination."));
    EXPECT_FALSE(isOn(rig.at("CriticalDiskSpace")));
    EXPECT_EQ(rig.failures, 0);

    // Enough to start recording, though still in the range of the warning.
    available = 200ull << 20;
    setOn(rig.at("Record"), true);
    rig.render(50);
    available = 50ull << 20;
    // The check itself stops the running recording at 50 MiB and closes the file properly, so all
    // 50 blocks can be read back.
    rig.control->checkFreeSpace();
    EXPECT_EQ(
        rig.control->recorderMessage(),
        QStringLiteral("Recording has stopped because destination drive is low on space. Recording saved as "
                       "\"Session-0001.wav\"."));
    EXPECT_TRUE(isOn(rig.at("CriticalDiskSpace")));
    EXPECT_FALSE(isOn(rig.at("Record")));
    EXPECT_FALSE(isOn(rig.at("Active")));
    EXPECT_EQ(rig.failures, 1);
    expectHeard(readWave(rig.sessions("Session-0001.wav")), 0, 50 * Block);

    // The flag holds until the drive has room again.
    rig.control->checkFreeSpace();
    // Still 50 MiB, but nothing is recording any more: the flag stays and the failure is not
    // reported again.
    EXPECT_TRUE(isOn(rig.at("CriticalDiskSpace")));
    EXPECT_EQ(rig.failures, 1);
    // 600 MiB clears both flags in a single check.
    available = 600ull << 20;
    rig.control->checkFreeSpace();
    EXPECT_FALSE(isOn(rig.at("CriticalDiskSpace")));
    EXPECT_FALSE(isOn(rig.at("WarningDiskSpace")));

    // A drive that cannot be measured leaves the flags alone.
    rig.control->setSpaceProvider([](const QByteArray&, RecorderControl::SpaceInfo&, QString& e) {
        e = "gone";
        return false;
    });
    rig.control->checkFreeSpace();
    // The failed measurement leaves 0 bytes available, which must not be taken for a full drive.
    EXPECT_EQ(rig.control->spaceInfo().available, 0u);
    EXPECT_FALSE(isOn(rig.at("WarningDiskSpace")));
}

TEST(MixRecordingTest, APulledDriveEndsTheRecordingWithAClearErrorAndKeepsWhatWasWritten)
{
    RecordingRig rig;
    rig.useTroubledDrive();
    setOn(rig.at("Record"), true);
    rig.render(100);
    // Written and sized on the drive before it goes.
    const int64_t written = 100 * Block;
    // Polls until the header on disk counts all 100 blocks, 25600 * 6 = 153600 bytes. This relies
    // on the writer updating the sizes while it records, not just at the stop.
    const bool drained =
        waitFor([&] { return readWave(rig.sessions("Session-0001.wav")).dataSize == written * 6; });
    rig.behaviour.pulled = true;
    // These 20 blocks are accepted for a file that can no longer be written, which is what brings
    // out the error.
    rig.render(20);
    const bool reported = waitFor([&] { return rig.failures > 0; });
    ASSERT_TRUE(drained);
    ASSERT_TRUE(reported);
    EXPECT_EQ(rig.control->recorderMessage(), QStringLiteral("Error when writing to device."));
    EXPECT_EQ(rig.mixer.recorder().recorderState(), 0);
    EXPECT_FALSE(isOn(rig.at("Record")));
    EXPECT_FALSE(isOn(rig.at("Active")));
    EXPECT_TRUE(text(rig.at("FileName")).isEmpty());
    // The header can no longer be corrected either, so it must already describe exactly the 100
    // blocks written before.
    const Wave w = readWave(rig.sessions("Session-0001.wav"));
    expectHeard(w, 0, written);
}

TEST(MixRecordingTest, ADriveTooSlowReportsItAfterWritingEverythingAccepted)
{
    RecordingRig rig;
    rig.useTroubledDrive();
    setOn(rig.at("Record"), true);
    // Set after Record is on, so that creating the file is not held up and only the audio has to
    // wait.
    rig.behaviour.stalled = true;
    // Four seconds of ring and then some: the rest is dropped, never the audio thread held.
    const int64_t ringFrames = int64_t(Rate) * 32 / (Block * 8 + 12) * Block;
    // 795 blocks, 50 more than the ring holds. A recorder that waited for room would hang here,
    // since the drive is released only afterwards.
    rig.render(int(ringFrames / Block) + 50);
    const uint64_t accepted = rig.mixer.recorder().framesRecorded();
    rig.releaseDrive();
    const bool reported = waitFor([&] { return rig.failures > 0; });
    ASSERT_TRUE(reported);
    EXPECT_EQ(rig.control->recorderMessage(),
              QStringLiteral("Recording was stopped because drive speed is too slow to record. Please record "
                             "to another drive."));
    // The writer may hold one block out of the ring while the drive stalls.
    EXPECT_GE(int64_t(accepted), ringFrames);
    EXPECT_LE(int64_t(accepted), ringFrames + Block);
    // Some frames must really have been dropped, or the test would prove nothing.
    EXPECT_LT(int64_t(accepted), rig.rendered);
    // What was accepted is an unbroken run from frame 0: no block is taken after a gap.
    expectHeard(readWave(rig.sessions("Session-0001.wav")), 0, int64_t(accepted));
}

TEST(MixRecordingTest, ALongRecordingGoesOnInPartFilesThatFollowTheChosenName)
{
    RecordingRig rig;
    // Parts of 100 blocks each.
    rig.mixer.recorder().setSplitLimit(44 + 100 * Block * 6);
    // An empty file already has the name of the second part, so the recording has to move on to
    // part3 and part4.
    QFile existing(rig.sessions("Session-0001.part2.wav"));
    ASSERT_TRUE(QDir().mkpath(rig.sessions()));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    setOn(rig.at("Record"), true);
    // Two full parts and one of 50 blocks.
    rig.render(250);
    // Stopped at once: parts the writer cuts while it drains at the stop are renamed too.
    setText(rig.at("FileName"), "Friday");
    setOn(rig.at("Record"), false);
    const Wave first = readWave(rig.sessions("Friday.wav"));
    const Wave second = readWave(rig.sessions("Friday.part3.wav"));
    const Wave third = readWave(rig.sessions("Friday.part4.wav"));
    ASSERT_TRUE(first.valid && second.valid && third.valid);
    const int64_t a = 100 * Block, b = 100 * Block, c = 50 * Block;
    // A full part reaches the limit exactly and does not go over it.
    EXPECT_EQ(qint64(first.fileSize), 44 + a * 6);
    // The file that was there before is not part of the recording, so it is neither overwritten
    // nor renamed.
    EXPECT_TRUE(QFile::exists(rig.sessions("Session-0001.part2.wav")));
    expectHeard(first, 0, a);
    // Each part begins at the frame after the last one of the part before, so nothing is lost or
    // repeated at a cut.
    expectHeard(second, a, b);
    expectHeard(third, a + b, c);
}

TEST(MixRecordingTest, RecordingsOffAPlayerInOneSecondGetTheirOwnFiles)
{
    QTemporaryDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    // Set before the rig exists. The inner block ends the rig before the variable is put back and
    // the folder goes away.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    {
        RecordingRig rig(false);
        // The clock stands still, so both recordings want the same name and the second gets _1.
        rig.control->setClock([] { return QDateTime(QDate(2026, 12, 19), QTime(23, 5, 9)); });
        QStringList names;
        for (int i = 0; i < 2; ++i) {
            setOn(rig.at("Record"), true);
            names << text(rig.at("FileName"));
            rig.render(2);
            // Quitting must end the recording and complete its file, just as switching Record off
            // does.
            rig.control->onAboutToQuit();
        }
        EXPECT_EQ(names,
                  QStringList({"Session_2026-12-19_23-05-09.wav", "Session_2026-12-19_23-05-09_1.wav"}));
        expectHeard(readWave(temp.path() + "/" + names[0]), 0, 2 * Block);
        expectHeard(readWave(temp.path() + "/" + names[1]), 2 * Block, 2 * Block);
        // The temporary folder is not ours to remove, even when empty.
        setOn(rig.at("Record"), true);
        rig.control->onAboutToQuit();
    }
    EXPECT_TRUE(QDir(temp.path()).exists());
    qputenv("TMPDIR", before);
}

TEST(MixRecordingTest, ResetWithDeletingRemovesTheFilesAndTheEmptySessionsFolder)
{
    RecordingRig rig;
    rig.mixer.recorder().setSplitLimit(44 + 10 * Block * 6);
    setOn(rig.at("Record"), true);
    // 15 blocks with a limit of 10 give two files.
    rig.render(15);
    setOn(rig.at("Abort"), true);
    // Abort ends the recording but leaves both files on the drive.
    EXPECT_EQ(QDir(rig.sessions()).entryList(QDir::Files).size(), 2);
    // Names both files to the control again after the abort, so that the reset has a recording and
    // a further part to delete.
    rig.control->setRecordingFile(QFileInfo(rig.sessions("Session-0001.wav")));
    rig.control->onRecordSplit("Session-0001.part2.wav");
    rig.control->resetRecording(true);
    // The folder goes because deleting the two files emptied it; the drive's own folder must stay.
    EXPECT_FALSE(QDir(rig.sessions()).exists());
    EXPECT_TRUE(QDir(rig.drive.path()).exists());
}

TEST(MixRecordingTest, ADriveWithANameBeyondAsciiRecords)
{
    RecordingRig rig;
    // An umlaut and a music note, so a path squeezed into Latin-1 or ASCII on its way to the file
    // would not match the folder.
    const QString folder = rig.drive.path() + QStringLiteral("/S\u00e4tze \u266b");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Replaces the rig's device list, with the new folder as the selected entry 1.
    rig.map->findProperty("/Client/Librarian/DevicesController/RecordingDevices")
        ->setState(StateValue::makeStringList(1, 1, QStringList{"No drive", folder}, 0, false));
    setOn(rig.at("Record"), true);
    rig.render(10);
    setOn(rig.at("Record"), false);
    EXPECT_TRUE(rig.control->recorderMessage().isEmpty());
    expectHeard(readWave(folder + "/Sessions/Session-0001.wav"), 0, 10 * Block);
}
