// Smoke tests of the waveform items on a real X server with Mesa's software OpenGL: the scene
// graph renders them and the window is grabbed.

#include "gui/waveform/RiserCurveItem.h"
#include "gui/waveform/WaveFormItem.h"
#include "gui/waveform/WaveFormMaterials.h"
#include "gui/waveform/WaveFormNodes.h"
#include "gui/waveform/WaveFormPositionItem.h"
#include "gui/waveform/WaveFormSubItem.h"
#include "gui/waveform/WaveformOverviewItem.h"
#include "gui/waveform/WaveformRegistration.h"
#include "gui/waveform/tests/WaveformFixtures.h"

#include "core/tests/TestSupport.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using waveformtest::FakeTrackData;

// Counts its frame updates and what each one left on screen.
class CountingWaveForm : public WaveFormItem
{
public:
    std::vector<int> tilesPerFrame;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override
    {
        QSGNode* node = WaveFormItem::updatePaintNode(old, data);
        tilesPerFrame.push_back(visibleTileKeys().size());
        return node;
    }
};

class RenderTest : public ::testing::Test
{
protected:
    RenderTest()
    {
        window.resize(800, 200);
        window.setColor(Qt::black);
        window.show();
        EXPECT_TRUE(qm25test::waitUntil([this] { return window.isExposed(); }));
    }
    QImage grab()
    {
        // A grab renders a frame of its own; let the queued updates settle first.
        QCoreApplication::processEvents();
        return window.grabWindow();
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            grab();
    }

    QQuickWindow window;
};

TEST_F(RenderTest, WaveformShowsContentFromFrame12UpToTheAnalysedData)
{
    for (bool shader : {true, false}) {
        SCOPED_TRACE(shader ? "GPU bands" : "rendered tiles");
        auto track = vey::makeRefcounted<FakeTrackData>();
        const uint8_t loud[6] = {200, 150, 100, 50, 50, 50};
        waveformtest::fillWaveform(track->highResolution, 3000, 10000, loud);
        track->grid = waveformtest::constantGrid(120.0, 64);
        track->analysed = false;
        CountingWaveForm item;
        WaveFormPositionItem position;
        position.setParentItem(window.contentItem());
        item.setUseShaderForWaveform(shader);
        item.setParentItem(window.contentItem());
        item.setSize(QSizeF(800, 200));
        item.setPositionItem(&position);
        item.setTrackData(track.get());
        ASSERT_TRUE(qm25test::waitUntil(
            [&] {
                grab();
                return item.tilesPerFrame.size() >= 12 && item.tilesPerFrame.back() == 3;
            },
            std::chrono::seconds(60)));
        // Frame 1 builds the subtree, frames 2 to 11 warm up.
        for (size_t f = 0; f < 11; ++f)
            EXPECT_EQ(item.tilesPerFrame[f], 0) << "frame " << f + 1;
        if (shader) {
            EXPECT_EQ(item.tilesPerFrame[11], 3);
        }
        // Only tiles whose entries are all present: 0, 976 and 1952 of 3000 analysed entries.
        EXPECT_EQ(item.visibleTileKeys(), (QList<int>{0, 976, 1952}));
        const QImage image = grab();
        // The zero line sits at entry 0: its right half shows the waveform around the centre line.
        EXPECT_NE(image.pixel(420, 100), QColor(Qt::black).rgb());
        EXPECT_EQ(image.pixel(380, 100), QColor(Qt::black).rgb());

        // No beat markers before the detection has finished; then the beats in view (and 50
        // pixels to the right) are.
        EXPECT_EQ(item.visibleBeatMarkers(), 0);
        track->analysed = true;
        emit track->beatDataChanged();
        ASSERT_TRUE(qm25test::waitUntil(
            [&] {
                grab();
                return item.visibleBeatMarkers() > 0;
            },
            std::chrono::seconds(30)));
        EXPECT_EQ(item.visibleBeatMarkers(), 23);

        // Once the analysis completes, the last partial tile is drawn too.
        waveformtest::fillWaveform(track->highResolution, 3000, 3000, loud);
        emit track->highResolutionWaveUpdated(QByteArray());
        ASSERT_TRUE(qm25test::waitUntil(
            [&] {
                grab();
                return item.visibleTileKeys().size() == 4;
            },
            std::chrono::seconds(60)));
        item.setParentItem(nullptr);
        position.setParentItem(nullptr);
        grab();
    }
}

TEST_F(RenderTest, SubItemSitsAtItsSampleInItsLayer)
{
    auto track = vey::makeRefcounted<FakeTrackData>();
    const uint8_t quiet[6] = {0, 0, 0, 0, 0, 0};
    waveformtest::fillWaveform(track->highResolution, 100, 100, quiet);
    WaveFormItem item;
    WaveFormPositionItem position;
    position.setParentItem(window.contentItem());
    item.setParentItem(window.contentItem());
    item.setSize(QSizeF(800, 200));
    item.setPositionItem(&position);
    WaveFormSubItem marker;
    marker.setSize(QSizeF(20, 200));
    marker.setParentItem(&item);
    marker.setProperty("fragmentShader",
                       QByteArray("void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }"));
    marker.setItemAnchor(WaveFormSubItem::Center);
    marker.setSamplePosition(0.0);
    item.setTrackData(track.get());
    const QRgb red = qRgb(255, 0, 0);
    // Layer -1: never drawn.
    frames(14);
    EXPECT_NE(grab().pixel(400, 100), red);
    // Above the waveform, centred on its sample at the zero line.
    marker.setLayer(WaveFormSubItem::TopUnscaled);
    item.update(); // a layer takes effect with the waveform's next frame
    ASSERT_TRUE(qm25test::waitUntil([&] { return grab().pixel(400, 100) == red; }, std::chrono::seconds(30)));
    const QImage shown = grab();
    EXPECT_EQ(shown.pixel(392, 100), red);
    EXPECT_NE(shown.pixel(380, 100), red);
    EXPECT_NE(shown.pixel(420, 100), red);
    // Right anchor: it ends at its sample.
    marker.setItemAnchor(WaveFormSubItem::Right);
    item.update();
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return grab().pixel(385, 100) == red && grab().pixel(405, 100) != red; },
                            std::chrono::seconds(30)));
    // Unloading the track detaches it.
    item.setTrackData(nullptr);
    ASSERT_TRUE(qm25test::waitUntil([&] { return grab().pixel(390, 100) != red; }, std::chrono::seconds(30)));
    marker.setParentItem(nullptr);
    item.setParentItem(nullptr);
    position.setParentItem(nullptr);
}

TEST_F(RenderTest, OverviewUploadsOnlyCompleteRowsAndKeepsItsPictureAbove1024Entries)
{
    auto track = vey::makeRefcounted<FakeTrackData>();
    const uint8_t entry[3] = {255, 255, 255};
    const uint8_t high[6] = {255, 255, 255, 255, 255, 255};
    waveformtest::fillWaveform(track->highResolution, 10, 10, high);
    waveformtest::fillWaveform(track->overview, 31, 1024, entry);
    WaveformOverviewItem item;
    item.setParentItem(window.contentItem());
    item.setSize(QSizeF(800, 200));
    item.setTrackData(track.get());
    frames(2);
    EXPECT_EQ(item.uploadedEntries(), 31);
    EXPECT_EQ(item.lastUploadedRows(), 0);

    waveformtest::fillWaveform(track->overview, 32, 1024, entry);
    emit track->overviewWaveUpdated(QByteArray());
    frames(2);
    EXPECT_EQ(item.lastUploadedRows(), 1);

    waveformtest::fillWaveform(track->overview, 1024, 1024, entry);
    emit track->overviewWaveUpdated(QByteArray());
    frames(2);
    EXPECT_EQ(item.lastUploadedRows(), 32);
    const QImage full = grab();
    EXPECT_NE(full.pixel(400, 100), QColor(Qt::black).rgb());
    const QImage staged = item.stagingImage();

    waveformtest::fillWaveform(track->overview, 1025, 1025, entry);
    emit track->overviewWaveUpdated(QByteArray());
    frames(2);
    EXPECT_EQ(item.uploadedEntries(), 1024);
    EXPECT_EQ(item.stagingImage(), staged);
    EXPECT_EQ(grab().pixel(400, 100), full.pixel(400, 100));

    // Another display rebuilds the node and refills it from the track.
    const int rebuilds = item.rebuilds();
    waveformtest::fillWaveform(track->overview, 1024, 1024, entry);
    item.setDisplayType(WaveformOverviewItem::Praline);
    frames(2);
    item.setDisplayType(WaveformOverviewItem::Butterfly);
    frames(2);
    EXPECT_EQ(item.rebuilds(), rebuilds + 2);
    EXPECT_EQ(item.uploadedEntries(), 1024);
    item.setParentItem(nullptr);
}

TEST_F(RenderTest, RiserIsTransparentWhileHiddenAndTakesItsCurve)
{
    RiserCurveItem item;
    item.setParentItem(window.contentItem());
    item.setSize(QSizeF(800, 200));
    const QImage hidden = grab();
    for (int x : {10, 200, 400, 790})
        EXPECT_EQ(hidden.pixel(x, 100), QColor(Qt::black).rgb());
    ASSERT_NE(item.material(), nullptr);
    EXPECT_NEAR(item.material()->A, 10.2f, 1e-3f);
    EXPECT_NEAR(item.material()->maxi, std::log(11.2f), 1e-5f);
    EXPECT_EQ(item.material()->show, 0);

    item.setShow(1);
    EXPECT_TRUE(item.isAnimating());
    const QImage shown = grab();
    int lit = 0;
    for (int x = 0; x < 800; x += 20)
        for (int y = 0; y < 200; y += 20)
            lit += shown.pixel(x, y) != QColor(Qt::black).rgb();
    EXPECT_GT(lit, 0);
    item.setCurve(0.5f);
    grab();
    EXPECT_FLOAT_EQ(item.material()->A, 0.2f);
    item.setShow(0);
    EXPECT_FALSE(item.isAnimating());
    item.setParentItem(nullptr);
}

// One beat marker as the waveform draws it: a beat node's quad with its material's fields.
class BeatMarkerItem : public QQuickItem
{
public:
    BeatMarkerItem() { setFlag(ItemHasContents); }
    bool downBeat = false;

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override
    {
        auto* node = old ? static_cast<WaveFormBeatNode*>(old) : new WaveFormBeatNode;
        for (QSGMaterial* material : {node->material(), node->opaqueMaterial()}) {
            auto* beat = static_cast<WaveFormBeatMaterial*>(material);
            beat->isDownBeat = downBeat;
            beat->markerWidth = 9.0f;
            beat->markerLineWidth = 2.0f;
            beat->markerColor = Qt::red;
        }
        QSGGeometry::updateTexturedRectGeometry(&node->geometry, QRectF(0, 0, width(), height()),
                                                QRectF(0, 0, 1, 1));
        node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
        return node;
    }
};

// The marker's caps are red over the outer 27 % of each half on a downbeat and 16 % on other
// beats, wider than the grey line between them; the item's opacity does not fade them.
TEST_F(RenderTest, BeatMarkersHaveColouredCapsOfTheirKindAndDoNotFade)
{
    for (bool downBeat : {true, false}) {
        SCOPED_TRACE(downBeat ? "downbeat" : "beat");
        BeatMarkerItem item;
        item.downBeat = downBeat;
        item.setParentItem(window.contentItem());
        item.setPosition(QPointF(100, 0));
        item.setSize(QSizeF(60, 200));
        const QImage image = grab();
        const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
        int capRows = 0;
        for (int y = 0; y < 200; ++y)
            capRows += red(image.pixel(130, y));
        const double share = double(capRows) / 200.0;
        EXPECT_NEAR(share, downBeat ? 0.27 : 0.16, 0.02);
        EXPECT_TRUE(red(image.pixel(130, 2)) && red(image.pixel(130, 197))) << "both ends";
        const auto lit = [&](int y) {
            int n = 0;
            for (int x = 100; x < 160; ++x)
                n += image.pixel(x, y) != QColor(Qt::black).rgb();
            return n;
        };
        EXPECT_GE(lit(5), 7) << "a cap is about nine pixels wide";
        EXPECT_LE(lit(100), 3) << "the line about two";
        const QRgb middle = image.pixel(130, 100);
        EXPECT_TRUE(qRed(middle) == qGreen(middle) && qGreen(middle) == qBlue(middle) && qRed(middle) > 20)
            << "a grey line between the caps";

        item.setOpacity(0.4);
        const QImage faded = grab();
        EXPECT_EQ(faded.pixel(130, 2), image.pixel(130, 2));
        EXPECT_EQ(faded.pixel(130, 100), image.pixel(130, 100));
        item.setParentItem(nullptr);
        grab();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The run ends with its threads gone, for the leak check.
    qm25test::awaitOtherThreadsAtExit();
    // One render thread less to wait for: frames are made on the GUI thread in order.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    initWaveformResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
