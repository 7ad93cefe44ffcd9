/*
 * Tests the track data objects of a library from load to save. A fixture builds a temporary drive
 * with a library database, a factory for the objects and a fake decoder; the tests store rows, ask
 * a factory for an object and check what it loads, signals and writes back. Saves, analyses and
 * renderings end after the call that started them, so tests poll with waitUntil, often pumping the
 * Qt event loop, before they read a result. Rows are read back past the database's cache, and
 * several tests release their object first, so that what they see next comes from storage and not
 * from memory.
 */
#include "library/tests/JobTestSupport.h"
#include "library/tests/RecordingLibraryController.h"

#include "library/analysis/AnalysisController.h"
#include "library/analysis/AnalysisManager.h"
#include "engine/audiofile/BeatGrid.h"
#include "engine/audiofile/TrackDataChunk.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "network/file/veyFileFactory.h"
#include "network/file/veyStdFile.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/sqlite/Statement.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "library/trackdata/LibrarianTrackData.h"
#include "library/models/AbstractCollectionModel.h"
#include "library/trackdata/LibrarianTrackDataFactory.h"
#include "library/trackdata/LibrarianTrackPreviewData.h"
#include "library/trackdata/MetadataReading.h"
#include "translators/Int64ArrayTranslator.h"
#include "translators/IntegerTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/SerialThreadPool.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <taglib/id3v2tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace jobtest;
using librarian::Blob;
using librarian::blobOf;
using librarian::bytesOf;
using librarian::PerformanceData;
using librarian::Track;

// A decoder that reads silence and carries the offsets of imported analyses.
class FakeReader : public veyAudioFormatReader
{
public:
    // The reader counts as open from construction, so code that looks at m_opened needs no call of
    // open() first.
    FakeReader() : veyAudioFormatReader(nullptr) { m_opened = true; }
    bool open() override { return true; }
    // The clone goes through the copy constructor below, so it keeps the length and the offset of
    // its original and shares no state with it.
    std::unique_ptr<veyAudioFormatReader> clone() override { return std::make_unique<FakeReader>(*this); }
    void close() override {}
    unsigned numChannels() override { return 2; }
    unsigned sampleRate() override { return 44100; }
    uint64_t lengthInFrames() override { return frames; }
    // Reports a full read for any position, even past the end, so a caller has to take the limit
    // from lengthInFrames(). numSamples counts single values, not frames: one stereo frame is two
    // of them.
    unsigned readInterleaved(float* destination, uint64_t, unsigned numSamples) override
    {
        std::fill(destination, destination + numSamples, 0.0f);
        return numSamples;
    }
    // The shift in samples that a load adds to imported positions: with 1024 here, a cue stored at
    // 1000 loads at 2024.
    int sampleOffsetForRekordbox() override { return rekordboxOffset; }

    // One minute at the reader's own rate, 2,646,000 frames. It has to agree with the minute that
    // analysedGrid() assumes.
    uint64_t frames = 44100 * 60;
    int rekordboxOffset = 0;

    // Written by hand because the base is built afresh with a null argument instead of being
    // copied. A field added to this class has to be copied here as well, or clones fall back to
    // its default.
    FakeReader(const FakeReader& other) : veyAudioFormatReader(nullptr)
    {
        m_opened = true;
        frames = other.frames;
        rekordboxOffset = other.rekordboxOffset;
    }
};

// A waveform blob of count entries of the given size, total entries declared.
QByteArray waveformBlob(int entrySize, int count, int total, uint8_t fill)
{
    WaveformData waveform(entrySize);
    // The declared total is independent of the entries supplied. waveformBlob(6, 100, 250, 1)
    // holds 600 bytes of entries and announces 250, which is what one chunk of a longer waveform
    // looks like.
    waveform.totalEntries = uint32_t(total);
    waveform.entries.assign(size_t(count * entrySize), fill);
    // The summary gets the same fill value as the entries, so a test can tell which chunk a
    // summary was taken from.
    std::fill(waveform.summaryEntry.begin(), waveform.summaryEntry.end(), fill);
    return writeWaveform(waveform);
}

// A grid as the analyser delivers it: two anchors at a constant tempo over a minute.
vey::refptr<BeatGrid> analysedGrid(double bpm, double firstBeat = 1000.0)
{
    const double rate = 44100.0;
    // Samples per beat: 128 BPM gives 60 / 128 * 44100 = 20671.875.
    const double spb = 60.0 / bpm * rate;
    const double length = 60.0 * rate;
    // The cast drops the broken beat at the end, so the last anchor stays within the track. At 128
    // BPM from sample 1000, 2645000 / 20671.875 = 127.95 becomes 127, which puts the second anchor
    // at 2626328.125 of 2646000.
    const auto beats = uint32_t((length - firstBeat) / spb);
    BeatAnchorCollection::Anchors anchors{BeatAnchor{firstBeat, 0, beats, 0},
                                          BeatAnchor{firstBeat + beats * spb, int64_t(beats), 0, 0}};
    // The collection holds a start and an end anchor; the first one's beat count spans the
    // distance to the second, and the second has no beats after it.
    return vey::makeRefcounted<BeatGrid>(anchors, rate, length);
}

// Shared ground of the tests: one drive, one library and one factory per test. The objects depend
// on each other in the order SetUp builds them, and TearDown lets them go roughly backwards, so a
// new member needs its place in both.
class TrackDataTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // Set before the librarian exists, so that a lookup of the system root made while it is
        // built or used finds the temporary directory instead of the machine's own drives.
        qputenv("QM25_SYSROOT", m_dir.path().toLocal8Bit());
        // The folder has to exist before storeTrack() runs, because QFile creates a file but not
        // the directories above it.
        QDir(m_dir.path()).mkpath("media/usb1/Music");
        m_fileFactory = std::make_shared<veyFileFactory>(false);
        m_librarian = std::make_shared<librarian::Librarian>(
            [](librarian::LoggingObject::Level, const std::string&, const std::string&) {}, m_fileFactory,
            42);
        // No a.flac exists yet. The path serves to reach the library of its drive, which is then
        // kept for the whole test.
        m_database = m_librarian->databaseForPathAndType(music("a.flac").toStdString(),
                                                         librarian::EDatabaseType::Library);
        ASSERT_NE(m_database, nullptr);
        // Built on the database, so TearDown releases it before m_database.
        m_scope = std::make_unique<librarian::Database::ThreadConnectionScope>(m_database);
        AnalysisManager::Options options;
        // The manager runs zero analyses at a time: an analysis started through this factory stays
        // queued. Tests that need a running analyser build a factory of their own. The last
        // argument is the device kind, 0 for anything that is not a player.
        m_factory = vey::makeRefcounted<LibrarianTrackDataFactory>(
            m_librarian, m_fileFactory, std::make_unique<AnalysisManager>(0, options), 58.0, 195.0, 0);
        m_controller = vey::makeRefcounted<RecordingLibraryController>();
        // Track data gets the job controller for its saves from here. The pointer is a plain one
        // into the base fixture, which therefore has to outlive the saves.
        m_controller->jobs = controller.get();
        m_factory->setLibrarianController(m_controller);
        // The opener is static, shared by all track data, and captures this fixture. It reads the
        // two members at each call, so a test can change them midway and the next reader follows.
        ITrackData::setDecoderOpener([this](const QString&) -> std::unique_ptr<veyAudioFormatReader> {
            if (!m_decoders)
                return nullptr;
            auto reader = std::make_unique<FakeReader>();
            reader->rekordboxOffset = m_rekordboxOffset;
            return reader;
        });
    }

    void TearDown() override
    {
        // Cleared first: the opener points into this fixture, and an object still alive during the
        // teardown could otherwise call into it.
        ITrackData::setDecoderOpener({});
        m_factory.reset();
        // Queued deletions of metadata watchers run before the library goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The connection scope, the database and the librarian go in the reverse of the order in
        // which they were made, after the factory that used them.
        m_scope.reset();
        m_database.reset();
        m_librarian.reset();
        ControllerTest::TearDown();
        qunsetenv("QM25_SYSROOT");
    }

    QString music(const QString& name) const { return m_dir.path() + "/media/usb1/Music/" + name; }

    // A library track of an existing file, with its tagged tempo.
    std::shared_ptr<Track> storeTrack(const QString& name, int bpm = 0)
    {
        // An existing file is left as it is. The tests with tagged or audible WAV files write
        // theirs first and then call this for the library row.
        QFile file(music(name));
        if (!file.exists()) {
            file.open(QIODevice::WriteOnly);
            file.close();
        }
        auto track = std::make_shared<Track>();
        // The row holds a relative path while the lookup at the end takes an absolute one. Both
        // have to name the same file, or the function returns null.
        track->m_path.setValue("../Music/" + name.toStdString());
        track->m_title.setValue("Title " + name.toStdString());
        // With the default of 0 the tempo column stays null, which is an untagged track and not
        // one tagged with zero.
        if (bpm > 0)
            track->m_bpm.setValue(bpm);
        EXPECT_EQ(track->store(false, *m_database->connection()), 0);
        // Hands out the librarian's track rather than the local one, so a caller works with the
        // row as the library finds it by path.
        return m_librarian->trackByPath(music(name).toStdString());
    }

    // Writes the performance data of a track. The callback sets the columns a test is about and
    // the others stay null, as in a row that has never been filled.
    void storeRow(const std::shared_ptr<Track>& track, const std::function<void(PerformanceData&)>& fill)
    {
        PerformanceData row;
        // The performance data carries the id of its track; this is what ties the two rows
        // together.
        row.m_id.setValue(track->m_id.value());
        fill(row);
        // A failed ASSERT leaves this helper but not the test that called it, which would run on
        // without its row.
        ASSERT_EQ(m_librarian->savePerformanceData(row, m_database), 0);
        // Without this, an object loaded next could be given the cached row from before the write.
        m_database->performanceDataCache().erase(track->id());
    }

    // Reads the row from the database on each call. Polls depend on the erase, since a cached row
    // would show what is in memory instead of what was saved. The answer can be null, so callers
    // check it before use.
    std::shared_ptr<PerformanceData> storedRow(const std::shared_ptr<Track>& track)
    {
        m_database->performanceDataCache().erase(track->id());
        return m_database->performanceData(track->id());
    }

    // The local reference keeps the object alive until the returned one has been taken. The cast
    // yields null if the factory made another type, which is why tests assert the result.
    vey::refptr<LibrarianTrackData> trackData(const QString& path)
    {
        vey::refptr<ITrackData> object = m_factory->createTrackData(path);
        return vey::refptr<LibrarianTrackData>(dynamic_cast<LibrarianTrackData*>(object.get()));
    }

    QTemporaryDir m_dir;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Database> m_database;
    std::unique_ptr<librarian::Database::ThreadConnectionScope> m_scope;
    vey::refptr<LibrarianTrackDataFactory> m_factory;
    vey::refptr<RecordingLibraryController> m_controller;
    // While false, the opener returns null, as for a file that cannot be decoded.
    bool m_decoders = true;
    // Copied into each reader as it is opened, so a test has to set it before it asks for its
    // track data.
    int m_rekordboxOffset = 0;
};

// The factory's cache is keyed by the file, not by the spelling of its path, and it does not keep
// its objects alive.
TEST_F(TrackDataTest, OneObjectPerFileWhileItIsHeld)
{
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    ASSERT_NE(track, nullptr);

    vey::refptr<LibrarianTrackData> first = trackData(music("a.flac"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->universalId(), track->id());
    EXPECT_EQ(first->title(), "Title a.flac");
    // The detour through "./", and below a symbolic link from another folder, are resolved before
    // the cache is searched, so both give the object already held.
    EXPECT_EQ(trackData(m_dir.path() + "/media/usb1/Music/./a.flac"), first);
    ASSERT_TRUE(QFile::link(music("a.flac"), m_dir.path() + "/link.flac"));
    EXPECT_EQ(trackData(m_dir.path() + "/link.flac"), first);

    // Released by every holder: the next request builds a new object.
    vey::WeakRef<LibrarianTrackData> gone(first.get());
    // This was the last reference, since the factory's own entry does not count as one.
    first.reset();
    EXPECT_FALSE(gone.lock());
    vey::refptr<LibrarianTrackData> second = trackData(music("a.flac"));
    ASSERT_TRUE(second);
    // The new object took over the entry of the dead one. A count of 2 would mean that released
    // tracks pile up in the cache.
    EXPECT_EQ(m_factory->cacheSize(), 1u);

    // A file the library does not hold.
    vey::refptr<LibrarianTrackData> outside = trackData(m_dir.path() + "/elsewhere.flac");
    ASSERT_TRUE(outside);
    // A file without a library row still gets an object, with -1 as its id, so callers need not
    // expect null for it.
    EXPECT_EQ(outside->universalId(), -1);
    EXPECT_FALSE(outside->isBound());
    EXPECT_EQ(outside->fileIdentifier(), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(outside->title(), QString());
}

TEST_F(TrackDataTest, ConcurrentCallersShareTheObjectThatWasPublishedFirst)
{
    storeTrack("a.flac");
    // Each thread writes to its own slot and the slots are read after the join, so the array needs
    // no lock. Two callers may both find nothing cached; the comparison below demands that they
    // still end up with the same object.
    vey::refptr<ITrackData> results[4];
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([this, &result] { result = m_factory->createTrackData(music("a.flac")); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, results[0]);
}

TEST_F(TrackDataTest, AnalysedRowLoadsStatesLevelsWaveformsAndCues)
{
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    CueData cues;
    cues.setQuickCuePosition(2, 4410.0);
    // The blobs of this row are compressed before they are stored. Loop records, in the tests
    // further down, are stored uncompressed, so the two kinds must not be mixed up.
    storeRow(track, [&](PerformanceData& row) {
        row.m_isAnalyzed.setValue(true);
        TrackDataChunk chunk;
        chunk.autoGain = 0.5f;
        chunk.key = 7;
        row.m_trackData.setValue(blobOf(qCompress(chunk.serialize())));
        row.m_overviewWaveFormData.setValue(blobOf(qCompress(waveformBlob(3, 10, 10, 9))));
        row.m_beatData.setValue(blobOf(qCompress(analysedGrid(128.0)->serialize())));
        row.m_quickCues.setValue(blobOf(qCompress(cues.serialize())));
    });

    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    // State 2 is that of a row marked as analysed; a row without the mark gives 0, as the second
    // track below shows.
    EXPECT_EQ(data->detectionState(), 2);
    EXPECT_TRUE(data->isAnalyzed());
    EXPECT_FLOAT_EQ(data->averageLevel(), 0.5f);
    EXPECT_EQ(data->keyIndex(), 7);
    EXPECT_EQ(data->overviewWaveform()->entryCount(), 10u);
    EXPECT_NEAR(data->beatGrid()->bpm(), 128.0, 1e-9);
    EXPECT_EQ(data->cueData()->quickCuePosition(2), 4410.0);

    // Analyser chunks append up to the declared total.
    auto* waveform = const_cast<WaveformData*>(data->highResolutionWaveform());
    // Emptied so that the count starts at zero. Three chunks of 100 entries follow, each declaring
    // 250: they bring the count to 100, then 200, and of the last one 50 entries fit.
    waveform->clear();
    for (uint8_t fill : {1, 2, 3})
        data->onNewHighResolutionWaveChunk(waveformBlob(6, 100, 250, fill));
    EXPECT_EQ(waveform->entryCount(), 250u);
    // The summary is replaced by each chunk rather than added to, so the fill value of the third
    // one is left.
    EXPECT_EQ(waveform->summaryEntry[0], 3);

    // An unanalysed row keeps the placeholder state but still gives its cues.
    const std::shared_ptr<Track> other = storeTrack("b.flac");
    storeRow(other,
             [&](PerformanceData& row) { row.m_quickCues.setValue(blobOf(qCompress(cues.serialize()))); });
    vey::refptr<LibrarianTrackData> fresh = trackData(music("b.flac"));
    // The cues do not depend on the analysis mark: a track that was never analysed can still carry
    // the ones its user set.
    EXPECT_EQ(fresh->detectionState(), 0);
    EXPECT_EQ(fresh->overviewWaveform()->entryCount(), 0u);
    EXPECT_EQ(fresh->cueData()->quickCuePosition(2), 4410.0);
}

TEST_F(TrackDataTest, DamagedCueAndLoopBlobsLoadAsNoneWithAWarning)
{
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    CueData cues;
    cues.setQuickCuePosition(2, 4410.0);
    QByteArray nine = cues.serialize();
    // Byte 7 belongs to the number of cues at the head of the blob. With 9 in it the count is not
    // the expected one, and the whole blob is refused, including the intact cue in slot 2.
    nine[7] = 9;
    LoopData loops;
    loops.setLoopRegion(0, 100.0, 200.0, true);
    std::vector<uint8_t> cut = loopDataToRecords(loops);
    // One missing byte makes the records too short. The loader then takes none of them, so even
    // slot 0, which was filled above, loads as empty.
    cut.pop_back();
    storeRow(track, [&](PerformanceData& row) {
        row.m_quickCues.setValue(blobOf(qCompress(nine)));
        row.m_loops.setValue(cut);
        row.m_beatData.setValue(blobOf(qCompress(analysedGrid(128.0)->serialize())));
    });

    // Has to exist before the object is made, because the warnings are logged during the load.
    qm25test::MessageCapture log;
    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->cueData()->quickCuePosition(2), -1.0) << "no cue is read from a wrong count";
    EXPECT_FALSE(data->loopData()->isFilled(0)) << "no loop is read past the blob";
    EXPECT_NEAR(data->beatGrid()->bpm(), 128.0, 1e-9) << "the rest of the row still loads";
    EXPECT_TRUE(log.contains(QStringLiteral("Wrong number of quick cues in database")));
    EXPECT_TRUE(log.contains(QStringLiteral("Loop data in database is too short")));
}

TEST_F(TrackDataTest, ImportedPositionsMoveByTheReadersOffsetOnceAndAreSaved)
{
    // Set before the load: the opener passes the offset to the reader, and the load takes it from
    // there.
    m_rekordboxOffset = 1024;
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    CueData cues;
    cues.setQuickCuePosition(0, 1000.0);
    LoopData loops;
    loops.setLoopRegion(0, 2000.0, 3000.0, true);
    storeRow(track, [&](PerformanceData& row) {
        // This flag asks for the shift. Saving clears it again, and that is what keeps a later
        // load from adding the offset a second time.
        row.m_hasRekordboxValues.setValue(true);
        row.m_quickCues.setValue(blobOf(qCompress(cues.serialize())));
        row.m_loops.setValue(loopDataToRecords(loops));
        row.m_beatData.setValue(blobOf(qCompress(analysedGrid(120.0, 500.0)->serialize())));
    });

    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    EXPECT_EQ(data->cueData()->quickCuePosition(0), 2024.0);
    // An empty slot holds -1 and is passed over. Shifted like the others it would turn into a cue
    // at 1023.
    EXPECT_EQ(data->cueData()->quickCuePosition(1), -1.0);
    EXPECT_EQ(data->loopData()->loopIn(0), 3024.0);
    EXPECT_EQ(data->loopData()->loopOut(0), 4024.0);
    // The grid moves with the cues and loops, here from 500 to 1524, so that they keep their place
    // on the beat.
    EXPECT_EQ(data->beatGrid()->anchors.anchors.front().samplePosition, 1524.0);

    // The shifted row goes out as a "Saving track data" job; the stored flag is cleared.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        std::shared_ptr<PerformanceData> row = storedRow(track);
        return row && !row->m_hasRekordboxValues.value();
    }));
    std::shared_ptr<PerformanceData> row = storedRow(track);
    CueData reread;
    // Undoes the two wrappings of storeRow's callers in reverse: first the bytes out of the blob,
    // then the decompression.
    reread.deserialize(qUncompress(bytesOf(row->m_quickCues.valueRef())));
    EXPECT_EQ(reread.quickCuePosition(0), 2024.0);

    // A later load finds the stored positions and moves nothing twice.
    data.reset();
    // The first object has been released, so this one is built from the stored row. Shifted twice,
    // the cue would stand at 3048 instead of 2024.
    vey::refptr<LibrarianTrackData> again = trackData(music("a.flac"));
    EXPECT_EQ(again->cueData()->quickCuePosition(0), 2024.0);
    EXPECT_EQ(again->loopData()->loopOut(0), 4024.0);
    EXPECT_EQ(again->beatGrid()->anchors.anchors.front().samplePosition, 1524.0);
}

TEST_F(TrackDataTest, EditsAreWrittenAfterTheirPauseAndUnchangedObjectsWriteNothing)
{
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    // No row was stored for this track, yet the object has performance data that its edits can go
    // to.
    ASSERT_TRUE(data->performanceData());

    data->cueData()->setQuickCuePosition(3, 88200.0);
    // Announces the edit. The save follows after a pause, so the database is polled and not read
    // at once.
    emit data->cueData()->changed();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        std::shared_ptr<PerformanceData> row = storedRow(track);
        // The row can be there before its cues are, so a null column means to keep waiting.
        if (!row || row->m_quickCues.isNull())
            return false;
        CueData stored;
        stored.deserialize(qUncompress(bytesOf(row->m_quickCues.valueRef())));
        return stored.quickCuePosition(3) == 88200.0;
    }));

    EXPECT_FALSE(data->performanceData()->isModified());
    // Once everything is written, nothing differs any more.
    EXPECT_TRUE(data->updatePerformanceData(false));
    EXPECT_FALSE(data->performanceData()->isModified());
    // A save asks the library controller for its job controller, so an unchanged counter shows
    // that no job was queued.
    const int asked = m_controller->jobControllerAsked;
    EXPECT_TRUE(data->updatePerformanceData(true));
    EXPECT_EQ(m_controller->jobControllerAsked, asked) << "an unchanged object queued a save";

    // While its drive is ejected, a change is not saved and no job is queued.
    m_controller->ejecting = m_dir.path() + "/media/usb1";
    data->cueData()->setQuickCuePosition(4, 1.0);
    // Puts the cues into the row in memory. The save after it is refused because the drive is
    // being ejected, and the change stays pending; the save of all objects further down then
    // writes it.
    data->writeQuickCues();
    EXPECT_FALSE(data->saveTrackData(true));
    EXPECT_EQ(m_controller->jobControllerAsked, asked);

    // Saving every object at shut-down writes on the calling thread.
    m_controller->ejecting.clear();
    // Writes before it returns, so the row can be read right after it without polling.
    EXPECT_TRUE(m_factory->saveAllTrackData());
    CueData stored;
    stored.deserialize(qUncompress(bytesOf(storedRow(track)->m_quickCues.valueRef())));
    EXPECT_EQ(stored.quickCuePosition(4), 1.0);

    // An object without a performance-data row makes the answer false.
    vey::refptr<LibrarianTrackData> outside = trackData(m_dir.path() + "/elsewhere.flac");
    // The new object has to be held here: the factory goes through the objects still alive, and
    // this one has no row to save.
    EXPECT_FALSE(m_factory->saveAllTrackData());
}

TEST_F(TrackDataTest, AHotCueSetOnADeckIsStoredAndComesBackWithTheTrack)
{
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    ASSERT_TRUE(data->performanceData());
    // As the deck's quick-cue control stores a cue, and then the deck lets the track go.
    data->cueData()->setQuickCueColor(0, QColor(200, 10, 20));
    // No changed() is emitted after these edits. Releasing the object has to be enough to get them
    // stored.
    data->cueData()->setQuickCuePosition(0, 66150.5);
    data->cueData()->setQuickCueName(0, "Cue 1");
    // Watches the object without keeping it alive. It can outlast the test's own reference while
    // its save is under way.
    vey::WeakRef<LibrarianTrackData> gone(data.get());
    data.reset();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        std::shared_ptr<PerformanceData> row = storedRow(track);
        if (!row || row->m_quickCues.isNull())
            return false;
        // The position ends in .5, which a double holds exactly, so the comparison with == is
        // sound and a rounding to whole samples would be noticed.
        CueData stored;
        stored.deserialize(qUncompress(bytesOf(row->m_quickCues.valueRef())));
        return stored.quickCuePosition(0) == 66150.5 && stored.quickCueName(0) == "Cue 1";
    }));
    // The object has to be gone before the track is requested again. Otherwise the factory would
    // return the same object, and the cue would come from memory and not from the row.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !gone.lock();
    }));

    vey::refptr<LibrarianTrackData> again = trackData(music("a.flac"));
    EXPECT_EQ(again->cueData()->quickCuePosition(0), 66150.5);
    EXPECT_EQ(again->cueData()->quickCueName(0), QByteArray("Cue 1"));
    EXPECT_EQ(again->cueData()->quickCueColor(0), QColor(200, 10, 20));
    EXPECT_FALSE(again->cueData()->exists(1));
}

// A cue set on a deck, and the deck's save of the track: the grid the deck laid over it by
// itself (its placeholder at 120 BPM, or one at the tagged tempo) is no grid of the track's and
// is not stored, while the DJ's edit of it is. What the row says of the analysis stays.
TEST_F(TrackDataTest, ACueSavedOnADeckStoresNoGridTheDeckMadeUp)
{
    // One row per origin of the grid: analysed with no beat found, never analysed, tagged with a
    // tempo, and edited by hand. A case stores a grid if edited is set.
    struct Case
    {
        const char* name;
        bool analysedWithoutBeat;
        int taggedBpm;
        bool edited;
    };
    for (const Case& c : {Case{"beatless.flac", true, 0, false}, Case{"unanalysed.flac", false, 0, false},
                          Case{"tagged.flac", false, 128, false}, Case{"edited.flac", false, 0, true}}) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Track> track = storeTrack(c.name, c.taggedBpm);
        if (c.analysedWithoutBeat)
            storeRow(track, [](PerformanceData& row) { row.m_isAnalyzed.setValue(true); });
        vey::refptr<LibrarianTrackData> data = trackData(music(c.name));
        ASSERT_TRUE(data->performanceData());
        // Neither the analysed mark nor the tagged tempo gives the object a valid grid by itself;
        // whatever grid follows is laid by the test.
        ASSERT_FALSE(data->beatGrid() && data->beatGrid()->valid);
        // As the deck's load lays it: valid, so the deck plays and seeks on it.
        const double bpm = c.taggedBpm > 0 ? double(c.taggedBpm) : 120.0;
        // The second argument decides what happens at the save: after true, as here, the beat
        // column stays null, while after false, as for the edited case, the grid is stored.
        data->setBeatGrid(BeatGrid::create(44100.0, 60 * 44100.0, 0.0, true, 0.0, bpm), true);
        if (c.edited)
            data->setBeatGrid(analysedGrid(126.0), false);
        data->cueData()->setQuickCuePosition(0, 44100.0);
        // The deck's save of all it holds (at a quit, or the grid editor's save).
        data->storePendingChanges();
        // Taken so that the poll can also wait for the object to die; the reload after it then has
        // to come from the database.
        vey::WeakRef<LibrarianTrackData> gone(data.get());
        data.reset();
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            std::shared_ptr<PerformanceData> row = storedRow(track);
            if (!row || row->m_quickCues.isNull() || gone.lock())
                return false;
            CueData stored;
            stored.deserialize(qUncompress(bytesOf(row->m_quickCues.valueRef())));
            return stored.quickCuePosition(0) == 44100.0;
        }));
        const std::shared_ptr<PerformanceData> row = storedRow(track);
        // A stored grid does not make a track analysed: the edited case has beat data and still
        // keeps its mark unset, and the beatless one keeps its mark without beat data.
        EXPECT_EQ(row->m_isAnalyzed.value(), c.analysedWithoutBeat);
        EXPECT_EQ(row->m_beatData.isNull(), !c.edited);
        // Holds for the edited case too: the tempo of a hand-made grid does not count as an
        // analysed tempo.
        EXPECT_TRUE(m_librarian->trackByPath(music(c.name).toStdString())->m_bpmAnalyzed.isNull());

        vey::refptr<LibrarianTrackData> again = trackData(music(c.name));
        EXPECT_EQ(again->cueData()->quickCuePosition(0), 44100.0);
        EXPECT_EQ(again->isAnalyzed(), c.analysedWithoutBeat);
        const vey::refptr<BeatGrid> grid = again->beatGrid();
        // A grid object may exist without being usable, so a missing grid and an invalid one both
        // count as none here.
        EXPECT_EQ(grid && grid->valid, c.edited);
        if (c.edited)
            EXPECT_NEAR(grid->bpm(), 126.0, 0.01);
    }
}

// The track is tagged with 174 BPM and the analyser reports 87, half of it. On finishing, the
// object lays the grid again at the tagged tempo, and this value, not the analyser's, is stored
// and announced.
TEST_F(TrackDataTest, FinishedAnalysisRelaysTheGridAtTheTaggedTempoAndStoresTheResults)
{
    const std::shared_ptr<Track> track = storeTrack("a.flac", 174);
    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    // What the browser's lists hear of the library's changes.
    CollectionModelTrackChangeObserver lists;
    // Subscribed before any result is delivered, so that no announcement is missed.
    lists.subscribe(m_librarian);
    // The connection below is direct, so the slot runs on whichever thread announces the change,
    // possibly while this one reads the list.
    std::mutex announcedLock;
    std::vector<double> announced;
    QObject::connect(
        &lists, &CollectionModelTrackChangeObserver::trackChanged, &lists,
        [&](const std::shared_ptr<const Track>& changed) {
            std::lock_guard<std::mutex> lock(announcedLock);
            if (changed && changed->id() == track->id() && !changed->m_bpmAnalyzed.isNull())
                announced.push_back(changed->m_bpmAnalyzed.value());
        },
        Qt::DirectConnection);
    // Results come in the order of an analysis: key, then grid, then the finish, which evaluates
    // what has arrived by then.
    data->onNewTrackDataChunk([] {
        TrackDataChunk chunk;
        chunk.key = 9;
        return chunk.serialize();
    }());
    data->onBeatDataAnalysis(analysedGrid(87.0)->serialize());
    emit data->detectionFinished(87.0);

    EXPECT_TRUE(data->isAnalyzed());
    EXPECT_NEAR(data->beatGrid()->bpm(), 174.0, 1e-6);
    EXPECT_NEAR(data->track()->m_bpmAnalyzed.value(), 174.0, 1e-6);
    // Set once a track's analysis is through, with or without a tempo. The later tests poll this
    // flag to see that the track row was stored.
    EXPECT_TRUE(data->track()->m_metaDataFlag15.value());
    EXPECT_EQ(data->track()->m_key.value(), 9);

    // The track row and the performance data reach the database.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        std::shared_ptr<PerformanceData> row = storedRow(track);
        return row && row->m_isAnalyzed.value() && !row->m_beatData.isNull();
    }));
    // The track and its performance data are separate rows, so seeing one of them stored says
    // nothing about the other.
    ASSERT_TRUE(waitUntil([&] {
        std::shared_ptr<Track> stored = m_librarian->trackByPath(music("a.flac").toStdString());
        return stored && !stored->m_bpmAnalyzed.isNull() &&
               std::abs(stored->m_bpmAnalyzed.value() - 174.0) < 1e-6;
    }));
    // A track no deck holds is shown with its tempo as soon as it is stored.
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(announcedLock);
        return std::any_of(announced.begin(), announced.end(),
                           [](double bpm) { return std::abs(bpm - 174.0) < 1e-6; });
    }));

    // Resetting drops the results.
    data->resetAnalysis();
    EXPECT_FALSE(data->isAnalyzed());
    // The key returns to -1, the value for none.
    EXPECT_EQ(data->keyIndex(), -1);
}

TEST_F(TrackDataTest, ReadersAnalysisStartsAndRemoteChanges)
{
    m_decoders = false;
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    EXPECT_THROW(
        {
            try {
                // With false, the call may return a reader that exists but not make one. The inner
                // try checks the message and throws on, so that EXPECT_THROW still sees the
                // exception.
                data->reader(false);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Reader creation not allowed here.");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(data->reader(true), nullptr);
    // Without a reader the rate falls back to 44100 while the length is 0, so callers can divide
    // by the rate but must expect an empty track.
    EXPECT_EQ(data->sampleRate(), 44100.0);
    EXPECT_EQ(data->lengthInSamples(), 0);
    m_decoders = true;
    // The earlier failure is not remembered: once files can be decoded, the next request opens
    // one, and reader(false) may then hand it out.
    EXPECT_NE(data->reader(true), nullptr);
    EXPECT_NE(data->reader(false), nullptr);

    // An analysis may start once; the manager's queue holds it.
    ITrackData::AnalysisRequest request;
    request.importKeys = false;
    // The manager of the fixture runs nothing, so the analysis stays queued and the state between
    // start and stop can be checked without a race.
    EXPECT_TRUE(data->startAnalysis(request));
    EXPECT_TRUE(data->isAnalyzing());
    EXPECT_FALSE(data->startAnalysis(request));
    data->stopAnalysis();
    EXPECT_FALSE(data->isAnalyzing());

    // Another process changed the row: the object reloads a second later.
    CueData cues;
    cues.setQuickCuePosition(5, 777.0);
    storeRow(track,
             [&](PerformanceData& row) { row.m_quickCues.setValue(blobOf(qCompress(cues.serialize()))); });
    // Connected before the notification, so the reload's signal cannot slip by. The row was
    // already changed above, behind the back of the object.
    QSignalSpy remote(data->cueData(), &CueData::changedRemotely);
    // The true says that the change came from elsewhere. The object then reads its row again and
    // reports changedRemotely instead of an edit of its own.
    m_librarian->notifier()->notify(librarian::TrackNotification::PerformanceDataChanged{track->id(), true});
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return remote.count() == 1;
    }));
    EXPECT_EQ(data->cueData()->quickCuePosition(5), 777.0);
}

// An analysis that no analyser can take ends with an error that says so; a new one may start.
TEST_F(TrackDataTest, AnAnalysisWithoutAnAnalyserEndsAndSaysWhy)
{
    AnalysisManager::Options options;
    options.analyzerPath = m_dir.filePath(QStringLiteral("NoSuchAnalyzer"));
    // This manager may run one analysis, unlike the fixture's, so the job really starts and meets
    // the missing analyser.
    auto factory = vey::makeRefcounted<LibrarianTrackDataFactory>(
        m_librarian, m_fileFactory, std::make_unique<AnalysisManager>(1, options), 58.0, 195.0, 0);
    factory->setLibrarianController(m_controller);
    storeTrack("a.flac");
    vey::refptr<ITrackData> data = factory->createTrackData(music("a.flac"));
    ASSERT_TRUE(data);
    QSignalSpy errors(data.get(), &ITrackData::detectionError);
    ITrackData::AnalysisRequest request;
    ASSERT_TRUE(data->startAnalysis(request));
    // The start itself succeeds; that the analyser is missing comes out later, through the signal.
    EXPECT_EQ(data->analysisFailure(), ITrackData::NoAnalysisFailure);
    ASSERT_TRUE(waitUntil([&] { return errors.count() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(data->analysisFailure(), ITrackData::AnalyzerMissing);
    EXPECT_FALSE(data->isAnalyzing());
    // A new start clears the failure of the last run, so the reason is to be read before the
    // analysis is tried again.
    EXPECT_TRUE(data->startAnalysis(request));
    EXPECT_EQ(data->analysisFailure(), ITrackData::NoAnalysisFailure);
    // The second job ends the same way, and is gone before the manager is.
    EXPECT_TRUE(waitUntil([&] { return errors.count() == 2; }, std::chrono::seconds(5)));
}

TEST_F(TrackDataTest, LightingIdentifierTagReachesTheObject)
{
    // A short WAV file with an ID3 tag carrying the identifier.
    const QString path = music("tagged.wav");
    {
        // The file lives in a block of its own so that it is flushed and closed before TagLib
        // opens the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 44.1 kHz mono 16-bit, no samples.
        const unsigned char header[44] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                          'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                          1,   0,   0x44, 0xac, 0,   0,   0x88, 0x58, 1,   0,   2,
                                          0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
        file.write(reinterpret_cast<const char*>(header), sizeof(header));
    }
    {
        TagLib::RIFF::WAV::File wav(path.toLocal8Bit().constData());
        ASSERT_TRUE(wav.isValid());
        TagLib::PropertyMap properties;
        properties.insert("LUMACUE_ID", TagLib::StringList("{12345678-ABCD-ABCD-ABCD-123456789ABC}"));
        // TagLib has no frame of its own for this key and keeps it as a user text frame, which the
        // reading function then has to search for.
        wav.ID3v2Tag()->setProperties(properties);
        ASSERT_TRUE(wav.save());
    }
    EXPECT_EQ(readLumaCueIdFromFile(path, m_fileFactory), "{12345678-ABCD-ABCD-ABCD-123456789ABC}");
    // A file that cannot be read gives a null string, not an error.
    EXPECT_TRUE(readLumaCueIdFromFile(music("missing.wav"), m_fileFactory).isNull());

    storeTrack("tagged.wav");
    vey::refptr<LibrarianTrackData> data = trackData(path);
    // No events are processed between the creation and this line, so a signal delivered through
    // the event loop is still caught.
    QSignalSpy changed(data.get(), &ITrackData::trackChanged);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return changed.count() == 1;
    }));
    EXPECT_EQ(data->fileIdentifier(), "{12345678-ABCD-ABCD-ABCD-123456789ABC}");
}

// A file loaded by its path, which no library holds, is named by its own tags.
TEST_F(TrackDataTest, AFileTheLibraryDoesNotHoldShowsItsTitleTag)
{
    const QString path = music("by path.wav");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const unsigned char header[44] = {'R', 'I', 'F',  'F',  36,  0,   0,    0,    'W', 'A', 'V',
                                          'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                          1,   0,   0x44, 0xac, 0,   0,   0x88, 0x58, 1,   0,   2,
                                          0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
        file.write(reinterpret_cast<const char*>(header), sizeof(header));
    }
    {
        TagLib::RIFF::WAV::File wav(path.toLocal8Bit().constData());
        ASSERT_TRUE(wav.isValid());
        TagLib::PropertyMap properties;
        // The encoding is named because TagLib takes a plain char string as Latin-1, which would
        // break the umlaut into two characters.
        properties.insert("TITLE", TagLib::StringList(TagLib::String("Nachtfahrt ü", TagLib::String::UTF8)));
        properties.insert("ARTIST", TagLib::StringList("The Loopers"));
        properties.insert("GENRE", TagLib::StringList("Techno"));
        wav.ID3v2Tag()->setProperties(properties);
        ASSERT_TRUE(wav.save());
    }
    vey::refptr<LibrarianTrackData> data = trackData(path);
    ASSERT_TRUE(data);
    // Unbound, the object has no row to take a title from. The tags are read after its creation
    // and announced with trackChanged.
    EXPECT_FALSE(data->isBound()) << "no library holds the file";
    QSignalSpy changed(data.get(), &ITrackData::trackChanged);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return changed.count() == 1;
    }));
    EXPECT_EQ(data->title(), QStringLiteral("Nachtfahrt ü"));
    EXPECT_EQ(data->artist(), QStringLiteral("The Loopers"));
    EXPECT_EQ(data->genre(), QStringLiteral("Techno"));

    // A file without tags has no title: the deck falls back to its name.
    vey::refptr<LibrarianTrackData> plain = trackData(music("missing.wav"));
    ASSERT_TRUE(plain);
    // The condition never holds, so this is a plain wait of 200 ms, time for a tag read to deliver
    // something if it were going to.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(plain->title().isEmpty());
}

TEST_F(TrackDataTest, SignalMapperNamesTheTrack)
{
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    // The mapper passes on the signals of one track and adds which track it was: the path on a
    // start, the id on a finish with the tempo as third argument.
    auto mapper = vey::makeRefcounted<ITrackDataSignalMapper>(vey::refptr<ITrackData>(data.get()));
    QSignalSpy started(mapper.get(), &ITrackDataSignalMapper::detectionStarted);
    QSignalSpy finished(mapper.get(), &ITrackDataSignalMapper::detectionFinished);
    emit data->detectionStarted();
    emit data->detectionFinished(123.0);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toString(), music("a.flac"));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<qint64>(), track->id());
    EXPECT_EQ(finished.at(0).at(2).toDouble(), 123.0);
    // The track data outlives the mapper, so its next signal must not reach the object that is
    // gone.
    mapper.reset();
    emit data->detectionStarted();
    EXPECT_EQ(started.count(), 1);
}

TEST_F(TrackDataTest, StreamsAndFilesOutsideTheDrivesLibraries)
{
    // The streaming and file-system databases fetched next belong to this internal device.
    m_librarian->addDefaultDevice(m_dir.path().toStdString() + "/media/internal/Halcyon Library");
    std::shared_ptr<librarian::Database> streaming =
        m_librarian->fixedDatabase(librarian::EDatabaseType::Streaming);
    std::shared_ptr<librarian::Database> files =
        m_librarian->fixedDatabase(librarian::EDatabaseType::FileSystem);
    ASSERT_NE(streaming, nullptr);
    ASSERT_NE(files, nullptr);
    const QString streams = m_dir.path() + "/streams";
    // Both rows share "s1", the text before the first dot, and differ in the rest of the name.
    for (const QString& name : {QStringLiteral("s1.first.mp4"), QStringLiteral("s1.second.mp4")}) {
        Track stream;
        stream.m_path.setValue((streams + "/" + name).toStdString());
        ASSERT_EQ(stream.store(false, *streaming->connection()), 0);
    }
    const QString loose = m_dir.path() + "/loose/a.flac";
    Track file;
    file.m_path.setValue(loose.toStdString());
    ASSERT_EQ(file.store(false, *files->connection()), 0);

    // One stream under two file names is one object, keyed by the text before the first dot.
    vey::refptr<LibrarianTrackData> first = trackData(streams + "/s1.first.mp4");
    ASSERT_TRUE(first && first->isBound());
    EXPECT_EQ(trackData(streams + "/s1.second.mp4"), first);
    // The object keeps the path of the first request; asking under the other name does not change
    // it.
    EXPECT_EQ(first->path(), streams + "/s1.first.mp4");
    // A change of the current device drops the streaming entries: the next request builds anew.
    emit m_controller->deviceSignals.isDeviceChangingChanged();
    // The first object is still held here, so the inequality shows a dropped cache entry and not a
    // released object whose memory was used again.
    EXPECT_NE(trackData(streams + "/s1.first.mp4"), first);

    // A file of the file-system library is handed to the library's move operation.
    std::vector<std::string> moved;
    m_factory->setTrackMover(
        [&](librarian::Librarian&, const std::shared_ptr<Track>& row, const std::shared_ptr<Track>& copy) {
            // The mover gets the original row and a separate copy to change, so the original can
            // still be compared with the result.
            EXPECT_NE(row, copy);
            moved.push_back(row->absolutePath());
            return 0;
        });
    vey::refptr<LibrarianTrackData> looseData = trackData(loose);
    ASSERT_TRUE(looseData);
    EXPECT_EQ(moved, std::vector<std::string>{loose.toStdString()});
    // With the mover reporting success by its 0, the object ends up with a valid library id.
    EXPECT_GE(looseData->universalId(), 0);
}

TEST_F(TrackDataTest, PreviewShowsStoredCuesAndFollowsItsTrack)
{
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    const std::shared_ptr<Track> other = storeTrack("b.flac");
    CueData cues;
    cues.setQuickCuePosition(1, 500.0);
    storeRow(track, [&](PerformanceData& row) {
        row.m_overviewWaveFormData.setValue(blobOf(qCompress(waveformBlob(3, 10, 10, 9))));
        row.m_quickCues.setValue(blobOf(qCompress(cues.serialize())));
    });
    // A preview is made straight from the path and the id, without the factory, so it is not the
    // object a deck would get for the same track.
    auto preview = vey::makeRefcounted<LibrarianTrackPreviewData>(m_librarian, music("a.flac"), track->id(),
                                                                  m_fileFactory);
    // Not analysed: no waveform, but the cues.
    EXPECT_EQ(preview->overviewWaveform()->entryCount(), 0u);
    // The waveform depends on the analysis mark and the cues do not: the same row gives ten
    // entries once it is marked, further down.
    EXPECT_EQ(preview->cueData()->quickCuePosition(1), 500.0);
    EXPECT_EQ(preview->universalId(), -1);
    // There is no loop data on a preview, so code that works on any track data has to check this
    // pointer.
    EXPECT_EQ(preview->loopData(), nullptr);

    QSignalSpy changed(preview.get(), &ITrackData::cueDataChanged);
    cues.setQuickCuePosition(1, 900.0);
    storeRow(track, [&](PerformanceData& row) {
        row.m_isAnalyzed.setValue(true);
        row.m_overviewWaveFormData.setValue(blobOf(qCompress(waveformBlob(3, 10, 10, 9))));
        row.m_quickCues.setValue(blobOf(qCompress(cues.serialize())));
    });
    // Sent first for another track. If the preview reacted to it, the count checked below would be
    // 2 and not 1.
    m_librarian->notifier()->notify(librarian::TrackNotification::PerformanceDataChanged{other->id(), false});
    m_librarian->notifier()->notify(librarian::TrackNotification::PerformanceDataChanged{track->id(), false});
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return changed.count() >= 1;
    }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(preview->cueData()->quickCuePosition(1), 900.0);
    EXPECT_EQ(preview->overviewWaveform()->entryCount(), 10u);
}

// The whole road: the analyser's properties, the queue on its thread, the track data and the
// scripted stand-in analyser, two analyses at a time.
TEST_F(TrackDataTest, AnalysingTwoTracksWithTheStandInAnalyser)
{
    QFile script(m_dir.path() + "/script");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("started progress:0.5 delay:300 finished:120\n");
    script.close();
    // The analyser process inherits the variable when it is started, so it has to be set before
    // the tracks are queued. It is removed at the end, since later tests share the environment.
    qputenv("QM25_ANALYZER_SCRIPT", script.fileName().toLocal8Bit());
    AnalysisManager::Options options;
    options.analyzerPath = QStringLiteral(QM25_OFFLINE_ANALYZER);
    options.workingDirectory = m_dir.path();
    auto factory = vey::makeRefcounted<LibrarianTrackDataFactory>(
        m_librarian, m_fileFactory, std::make_unique<AnalysisManager>(2, options), 58.0, 195.0, 0);
    factory->setLibrarianController(m_controller);

    // The tempo limits are put into the map before the controller is built on it.
    map->createProperty(QByteArray("/Client/Preferences/TempoMinLimit"),
                        StateValue::makeIntegerWithDefault(50, 0, 999), true);
    map->createProperty(QByteArray("/Client/Preferences/TempoMaxLimit"),
                        StateValue::makeIntegerWithDefault(220, 0, 999), true);
    // The nodes form the path /Client/Librarian, under which the analyser's properties are looked
    // up. The parents have to outlive their children.
    auto client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    auto libraryNode = vey::makeRefcounted<RefcountedStateNode>(client.get(), "Librarian", map);
    auto analysis = vey::makeRefcounted<AnalysisController>(libraryNode.get(), map, factory, m_librarian,
                                                            nullptr, 2, controller.get());
    const auto property = [&](const char* name) {
        return map->findProperty(QByteArray("/Client/Librarian/Analyzer/") + name);
    };
    const auto count = [&](const char* name) {
        return translatorCast<IntegerTranslator>(property(name))->getUnnormalized();
    };
    QStringList log;
    AnalysisQueue* queue = analysis->queue().get();
    QObject::connect(queue, &AnalysisQueue::trackAnalysisStarted, [&](QString path) {
        // The number of running tracks is not read here: the check is posted to the controller's
        // thread and runs after the events already waiting there.
        log << "started " + QFileInfo(path).fileName();
        // Both tracks run at once: no single name to show.
        QMetaObject::invokeMethod(
            analysis.get(),
            [&] {
                if (count("TracksInProgress") == 2)
                    log << "two running, name '" +
                               translatorCast<StringTranslator>(property("AnalyzedTrackName"))->string() +
                               "'";
            },
            Qt::QueuedConnection);
    });
    QObject::connect(queue, &AnalysisQueue::trackAnalysisFinished,
                     [&](QString path) { log << "finished " + QFileInfo(path).fileName(); });
    QObject::connect(queue, &AnalysisQueue::analysisFinished, [&] { log << "all finished"; });

    const std::shared_ptr<Track> a = storeTrack("a.flac");
    const std::shared_ptr<Track> b = storeTrack("b.flac");
    translatorCast<Int64ArrayTranslator>(property("AddTrackToAnalysisQueue"))->setArray({a->id(), b->id()});
    // Waits for the start first. The running state is false before and after the analysis, so a
    // check for false alone could pass before anything began.
    ASSERT_TRUE(waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return translatorCast<TwoStateTranslator>(property("AnalysisIsRunning"))->state();
        },
        std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return log.contains("all finished");
        },
        std::chrono::seconds(20)))
        << log.join(", ").toStdString();
    // Runs what is still queued, so that the counters and the running state read below are up to
    // date.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("all finished"), 1);
    EXPECT_EQ(log.last(), "all finished");
    // The anchor keeps "all finished" out of the count, leaving one entry per track.
    EXPECT_EQ(log.filter(QRegularExpression("^finished ")).size(), 2);
    EXPECT_TRUE(log.contains("two running, name ''")) << log.join(", ").toStdString();
    EXPECT_EQ(count("AnalyzedTracksCount"), 2);
    EXPECT_FALSE(translatorCast<TwoStateTranslator>(property("AnalysisIsRunning"))->state());

    // The results reach the library; the analyser sent no beat, so no tempo is kept.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        std::shared_ptr<Track> stored = m_librarian->trackByPath(music("b.flac").toStdString());
        return stored && stored->m_metaDataFlag15.value();
    }));
    EXPECT_TRUE(m_librarian->trackByPath(music("b.flac").toStdString())->m_bpmAnalyzed.isNull());
    // Taken down from the leaf up: the controller before its nodes, the child node before its
    // parent, and the factory after the controller that used it.
    analysis.reset();
    libraryNode.reset();
    client.reset();
    factory.reset();
    qunsetenv("QM25_ANALYZER_SCRIPT");
}

} // namespace

namespace {

// Counts the history lists opened. The counter is atomic because the callback can come from the
// thread pool that records the plays.
struct HistoryListCount : HistoryListListener
{
    void historyListCreated() override { ++created; }
    std::atomic<int> created{0};
};

} // namespace

// A held tone has no beat for the analyser to find: the track is analysed all the same (its
// waveforms and level are real) and stored so, with no tempo and no grid made up for it.
TEST_F(TrackDataTest, ATrackWithoutABeatIsAnalysedWithoutATempo)
{
    // Makes sure that no script is set, so the analyser works on the samples written below.
    qunsetenv("QM25_ANALYZER_SCRIPT");
    {
        const quint32 rate = 44100;
        const quint32 samples = 8 * rate;
        QFile file(music("tone.wav"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream out(&file);
        // WAV fields are little-endian, while QDataStream writes big-endian by default.
        out.setByteOrder(QDataStream::LittleEndian);
        // Written raw, because the stream operator for strings would put a length in front of the
        // four letters.
        out.writeRawData("RIFF", 4);
        // The size after the first eight bytes: 36 bytes of header and two per sample, 36 + 705600
        // = 705636 for eight seconds.
        out << quint32(36 + samples * 2);
        out.writeRawData("WAVEfmt ", 8);
        out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
            << quint16(16);
        out.writeRawData("data", 4);
        out << quint32(samples * 2);
        // A steady 440 Hz sine. Its peak of 16000 stays well within the 16-bit range, so the
        // conversion cannot overflow.
        for (quint32 i = 0; i < samples; ++i)
            out << qint16(16000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
    }
    AnalysisManager::Options options;
    options.analyzerPath = QStringLiteral(QM25_OFFLINE_ANALYZER);
    options.workingDirectory = m_dir.path();
    auto factory = vey::makeRefcounted<LibrarianTrackDataFactory>(
        m_librarian, m_fileFactory, std::make_unique<AnalysisManager>(1, options), 58.0, 195.0, 0);
    factory->setLibrarianController(m_controller);
    const std::shared_ptr<Track> track = storeTrack("tone.wav");
    vey::refptr<ITrackData> data = factory->createTrackData(music("tone.wav"));
    ASSERT_TRUE(data);
    // A deck holding it has laid its provisional grid over it.
    data->setBeatGrid(BeatGrid::create(44100.0, 8 * 44100.0, 0.0, true, 0.0), true);
    QSignalSpy finished(data.get(), &ITrackData::detectionFinished);
    QSignalSpy errors(data.get(), &ITrackData::detectionError);
    ITrackData::AnalysisRequest request;
    ASSERT_TRUE(data->startAnalysis(request));
    // Waits for either outcome, so a failed analysis ends the wait at once and shows up in the
    // next check instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return finished.count() + errors.count() > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(errors.count(), 0) << "a beatless track is no failed analysis";
    EXPECT_EQ(data->analysisFailure(), ITrackData::NoAnalysisFailure);
    EXPECT_TRUE(data->isAnalyzed());
    ASSERT_TRUE(data->beatGrid());
    // The provisional grid laid above was valid. The finished analysis has to replace it with an
    // invalid one, or a made-up tempo would pass for a result.
    EXPECT_FALSE(data->beatGrid()->valid) << "a grid of the track's own";
    EXPECT_GT(data->overviewWaveform()->entryCount(), 0u);

    // Waits for both rows, the performance data and the track, before the columns that must stay
    // null are checked. Tested too early, they would be null anyway.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        std::shared_ptr<PerformanceData> row = storedRow(track);
        std::shared_ptr<Track> stored = m_librarian->trackByPath(music("tone.wav").toStdString());
        return row && row->m_isAnalyzed.value() && !row->m_overviewWaveFormData.isNull() && stored &&
               stored->m_metaDataFlag15.value();
    }));
    EXPECT_TRUE(storedRow(track)->m_beatData.isNull());
    EXPECT_TRUE(m_librarian->trackByPath(music("tone.wav").toStdString())->m_bpmAnalyzed.isNull())
        << "a tempo the analyser did not find";
    data.reset();
    factory.reset();
}

TEST_F(TrackDataTest, RenderingEndsInAnErrorAndALockedGridKeepsItsBeats)
{
    storeTrack("a.flac");
    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    // Has to exist before the renderings start, since it counts the message of the failing job.
    MessageCapture log;
    QSignalSpy failed(data.get(), &ITrackData::renderingError);
    data->startRendering(nullptr, 0.0, 1000.0);
    EXPECT_FALSE(data->isRendering()) << "no reader, no rendering";

    // Only WAV destinations have a writer: rendering onto the FLAC track itself ends in an
    // error, after which another may start.
    auto reader = std::shared_ptr<veyAudioFormatReader>(std::make_unique<FakeReader>());
    data->startRendering(reader, 0.0, 1000.0);
    // A start while a job is running does nothing, so one error signal and one logged message are
    // expected for the two calls.
    data->startRendering(reader, 0.0, 1000.0);
    EXPECT_TRUE(data->isRendering());
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return failed.count() > 0;
    }));
    EXPECT_EQ(failed.count(), 1) << "the second start made no second job";
    EXPECT_FALSE(data->isRendering());
    EXPECT_FALSE(data->isRendered());
    EXPECT_EQ(log.count(QStringLiteral("TrackRenderingJob::render() Invalid rendering job!")), 1);
    data->startRendering(reader, 0.0, 1000.0);
    EXPECT_TRUE(data->isRendering());
    // Stops the job started just above, so that it does not run on into the checks of the grid.
    data->stopRendering();

    // An analysis chunk replaces the grid unless the grid is locked.
    QSignalSpy beats(data.get(), &ITrackData::beatDataUpdated);
    data->onBeatDataAnalysis(analysedGrid(128.0)->serialize());
    ASSERT_NE(data->beatGrid(), nullptr);
    EXPECT_NEAR(data->beatGrid()->bpm(), 128.0, 0.01);
    // The lock sits on the grid object the track holds, not on the track itself.
    data->beatGrid()->locked = true;
    data->onBeatDataAnalysis(analysedGrid(90.0)->serialize());
    EXPECT_NEAR(data->beatGrid()->bpm(), 128.0, 0.01);
    // The refused chunk is silent: listeners hear of the first grid and not of the one that was
    // dropped.
    EXPECT_EQ(beats.count(), 1);
}

namespace {

// A stereo track whose interleaved sample i is ((i % 2000) - 1000) / 1024: exact in 24 bits.
class RampReader : public FakeReader
{
public:
    explicit RampReader(uint64_t length) { frames = length; }
    // Overridden because the inherited version would make a FakeReader, and a job working on the
    // clone would render silence.
    std::unique_ptr<veyAudioFormatReader> clone() override { return std::make_unique<RampReader>(frames); }
    unsigned readInterleaved(float* destination, uint64_t startSample, unsigned numSamples) override
    {
        // Positions count interleaved samples, two per frame, so the track ends at frames * 2. The
        // renderer has to fill the parts outside the track itself and not ask for them.
        EXPECT_LE(startSample + numSamples, frames * 2) << "read past the track's end";
        for (unsigned i = 0; i < numSamples; ++i)
            destination[i] = float(value(startSample + i)) / 1024.0f;
        return numSamples;
    }
    // Runs from -1000 at sample 0 to 999 at sample 1999 and then starts again. Divided by 1024 it
    // stays inside the range of -1 to 1, so nothing is clipped.
    static int value(uint64_t sample) { return int(sample % 2000) - 1000; }
};

int32_t wavInt24(const QByteArray& b, int at)
{
    // The casts to uint8_t keep a byte above 127 from turning negative and spoiling the bits above
    // it.
    const int32_t v = int32_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16);
    // Extends the sign from bit 23: the bytes FF FF FF read as 16777215, and less 16777216 that is
    // -1.
    return v & 0x800000 ? v - 0x1000000 : v;
}

uint32_t wavUint32(const QByteArray& b, int at)
{
    // Each byte is widened to unsigned before its shift, because a high byte shifted by 24 as an
    // int would run into the sign bit.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

} // namespace

TEST_F(TrackDataTest, ARegionRendersToA24BitWavWithSilenceOutsideTheTrack)
{
    const QString loop = music("Track.Loop.wav");
    // An existing file may be a destination as long as it is empty. One with content is refused,
    // as the test after the next one shows.
    ASSERT_TRUE(QFile(loop).open(QIODevice::WriteOnly));
    vey::refptr<LibrarianTrackData> data = trackData(loop);
    ASSERT_NE(data, nullptr);
    QSignalSpy finished(data.get(), &ITrackData::renderingFinished);
    QSignalSpy failed(data.get(), &ITrackData::renderingError);
    QSignalSpy progress(data.get(), &ITrackData::renderingProgress);

    // 100 frames before the track's start and 50 past its end: two chunks of the job.
    const uint64_t trackFrames = 44100;
    // The region is 100 + 44100 + 50 = 44250 frames long. The parts before frame 0 and from frame
    // 44100 on have no source and have to come out as silence.
    data->startRendering(std::make_shared<RampReader>(trackFrames), -100.0, double(trackFrames) + 50.0);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return finished.count() + failed.count() > 0;
    }));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(data->isRendered());
    ASSERT_EQ(progress.count(), 2);
    EXPECT_DOUBLE_EQ(progress.last().at(0).toDouble(), 1.0);

    QFile file(loop);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray b = file.readAll();
    const int frames = int(trackFrames) + 150;
    // A 44-byte header and 6 bytes per frame, three for each of two channels: 44 + 44250 * 6 =
    // 265544.
    ASSERT_EQ(b.size(), 44 + frames * 6);
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(wavUint32(b, 4), uint32_t(b.size() - 8));
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    // Two 16-bit fields read as one number: the format in the lower half and the channel count in
    // the upper one.
    EXPECT_EQ(wavUint32(b, 20), 1u | 2u << 16) << "PCM, two channels";
    EXPECT_EQ(wavUint32(b, 24), 44100u);
    EXPECT_EQ(wavUint32(b, 28), 44100u * 6);
    // Again two fields in one: 6 bytes per frame below, 24 bits per sample above.
    EXPECT_EQ(wavUint32(b, 32), 6u | 24u << 16);
    EXPECT_EQ(b.mid(36, 4), "data");
    EXPECT_EQ(wavUint32(b, 40), uint32_t(frames * 6));
    // Gathers the largest deviation, so that a fault gives one message and not one for each of
    // 88500 samples.
    int worst = 0;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            // Output frame 100 is the track's frame 0, because the region starts 100 frames early.
            const int64_t source = int64_t(f) - 100;
            // The factor takes the ramp to 24 bits: full scale is 8388608, and 8388608 / 1024 =
            // 8192. A ramp value of -1000 becomes -8192000.
            const int expected = source >= 0 && source < int64_t(trackFrames)
                                     ? RampReader::value(uint64_t(source) * 2 + uint64_t(c)) * 8192
                                     : 0;
            worst = std::max(worst, std::abs(wavInt24(b, 44 + f * 6 + c * 3) - expected));
        }
    }
    EXPECT_LE(worst, 1) << "the dither moves a sample by one step at most";

    // A region of no length, and a destination that cannot be written, end in an error.
    MessageCapture log;
    vey::refptr<LibrarianTrackData> empty = trackData(music("Track.Empty.wav"));
    QSignalSpy emptyFailed(empty.get(), &ITrackData::renderingError);
    // Half a sample does not make a whole one, so this region counts as 0 samples and is refused
    // before anything is written.
    empty->startRendering(std::make_shared<RampReader>(trackFrames), 500.0, 500.5);
    vey::refptr<LibrarianTrackData> unwritable = trackData(m_dir.path() + "/no/such/folder/Track.wav");
    QSignalSpy unwritableFailed(unwritable.get(), &ITrackData::renderingError);
    // The region is a good one here; the missing folder is what keeps the writer from opening its
    // file.
    unwritable->startRendering(std::make_shared<RampReader>(trackFrames), 0.0, 10.0);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return emptyFailed.count() > 0 && unwritableFailed.count() > 0;
    }));
    EXPECT_EQ(log.count(QStringLiteral("TrackRenderingJob::render() Will not render loop of 0 samples!")), 1);
    EXPECT_EQ(log.count(QStringLiteral(
                  "TrackRenderingJob::render() Couldn't initialize writer for destination file!")),
              1);
    EXPECT_FALSE(empty->isRendered());
}

namespace {

// A ramp reader over a named file, as a decoder of a library track is.
class NamedRampReader : public RampReader
{
public:
    // Gives the reader a file with a path, by which a rendering can see that its source and its
    // destination are the same.
    NamedRampReader(uint64_t length, const QString& path) : RampReader(length)
    {
        m_file = vey::refptr<veyFile>(new veyStdFile(path.toStdString(), nullptr));
    }
};

} // namespace

TEST_F(TrackDataTest, RenderingNeverWritesOverATrackOrItsOwnSource)
{
    // A library track that holds audio, and an empty one that its own decoder reads.
    const QString track = music("Kept.wav");
    // The length is given because the text contains zero bytes, at the first of which it would
    // otherwise end.
    const QByteArray audio("RIFF\x24\0\0\0WAVEfmt some audio bytes", 32);
    {
        QFile file(track);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(audio), audio.size());
    }
    const QString selfRead = music("Self.wav");
    // Opened and closed at once, which leaves an empty file. Its emptiness alone would allow a
    // rendering, so a refusal has to come from the reader's path.
    ASSERT_TRUE(QFile(selfRead).open(QIODevice::WriteOnly));

    struct Case
    {
        QString destination;
        std::shared_ptr<veyAudioFormatReader> reader;
    };
    // Content with an unrelated reader, content with its own reader, and an empty file with its
    // own reader. The last path takes a detour over "..", so comparing the plain text would miss
    // the match.
    const Case cases[] = {
        {track, std::make_shared<RampReader>(44100)},
        {track, std::make_shared<NamedRampReader>(44100, track)},
        {selfRead,
         std::make_shared<NamedRampReader>(44100, m_dir.path() + "/media/usb1/Music/../Music/Self.wav")},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that the message is counted once per refusal.
        MessageCapture log;
        vey::refptr<LibrarianTrackData> data = trackData(c.destination);
        ASSERT_NE(data, nullptr);
        QSignalSpy failed(data.get(), &ITrackData::renderingError);
        data->startRendering(c.reader, 0.0, 1000.0);
        // Checked without waiting: the refusal happens inside the call, before any job exists.
        EXPECT_EQ(failed.count(), 1) << c.destination.toStdString() << ": refused at once";
        EXPECT_FALSE(data->isRendering());
        EXPECT_FALSE(data->isRendered());
        EXPECT_EQ(log.count(QStringLiteral(
                      "LibrarianTrackData::startRendering() Will not render over an existing file")),
                  1);
    }
    QFile kept(track);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), audio) << "the track is untouched";
    EXPECT_EQ(QFileInfo(selfRead).size(), 0);
}

// One thread swaps the grid while three read it. A reader has to get a complete grid and a
// reference of its own, since the next swap may drop the object's reference right away.
TEST_F(TrackDataTest, TheGridIsReplacedWhileLoadWorkersAndRenderersReadIt)
{
    storeTrack("a.flac");
    vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
    // The array keeps one reference to each grid for the whole test, which is the base of the
    // counts checked at the end.
    const vey::refptr<BeatGrid> grids[] = {analysedGrid(120.0), analysedGrid(128.0)};
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const vey::refptr<BeatGrid> grid = data->beatGrid();
                // Counted rather than expected here, so that the loop stays tight and the threads
                // overlap with the swaps as much as possible.
                if (!grid || (std::fabs(grid->bpm() - 120.0) > 0.01 && std::fabs(grid->bpm() - 128.0) > 0.01))
                    bad.fetch_add(1);
            }
        });
    // The main thread replaces it, as analysis results and loads do.
    for (int i = 0; i < 20000; ++i)
        data->setBeatGrid(grids[i % 2], true);
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
    // The last round is i = 19999, an odd number, so the second grid is the one left in place.
    EXPECT_EQ(data->beatGrid(), grids[1]);
    EXPECT_EQ(grids[0]->refCount(), 1) << "each reader's reference released once";
    // One reference from the array and one from the track data. A higher count would be a leaked
    // reference, a lower one a release too many.
    EXPECT_EQ(grids[1]->refCount(), 2);
}

TEST_F(TrackDataTest, PlayedTracksReachTheHistoryListOnPlayersOnly)
{
    storeTrack("a.flac");
    // A value easy to recognise: each recorded play copies it into the track, where it is checked
    // below.
    m_database->setCurrentPlayedIndicator(7);
    ASSERT_FALSE(m_librarian->devices().empty());
    m_librarian->setCurrentDevice(m_librarian->devices().front().lock());
    auto listener = std::make_shared<HistoryListCount>();
    m_controller->historyListener = listener;
    // Asks the database itself, so that what counts is what was written and not what the objects
    // hold.
    const auto historyEntries = [&] {
        std::shared_ptr<librarian::StatementInterface> statement;
        EXPECT_EQ(m_database->connection()->createStatement(
                      "SELECT COUNT(*) FROM ListTrackList WHERE listType = 2", statement),
                  0);
        EXPECT_EQ(statement->executeForNextResult(), 0);
        // Starts at -1 so that a failed read cannot pass for an empty history.
        long long n = -1;
        statement->readInt64(0, n);
        return n;
    };

    // Elsewhere (deviceKind 0) a play is recorded in the track only.
    {
        vey::refptr<LibrarianTrackData> data = trackData(music("a.flac"));
        data->setLastPlayed(1700000000);
        // The play is written on the pool, so it has to run empty before the history is counted.
        serialThreadPool()->waitForDone();
        EXPECT_EQ(data->played(), 1700000000);
        EXPECT_EQ(data->track()->m_timeLastPlayed.value(), 1700000000);
        EXPECT_EQ(data->track()->m_metaDataInteger10.value(), 7) << "the database's played indicator";
        EXPECT_EQ(historyEntries(), 0);
    }

    // On a player the first play opens a history list, the next one goes to it.
    AnalysisManager::Options options;
    // The same library with device kind 1, a player. It has a cache of its own, so the file gets a
    // new object that behaves as on a player.
    auto player = vey::makeRefcounted<LibrarianTrackDataFactory>(
        m_librarian, m_fileFactory, std::make_unique<AnalysisManager>(0, options), 58.0, 195.0, 1);
    player->setLibrarianController(m_controller);
    vey::refptr<ITrackData> played = player->createTrackData(music("a.flac"));
    ASSERT_NE(played, nullptr);
    played->setPlayed(1700000100);
    played->setPlayed(1700000200);
    serialThreadPool()->waitForDone();
    // Two plays give two entries but one list: the first play opens it and the second finds it as
    // the current one.
    EXPECT_EQ(listener->created, 1);
    EXPECT_EQ(historyEntries(), 2);
    ASSERT_NE(m_database->currentHistoryList(), nullptr);
    // Released before its factory, and the factory before the fixture takes down the library.
    played.reset();
    player.reset();
}

#include "core/tests/StateTreeTestSupport.h"
#include "library/controllers/LibrarianControllerTrackChangeObserver.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"

// A local change of a track's performance data goes to the other players as one broadcast;
// a change that came from another player is not sent back.
TEST_F(TrackDataTest, PerformanceDataChangesAreBroadcastOnce)
{
    // A map of its own, hiding the fixture's, so that no other property change reaches the
    // observer.
    const vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    const vey::refptr<Property> send =
        map->createProperty(QByteArray("/Client/Broadcast/Send"), StateValue::makeEmptyString(), false);
    auto* changes = new statetreetest::RecordingObserver;
    // The reference keeps the observer alive until the end, while the plain pointer is used to add
    // and remove it.
    const vey::refptr<statetreetest::RecordingObserver> held(changes);
    send->addObserver(changes);
    // Drops whatever was recorded on subscribing, so that the changes counted later come from
    // broadcasts.
    changes->clear();
    const auto observer = std::make_shared<LibrarianControllerTrackChangeObserver>(m_librarian, nullptr, map);
    const std::shared_ptr<Track> track = storeTrack("a.flac");
    ASSERT_TRUE(track);
    // Lets the pool finish before the property is read, so that an empty text means nothing was
    // sent rather than not yet.
    const auto sent = [&] {
        serialThreadPool()->waitForDone();
        return StateValue::stringText(send->currentValue());
    };

    // The flag is true for a change that came from another player. Sending it on would let two
    // players pass the same change back and forth.
    m_librarian->notifier()->notify(librarian::TrackNotification::PerformanceDataChanged{track->id(), true});
    EXPECT_TRUE(sent().isEmpty()) << "taken from another player";
    m_librarian->notifier()->notify(librarian::TrackNotification::PerformanceDataChanged{track->id(), false});
    m_librarian->notifier()->notify(librarian::TrackNotification::PerformanceDataChanged{track->id(), false});
    // The message names the database by the id of its performance-data connection and the track by
    // its id in it; both are needed, as ids repeat between libraries.
    const QString expected =
        QStringLiteral("{ \"engine.performanceData.changed\": { \"databaseUuid\" : \"%1\", "
                       "\"trackId\" : \"%2\" } }")
            .arg(QString::fromStdString(m_database->performanceDataConnection()->uuid()))
            .arg(track->m_id.value());
    EXPECT_TRUE(waitUntil([&] { return sent() == expected; })) << sent().toStdString();
    EXPECT_EQ(changes->kinds(), QStringLiteral("s")) << "two identical changes, one broadcast";
    // No track has this id, so no message can be built, and the property keeps the last broadcast.
    m_librarian->notifier()->notify(librarian::TrackNotification::PerformanceDataChanged{987654, false});
    EXPECT_EQ(sent(), expected) << "a track no database holds sends nothing";
    send->removeObserver(changes);
}
