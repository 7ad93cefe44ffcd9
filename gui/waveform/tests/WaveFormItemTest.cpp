/*
 * Checks how the waveform item reacts to property writes, how it turns a beat grid into a numbered
 * beat list, and how a zoom item drives its scale. The zoom tests write to state-tree properties
 * through their translators; wrappers hand the values to the zoom item, which sets zoom and
 * visible seconds on the waveform item. While the slicer is active that path is held and the view
 * is fitted to the slicer loop instead. Most sample positions use a grid of 120 BPM at 44.1 kHz,
 * where one beat is 22050 samples.
 */
#include "gui/waveform/WaveFormItem.h"
#include "gui/waveform/WaveFormZoomItem.h"
#include "gui/waveform/tests/WaveformFixtures.h"

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/QObjProperty.h"
#include "core/statetree/StateValue.h"
#include "translators/DoubleTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using waveformtest::FakeTrackData;

// Puts the names of several signals into one list, so a test can compare their order as well as
// their number; separate signal spies would give only the counts.
class Recorder
{
public:
    template <typename Signal> void watch(WaveFormItem* item, Signal signal, const char* name)
    {
        // The lambda keeps a raw pointer to the recorder and the connection lasts as long as the
        // item, so the item must not emit a watched signal once the recorder is gone.
        QObject::connect(item, signal, [this, name] { names.push_back(name); });
    }
    std::vector<std::string> names;
};

TEST(WaveFormItem, WriteRules)
{
    WaveFormItem item;
    QSignalSpy tile(&item, &WaveFormItem::pixelPerTileTextureChanged);
    item.setPixelPerTileTexture(1024);
    // 1024 is the value the item starts with, and an unchanged value sends no signal.
    EXPECT_EQ(tile.count(), 0);
    // The stride is the texture width less 48: 1024 gives 976 and 512 gives 464.
    EXPECT_EQ(item.tileStride(), 976);
    item.setPixelPerTileTexture(512);
    EXPECT_EQ(tile.count(), 1);
    EXPECT_EQ(item.tileStride(), 464);
    // 48 or less would leave a tile stride of 0 or below: refused, nothing changes.
    {
        qm25test::MessageCapture capture;
        item.setPixelPerTileTexture(48);
        item.setPixelPerTileTexture(-5);
        // Only the refusals count: the item's render threads may warn at start on their own.
        EXPECT_EQ(capture.count(QStringLiteral("pixelPerTileTexture")), 2);
    }
    EXPECT_EQ(item.pixelPerTileTexture(), 512);
    EXPECT_EQ(item.tileStride(), 464);
    EXPECT_EQ(tile.count(), 1);

    QSignalSpy zoom(&item, &WaveFormItem::zoomChanged);
    QSignalSpy seconds(&item, &WaveFormItem::amountOfSecondsVisibleChanged);
    item.setZoom(1.0f);
    item.setAmountOfSecondsVisible(20.0f);
    EXPECT_EQ(zoom.count(), 1);
    EXPECT_EQ(seconds.count(), 1);

    // No zoom item (so no slicer): slices start and end at 0, not -1.
    EXPECT_EQ(item.getSliceLoopIn(2), 0);
    EXPECT_EQ(item.getSliceLoopOut(2), 0);

    QSignalSpy beat(&item, &WaveFormItem::beatColorChanged);
    item.setBeatColor(Qt::gray);
    item.setBeatColor(Qt::red);
    // Two writes but one signal: grey is already the starting colour, so only red counts as a
    // change.
    EXPECT_EQ(beat.count(), 1);
}

TEST(WaveFormItem, ZeroPositionMovesTheNowLineAndSlipMarker)
{
    WaveFormItem item;
    Recorder r;
    r.watch(&item, &WaveFormItem::zeroPositionChanged, "zero");
    r.watch(&item, &WaveFormItem::nowLinePositionChanged, "now");
    r.watch(&item, &WaveFormItem::slipPositionChanged, "slip");
    item.setZeroPosition(0.3f);
    EXPECT_EQ(r.names, (std::vector<std::string>{"zero", "now", "slip"}));
    EXPECT_FLOAT_EQ(item.nowLinePosition(), 0.3f);
    EXPECT_FLOAT_EQ(item.slipPosition(), 0.3f);
    r.names.clear();
    item.setZeroPosition(0.3f);
    // Writing the same value again still signals the zero position, while the now line and the
    // slip marker report only real changes.
    EXPECT_EQ(r.names, (std::vector<std::string>{"zero"}));
}

TEST(WaveFormItem, TrackDataWritesAndBeatList)
{
    WaveFormItem item;
    auto track = vey::makeRefcounted<FakeTrackData>();
    track->grid = waveformtest::constantGrid(120.0, 64);
    QSignalSpy changed(&item, &WaveFormItem::trackDataChanged);
    item.setTrackData(track.get());
    item.setTrackData(track.get());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(item.publishedBeatList().size(), 64u);
    // 8 beats at 120 BPM and 44.1 kHz.
    EXPECT_FLOAT_EQ(item.slicerViewSamples(), 176400.0f);
    // One reference is the test's and one the item's; the second write of the same track must not
    // add another.
    EXPECT_EQ(track->refCount(), 2);

    // A cue moves the bar numbers with it.
    item.setCuePosition(36 * 22050.0);
    EXPECT_EQ(item.publishedBeatList()[36].barNumber, 1);

    item.setTrackData(nullptr);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(track->refCount(), 1);
    // The old track's signals reach the item no more.
    track->grid = waveformtest::constantGrid(120.0, 16);
    emit track->beatDataChanged();
    // The 64-beat list stays published after the unload. A rebuild from the 16-beat grid would
    // leave no entry 36 to read.
    EXPECT_EQ(item.publishedBeatList()[36].barNumber, 1);
}

// Expected bars are the beat's own bar, beat / 4 rounded down, less the cue's bar, cue / 4 rounded
// to nearest, with one added from zero upwards so that there is no bar 0. For a cue on beat 36 the
// cue's bar is 9: beat 32 gives 8 - 9 = -1, beat 36 gives 0 and becomes 1, beat 40 becomes 2.
TEST(BeatList, BarsCountFromTheCue)
{
    auto grid = waveformtest::constantGrid(120.0, 64);
    struct Case
    {
        double cueBeat;
        std::vector<std::pair<int, int64_t>> bars; // beat, bar number
    } const cases[] = {
        {36, {{0, -9}, {1, -9}, {32, -1}, {36, 1}, {40, 2}}},
        {0, {{0, 1}, {4, 2}, {60, 16}}},
        {1.9, {{0, 1}, {4, 2}}},         // beat 1.9 / 4 rounds to bar 0
        {6, {{0, -2}, {4, -1}, {8, 1}}}, // 6 / 4 = 1.5 rounds away from zero to 2; bar 0 is skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cueBeat);
        // The bound of 1000 is far above the 64 beats, so it cuts nothing here.
        const auto list = WaveFormItem::buildBeatList(*grid, c.cueBeat * 22050.0, 1000);
        ASSERT_EQ(list.size(), 64u);
        for (const auto& [beat, bar] : c.bars) {
            EXPECT_EQ(list[size_t(beat)].barNumber, bar) << "beat " << beat;
            EXPECT_EQ(list[size_t(beat)].beatInBar, beat % 4);
            EXPECT_EQ(list[size_t(beat)].index, beat);
            EXPECT_DOUBLE_EQ(list[size_t(beat)].samplePosition, beat * 22050.0);
        }
    }
}

// Covers which beats of each span are listed. The bound is counted from a span's first beat,
// before the lead-in is dropped: with a bound of 5, the first span takes beats -2 to 2 and loses
// two of them, leaving 3, while the second span gives its full 5.
TEST(BeatList, AnchorsBoundsAndLeadIn)
{
    // Two spans: the first beat of the second one is an anchor.
    BeatAnchorCollection::Anchors anchors(3);
    anchors[0] = {-2 * 22050.0, -2, 10, 0};
    anchors[1] = {8 * 22050.0, 8, 8, 0};
    // The last anchor only closes the second span, 8 beats of 20000 samples each, and has no beats
    // of its own to list.
    anchors[2] = {8 * 22050.0 + 8 * 20000.0, 16, 0, 0};
    auto grid = vey::makeRefcounted<BeatGrid>(anchors, 44100.0, 1e7);
    auto list = WaveFormItem::buildBeatList(*grid, 0.0, 1000);
    // The two lead-in beats before the first beat at sample 0 are left out.
    ASSERT_EQ(list.size(), 8u + 8u);
    EXPECT_DOUBLE_EQ(list[0].samplePosition, 0.0);
    EXPECT_FALSE(list[0].isAnchor);
    EXPECT_TRUE(list[8].isAnchor);
    EXPECT_FALSE(list[9].isAnchor);
    EXPECT_DOUBLE_EQ(list[9].samplePosition - list[8].samplePosition, 20000.0);

    // The bound caps every span on its own.
    EXPECT_EQ(WaveFormItem::buildBeatList(*grid, 0.0, 5).size(), 3u + 5u);
    // A first beat more than four beats in lists the span from its start.
    anchors[0] = {-6 * 22050.0, -6, 14, 0};
    auto far = vey::makeRefcounted<BeatGrid>(anchors, 44100.0, 1e7);
    // Beats -6 to 7 are all kept, 14 in number, although six of them lie before sample 0.
    EXPECT_EQ(WaveFormItem::buildBeatList(*far, 0.0, 1000).size(), 14u + 8u);
    // Fewer than two anchors: an empty list.
    BeatAnchorCollection::Anchors one(1);
    auto lonely = vey::makeRefcounted<BeatGrid>(one, 44100.0, 1e7);
    EXPECT_TRUE(WaveFormItem::buildBeatList(*lonely, 0.0, 1000).empty());
}

// Wires five state-tree properties through their wrappers to a zoom item, and that to a waveform
// item, so a test can turn a control and read the result on the item.
class ZoomTest : public ::testing::Test
{
protected:
    ZoomTest()
    {
        seconds = map->findProperty("/Deck1/Seconds");
        // Each property gets a state of the kind whose translator the helpers and tests later cast
        // to; a different kind here would break those casts.
        seconds->setState(StateValue::makeNormalizedFloat("%.1f", 0, 0, 0.5f, 0.5f, 0.0f, 40.0f, 0.0f));
        speed = map->findProperty("/Deck1/Speed");
        speed->setState(StateValue::makeNormalizedFloat("%.1f", 0, 0, 0.5f, 0.5f, -100.0f, 100.0f, 0.0f));
        loopStart = map->findProperty("/Deck1/SlicerStart");
        loopStart->setState(StateValue::makeDouble());
        loopLength = map->findProperty("/Deck1/SlicerLength");
        loopLength->setState(StateValue::makeDouble());
        active = map->findProperty("/Deck1/SlicerActive");
        active->setState(StateValue::makeTwoState(false, false, "Off", "On", true));
        qSeconds = new QObjProperty(seconds, &zoomItem);
        qSpeed = new QObjProperty(speed, &zoomItem);
        qStart = new QObjProperty(loopStart, &zoomItem);
        qLength = new QObjProperty(loopLength, &zoomItem);
        qActive = new QObjProperty(active, &zoomItem);
        zoomItem.setAmountOfSecondsVisibleProperty(qSeconds);
        zoomItem.setSpeedProperty(qSpeed);
        zoomItem.setSlicerLoopStartProperty(qStart);
        zoomItem.setSlicerLoopLengthProperty(qLength);
        zoomItem.setSlicerLoopActiveProperty(qActive);
        item.setWidth(1000);
        item.setZoomItem(&zoomItem);
    }
    void setSpeedPercent(float v) { translatorCast<NormalizedFloatTranslator>(speed)->setUnnormalized(v); }
    void setSeconds(float v) { translatorCast<NormalizedFloatTranslator>(seconds)->setUnnormalized(v); }
    void setSlicer(bool on)
    {
        translatorCast<TwoStateTranslator>(active)->setValue(on ? 1.0f : 0.0f);
        // Lets whatever the switch has queued run before the caller looks at the result.
        QCoreApplication::processEvents();
    }
    bool secondsEditable() const { return translatorCast<NormalizedFloatTranslator>(seconds)->editable(); }

    // Member order matters at teardown: members go in reverse, so the waveform item goes before
    // the zoom item, and both before the properties and the map.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<Property> seconds, speed, loopStart, loopLength, active;
    QObjProperty *qSeconds, *qSpeed, *qStart, *qLength, *qActive;
    WaveFormZoomItem zoomItem;
    WaveFormItem item;
};

// The factor is 1 + percent / 100 with a floor of 0.01: 8 % gives 1.08, while -100 % would give 0
// and is raised to 0.01, so the zoom never reaches zero or turns negative.
TEST_F(ZoomTest, SpeedBecomesTheZoomFactor)
{
    struct Case
    {
        float percent;
        float zoom;
    } const cases[] = {{-100.0f, 0.01f}, {-150.0f, 0.01f}, {0.0f, 1.0f}, {8.0f, 1.08f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        setSpeedPercent(c.percent);
        EXPECT_FLOAT_EQ(item.zoom(), c.zoom);
    }
    setSeconds(12.0f);
    EXPECT_FLOAT_EQ(item.amountOfSecondsVisible(), 12.0f);
}

TEST_F(ZoomTest, SlicerViewHoldsTheScaleAndAppliesChangesAfterwards)
{
    auto track = vey::makeRefcounted<FakeTrackData>();
    track->grid = waveformtest::constantGrid(120.0, 64);
    setSeconds(10.0f);
    setSpeedPercent(0.0f);
    EXPECT_EQ(item.getSliceLoopIn(2), 0); // no slicer yet
    // The slicer loop is given in beats: it starts at beat 16 and is 8 beats long.
    translatorCast<DoubleTranslator>(loopStart)->setValue(16.0);
    translatorCast<DoubleTranslator>(loopLength)->setValue(8.0);
    // Slicer on without track data on the zoom item: the hold starts, the scale stays.
    setSlicer(true);
    EXPECT_TRUE(zoomItem.zoomObserver().holding);
    EXPECT_FALSE(secondsEditable());
    EXPECT_FLOAT_EQ(item.amountOfSecondsVisible(), 10.0f);
    setSlicer(false);
    EXPECT_TRUE(secondsEditable());

    item.setTrackData(track.get());
    // The item passes its track on to the zoom item, which needs the beat grid to turn the loop's
    // beats into seconds.
    EXPECT_EQ(zoomItem.trackData(), track.get());
    setSlicer(true);
    // 8 beats at 120 BPM, speed 1, 8 beats rendered.
    EXPECT_FLOAT_EQ(item.amountOfSecondsVisible(), 4.0f);
    // The view is centred on the loop: its start at 352800 plus half of 4 seconds, 88200 samples,
    // gives 441000.
    EXPECT_EQ(item.viewSamplePosition(), int(16 * 22050 + 0.5 * 4.0 * 44100));
    // Slice 2 begins two beats after the loop's start, at beat 18, and ends one sample before beat
    // 19, so neighbouring slices do not share a sample.
    EXPECT_EQ(item.getSliceLoopIn(2), 18 * 22050);
    EXPECT_EQ(item.getSliceLoopOut(2), 19 * 22050 - 1);
    // Turning the seconds control meanwhile shows nothing ...
    setSeconds(30.0f);
    setSpeedPercent(8.0f);
    EXPECT_FLOAT_EQ(item.amountOfSecondsVisible(), 4.0f);
    EXPECT_FLOAT_EQ(item.zoom(), 1.0f);
    // ... and is applied when the slicer ends.
    setSlicer(false);
    EXPECT_FLOAT_EQ(item.amountOfSecondsVisible(), 30.0f);
    EXPECT_FLOAT_EQ(item.zoom(), 1.08f);
    EXPECT_TRUE(secondsEditable());
    EXPECT_EQ(item.getSliceLoopIn(2), 0);
    EXPECT_EQ(item.getSliceLoopOut(2), 0);
}

TEST_F(ZoomTest, AReplacedSpeedPropertyGivesItsValueAtOnceAndTheOldOneIsIgnored)
{
    setSpeedPercent(8.0f);
    vey::refptr<Property> other = map->findProperty("/Deck2/Speed");
    other->setState(StateValue::makeNormalizedFloat("%.1f", 0, 0, 0.5f, 0.5f, -100.0f, 100.0f, 0.0f));
    // Set before the zoom item knows this property, so the factor of 0.5 can only come from the
    // value read when it is attached.
    translatorCast<NormalizedFloatTranslator>(other)->setUnnormalized(-50.0f);
    QSignalSpy speedChanges(&zoomItem, &WaveFormZoomItem::speedChanged);
    auto* qOther = new QObjProperty(other, &zoomItem);
    zoomItem.setSpeedProperty(qOther);
    EXPECT_DOUBLE_EQ(zoomItem.zoomObserver().speedFactor, 0.5) << "the new property's value on subscribing";
    EXPECT_EQ(speedChanges.count(), 1);
    setSpeedPercent(20.0f); // the old property
    EXPECT_DOUBLE_EQ(zoomItem.zoomObserver().speedFactor, 0.5);
    EXPECT_EQ(speedChanges.count(), 1);

    // Without a seconds property a hold only sets the flag.
    zoomItem.setAmountOfSecondsVisibleProperty(nullptr);
    zoomItem.zoomObserver().hold(true);
    EXPECT_TRUE(zoomItem.zoomObserver().holding);
    // With no seconds property attached, the hold has no control to lock, and the detached one
    // stays editable.
    EXPECT_TRUE(secondsEditable());
    zoomItem.zoomObserver().hold(false);
}

} // namespace
