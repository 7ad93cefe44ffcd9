/*
 * Declares a Qt Quick item that draws a deck's waveform, together with the records it passes to
 * its frame update. QML sets colours, zoom, track and helper items through properties. Slots react
 * to the track, the position item and the zoom item, and note what changed in flags for the next
 * updatePaintNode. The beat lists cross between threads through atomics, while scene nodes and
 * tiles are handled on the scene-graph side.
 */
#pragma once

#include "gui/waveform/TileBands.h"
#include "gui/waveform/TileRenderer.h"
#include "gui/waveform/WaveFormPositionItem.h"
#include "gui/waveform/WaveFormZoomItem.h"

#include "engine/deck/track/ITrackData.h"

#include "core/refcount/Refcounted.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QQuickItem>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class BeatGrid;
class QSGNode;
class QSGTransformNode;
class QSG1DMipMappedTexture;
class WaveFormItemRenderDataNode;
class WaveFormSubItem;

// One beat of the list that the GUI thread hands to the frame update.
struct BeatRecord
{
    // In samples of the track, fractional because beats are spaced evenly between two anchors.
    double samplePosition = 0.0;
    // Position in the list, counted from 0 after any lead-in beats have been left out, so it is
    // not the grid's beat number.
    int32_t index = 0;
    // Grid beat number modulo 4; 0 is a downbeat.
    int32_t beatInBar = 0;
    // Negative before the cue and positive from there on, without a 0. Beats ahead of the first
    // listed downbeat carry the counter's starting value.
    int64_t barNumber = 0;
    // First beat after a boundary between anchor spans.
    bool isAnchor = false;
};
using BeatMarker = BeatRecord;

// The nodes of one sub item that the waveform places in its own subtree.
struct SubItemNodes
{
    // True once the nodes hang in the scene graph's tree; disposeSubItemNodes then leaves them
    // alone.
    bool attached = false;
    QSGNode* effectNode = nullptr;
    QSGTransformNode* transform = nullptr;
    int layer = -1;
};

// The scrolling, zoomable waveform of one deck: band-coloured tiles, beat markers, bar labels and
// the overlays of its sub items, all placed by sample position around a fixed zero line.
class WaveFormItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool useShaderForWaveform READ useShaderForWaveform WRITE setUseShaderForWaveform NOTIFY
                   useShaderForWaveformChanged)
    Q_PROPERTY(int pixelPerTileTexture READ pixelPerTileTexture WRITE setPixelPerTileTexture NOTIFY
                   pixelPerTileTextureChanged)
    Q_PROPERTY(bool disableUpdates READ disableUpdates WRITE setDisableUpdates NOTIFY disableUpdatesChanged)
    Q_PROPERTY(float zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(float zeroPosition READ zeroPosition WRITE setZeroPosition NOTIFY zeroPositionChanged)
    Q_PROPERTY(float slicerViewBeatsRendered READ slicerViewBeatsRendered WRITE setSlicerViewBeatsRendered)
    Q_PROPERTY(int slicerViewPixelOffset READ slicerViewPixelOffset WRITE setSlicerViewPixelOffset)
    Q_PROPERTY(float amountOfSecondsVisible READ amountOfSecondsVisible WRITE setAmountOfSecondsVisible NOTIFY
                   amountOfSecondsVisibleChanged)
    Q_PROPERTY(float nowLinePosition READ nowLinePosition NOTIFY nowLinePositionChanged)
    Q_PROPERTY(float slipPosition READ slipPosition NOTIFY slipPositionChanged)
    Q_PROPERTY(QColor heightLowColor READ heightLowColor WRITE setHeightLowColor NOTIFY heightLowColorChanged)
    Q_PROPERTY(QColor heightMidColor READ heightMidColor WRITE setHeightMidColor NOTIFY heightMidColorChanged)
    Q_PROPERTY(
        QColor heightHighColor READ heightHighColor WRITE setHeightHighColor NOTIFY heightHighColorChanged)
    Q_PROPERTY(QColor colorLowColor READ colorLowColor WRITE setColorLowColor NOTIFY colorLowColorChanged)
    Q_PROPERTY(QColor colorMidColor READ colorMidColor WRITE setColorMidColor NOTIFY colorMidColorChanged)
    Q_PROPERTY(QColor colorHighColor READ colorHighColor WRITE setColorHighColor NOTIFY colorHighColorChanged)
    Q_PROPERTY(QColor anchorColor READ anchorColor WRITE setAnchorColor NOTIFY anchorColorChanged)
    Q_PROPERTY(QColor downBeatColor READ downBeatColor WRITE setDownBeatColor NOTIFY downBeatColorChanged)
    Q_PROPERTY(QColor beatColor READ beatColor WRITE setBeatColor NOTIFY beatColorChanged)
    Q_PROPERTY(ITrackData* trackData READ trackData WRITE setTrackData NOTIFY trackDataChanged)
    Q_PROPERTY(double cuePosition READ cuePosition WRITE setCuePosition NOTIFY cuePositionChanged)
    Q_PROPERTY(
        WaveFormPositionItem* positionItem READ positionItem WRITE setPositionItem NOTIFY positionItemChanged)
    Q_PROPERTY(WaveFormZoomItem* zoomItem READ zoomItem WRITE setZoomItem NOTIFY zoomItemChanged)
    Q_PROPERTY(
        bool showSlipPosition READ showSlipPosition WRITE setShowSlipPosition NOTIFY showSlipPositionChanged)
    Q_PROPERTY(bool isSlipModeActive READ isSlipModeActive NOTIFY isSlipModeActiveChanged)
    Q_PROPERTY(bool isInSliceAction READ isInSliceAction NOTIFY isInSliceActionChanged)
    Q_PROPERTY(QFont beatLabelFont READ beatLabelFont WRITE setBeatLabelFont NOTIFY beatLabelFontChanged)
    Q_PROPERTY(double verticalMargin READ verticalMargin WRITE setVerticalMargin NOTIFY verticalMarginChanged)
    Q_PROPERTY(double verticalBeatOffset READ verticalBeatOffset WRITE setVerticalBeatOffset NOTIFY
                   verticalBeatOffsetChanged)
    Q_PROPERTY(double verticalBeatMeasureOffset READ verticalBeatMeasureOffset WRITE
                   setVerticalBeatMeasureOffset NOTIFY verticalBeatMeasureOffsetChanged)
    Q_PROPERTY(int beatGridOffset READ beatGridOffset WRITE setBeatGridOffset NOTIFY beatGridOffsetChanged)
    Q_PROPERTY(float beatGridMarkerWidth READ beatGridMarkerWidth WRITE setBeatGridMarkerWidth NOTIFY
                   beatGridMarkerWidthChanged)
    Q_PROPERTY(float beatGridMarkerLineWidth READ beatGridMarkerLineWidth WRITE setBeatGridMarkerLineWidth
                   NOTIFY beatGridMarkerLineWidthChanged)
    Q_PROPERTY(float beatGridMarkerSmoothPower READ beatGridMarkerSmoothPower WRITE
                   setBeatGridMarkerSmoothPower NOTIFY beatGridMarkerSmoothPowerChanged)
    Q_PROPERTY(bool beatMeasureRotated READ beatMeasureRotated WRITE setBeatMeasureRotated NOTIFY
                   beatMeasureRotatedChanged)

public:
    explicit WaveFormItem(QQuickItem* parent = nullptr);
    ~WaveFormItem() override;

    bool useShaderForWaveform() const { return m_useShaderForWaveform; }
    void setUseShaderForWaveform(bool value);
    int pixelPerTileTexture() const { return m_pixelPerTileTexture; }
    // A width of 48 or less leaves no entries of its own to a tile: refused with a warning.
    void setPixelPerTileTexture(int value);
    bool disableUpdates() const { return m_disableUpdates; }
    void setDisableUpdates(bool value);
    float zoom() const { return m_zoom; }
    void setZoom(float value);
    float zeroPosition() const { return m_zeroPosition; }
    void setZeroPosition(float value);
    float slicerViewBeatsRendered() const { return m_slicerViewBeatsRendered; }
    // Only stored: the value is used the next time the beat data or the slicer view is computed.
    // The same goes for the pixel offset below.
    void setSlicerViewBeatsRendered(float value) { m_slicerViewBeatsRendered = value; }
    int slicerViewPixelOffset() const { return m_slicerViewPixelOffset; }
    void setSlicerViewPixelOffset(int value) { m_slicerViewPixelOffset = value; }
    float amountOfSecondsVisible() const { return m_amountOfSecondsVisible; }
    void setAmountOfSecondsVisible(float value);
    float nowLinePosition() const { return m_nowLinePosition; }
    float slipPosition() const { return m_slipPosition; }
    // The six colour properties share one array. The indices here must match the order of the
    // constructor's defaults and the signals chosen in setBandColour.
    QColor heightLowColor() const { return m_bandColours[0]; }
    void setHeightLowColor(const QColor& c) { setBandColour(0, c); }
    QColor heightMidColor() const { return m_bandColours[1]; }
    void setHeightMidColor(const QColor& c) { setBandColour(1, c); }
    QColor heightHighColor() const { return m_bandColours[2]; }
    void setHeightHighColor(const QColor& c) { setBandColour(2, c); }
    QColor colorLowColor() const { return m_bandColours[3]; }
    void setColorLowColor(const QColor& c) { setBandColour(3, c); }
    QColor colorMidColor() const { return m_bandColours[4]; }
    void setColorMidColor(const QColor& c) { setBandColour(4, c); }
    QColor colorHighColor() const { return m_bandColours[5]; }
    void setColorHighColor(const QColor& c) { setBandColour(5, c); }
    QColor anchorColor() const { return m_anchorColor; }
    void setAnchorColor(const QColor& c);
    QColor downBeatColor() const { return m_downBeatColor; }
    void setDownBeatColor(const QColor& c);
    QColor beatColor() const { return m_beatColor; }
    void setBeatColor(const QColor& c);
    // The pointer is borrowed: callers that keep it beyond the current call need a reference of
    // their own, since setTrackData may drop the item's.
    ITrackData* trackData() const;
    void setTrackData(ITrackData* trackData);
    double cuePosition() const { return m_cuePosition; }
    void setCuePosition(double value);
    WaveFormPositionItem* positionItem() const { return m_positionItem; }
    void setPositionItem(WaveFormPositionItem* item);
    WaveFormZoomItem* zoomItem() const { return m_zoomItem; }
    void setZoomItem(WaveFormZoomItem* item);
    bool showSlipPosition() const { return m_showSlipPosition; }
    void setShowSlipPosition(bool value);
    bool isSlipModeActive() const { return m_isSlipModeActive; }
    bool isInSliceAction() const { return m_isInSliceAction; }
    QFont beatLabelFont() const { return m_beatLabelFont; }
    void setBeatLabelFont(const QFont& font);
    double verticalMargin() const { return m_verticalMargin; }
    void setVerticalMargin(double value);
    double verticalBeatOffset() const { return m_verticalBeatOffset; }
    void setVerticalBeatOffset(double value);
    double verticalBeatMeasureOffset() const { return m_verticalBeatMeasureOffset; }
    void setVerticalBeatMeasureOffset(double value);
    int beatGridOffset() const { return m_beatGridOffset; }
    void setBeatGridOffset(int value);
    float beatGridMarkerWidth() const { return m_beatGridMarkerWidth; }
    void setBeatGridMarkerWidth(float value);
    float beatGridMarkerLineWidth() const { return m_beatGridMarkerLineWidth; }
    void setBeatGridMarkerLineWidth(float value);
    float beatGridMarkerSmoothPower() const { return m_beatGridMarkerSmoothPower; }
    void setBeatGridMarkerSmoothPower(float value);
    bool beatMeasureRotated() const { return m_beatMeasureRotated; }
    void setBeatMeasureRotated(bool value);

    // Both slice calls answer in whole samples and give 0 without an active slicer, a track or a
    // grid with two anchors.
    Q_INVOKABLE int getSliceLoopIn(int sliceIndex) const;
    Q_INVOKABLE int getSliceLoopOut(int sliceIndex) const;
    // Gives 0 until m_samplesPerEntry is positive.
    Q_INVOKABLE int sampleLengthToPixelLength(int sampleLength) const;

    // Tile support for the node caches (scene-graph thread).
    int tileStride() const { return m_tileStride; }
    // Gathers width, height and colours by value, so later property changes do not reach a set
    // already handed out.
    TileRenderer::TileParameters tileParameters() const;
    TileRenderer& tileRenderer() { return m_tileRenderer; }
    // The entries must hold at least entryCount records of six bytes each. The array size of
    // factors is not checked by the compiler, so callers must pass six values.
    void fillBandRows(int key, int entryCount, const uint8_t* entries, const float factors[6],
                      QImage& heights, QImage& colourMix) const;
    // Builds both rows of a tile; false without a high-resolution waveform.
    bool buildTileRows(ITrackData* trackData, int key, QImage& heights, QImage& colourMix) const;
    // Queues a job in any case: without a usable waveform the tile is blank.
    vey::refptr<TileRenderer::Job> requestTile(ITrackData* trackData, int key);
    // The RMS texture pair of a tile (needs a current OpenGL context); false without data.
    bool createRmsTextures(ITrackData* trackData, int key, QSG1DMipMappedTexture*& heights,
                           QSG1DMipMappedTexture*& colourMix) const;

    // The beat list of a grid, as onBeatDataUpdated builds it: bars counted from the cue, at most
    // `bound` beats per anchor span, lead-in beats before the first beat left out.
    static std::vector<BeatRecord> buildBeatList(const BeatGrid& grid, double cuePosition, uint64_t bound);
    // The list the frame update would read now (a copy; for tests and tools).
    std::vector<BeatRecord> publishedBeatList() const;
    float slicerViewSamples() const { return m_slicerViewSamples; }
    int32_t viewSamplePosition() const { return m_viewSamplePosition; }
    // Stores the position without a repaint or a flag; markViewChanged and update are up to the
    // caller.
    void setViewSamplePosition(int32_t position) { m_viewSamplePosition = position; }
    double samplesPerEntry() const { return m_samplesPerEntry; }
    float horizontalScale() const { return m_horizontalScale; }
    double entryPosition() const { return m_entryPosition; }
    int warmUpFrames() const { return m_warmUpFrames; }
    // The tile starts that the last frame put on screen, in ascending order.
    QList<int> visibleTileKeys() const { return m_visibleTileKeys; }
    int visibleBeatMarkers() const { return m_visibleBeatMarkers; }
    void setNowLinePosition(float value);
    void setSlipPosition(float value);
    void startAnimating();
    void markViewChanged() { m_viewChanged = true; }

signals:
    void positionItemChanged();
    // Also received by the item itself, so every emission applies the slicer view again.
    void zoomItemChanged();
    void zoomChanged();
    void trackDataChanged();
    void cuePositionChanged();
    void zeroPositionChanged();
    // May arrive with an unchanged value, because the setter and the active slicer view do not
    // compare first. Handlers should not answer it by setting the same property without a check of
    // their own.
    void amountOfSecondsVisibleChanged();
    void nowLinePositionChanged();
    void slipPositionChanged();
    void heightLowColorChanged();
    void heightMidColorChanged();
    void heightHighColorChanged();
    void colorLowColorChanged();
    void colorMidColorChanged();
    void colorHighColorChanged();
    void showSlipPositionChanged();
    void isSlipModeActiveChanged();
    void isInSliceActionChanged();
    void beatLabelFontChanged();
    void disableUpdatesChanged(bool disableUpdates);
    void verticalMarginChanged();
    void verticalBeatOffsetChanged(double verticalBeatOffset);
    void verticalBeatMeasureOffsetChanged(double verticalBeatMeasureOffset);
    void useShaderForWaveformChanged();
    void pixelPerTileTextureChanged();
    void beatGridOffsetChanged();
    void beatGridMarkerWidthChanged();
    void beatGridMarkerLineWidthChanged();
    void beatGridMarkerSmoothPowerChanged();
    void anchorColorChanged();
    void downBeatColorChanged();
    void beatColorChanged();
    void beatMeasureRotatedChanged(bool beatMeasureRotated);

public slots:
    // This slot and the next two are connected by name through the SLOT macro. After a rename the
    // code still compiles, but the connection fails at run time. The arguments of the track's
    // signals are dropped.
    void onBeatDetectionFinished();
    void onWaveFormDataUpdated();
    // Does nothing without a track or a valid grid, so it may be called at any time on the GUI
    // thread, as setTrackData and setCuePosition do.
    void onBeatDataUpdated();
    void onPositionChanged();
    void onAmountOfSecondsVisibleChanged();
    void onZoomChanged();
    void onZoomItemChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    // With Qt's threaded render loop this runs on the render thread while the GUI thread is
    // blocked, which is when item state can be read for the frame.
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    // The render pass uses private members directly, so a change to their meaning has to be
    // carried over there.
    friend class WaveFormRenderPass;
    void setBandColour(int index, const QColor& colour);
    // These two setters notify only on a real change and are meant for values coming from the zoom
    // item's observer, not for QML.
    void setZoomValue(float value);
    void setSecondsValue(float value);
    void applySlicerView();
    // The sample position of a slice's start, a number of beats on; false without an active
    // slicer or a usable grid.
    bool slicerBeatSample(int sliceIndex, double beatsAfter, double& sample) const;
    void updateSubItemNodes();
    void updateBeatSection(ITrackData* trackData);
    void disposeSubItemNodes(SubItemNodes* record);
    void releaseAllCaches();

    bool m_useShaderForWaveform = true;
    // Tied to m_tileStride, which must stay 48 smaller: 1024 goes with 976. Only
    // setPixelPerTileTexture changes the pair.
    int m_pixelPerTileTexture = 1024;
    bool m_disableUpdates = false;
    float m_zoom = 1.0f;
    // A fraction of the visible span: at 0.5, half of the visible samples lie before the zero
    // line.
    float m_zeroPosition = 0.5f;
    // Scaled by 0.125 in the slicer view, so the default of 8 shows exactly one loop length and 16
    // shows two.
    float m_slicerViewBeatsRendered = 8.0f;
    int m_slicerViewPixelOffset = 0;
    // In seconds of playing time, to be multiplied by the speed factor for a length in the track:
    // 20 seconds at factor 2 cover 40 seconds of it.
    float m_amountOfSecondsVisible = 20.0f;
    float m_nowLinePosition = 0.5f;
    float m_slipPosition = 0.5f;
    // Order: height low, mid, high, then colour low, mid, high.
    std::array<QColor, 6> m_bandColours;
    QColor m_anchorColor;
    QColor m_downBeatColor;
    QColor m_beatColor;
    // Counted reference, which keeps the track alive for as long as it is shown here.
    vey::refptr<ITrackData> m_trackData;
    double m_cuePosition = 0.0;
    // Neither helper item is owned: the setters connect and disconnect them, and the destructor
    // does not delete them.
    WaveFormPositionItem* m_positionItem = nullptr;
    WaveFormZoomItem* m_zoomItem = nullptr;
    bool m_showSlipPosition = false;
    bool m_isSlipModeActive = false;
    bool m_isInSliceAction = false;
    QFont m_beatLabelFont;
    double m_verticalMargin = 0.0;
    double m_verticalBeatOffset = 0.0;
    double m_verticalBeatMeasureOffset = 0.0;
    int m_beatGridOffset = 0;
    float m_beatGridMarkerWidth = 1.0f;
    float m_beatGridMarkerLineWidth = 1.0f;
    float m_beatGridMarkerSmoothPower = 2.0f;
    bool m_beatMeasureRotated = false;

    // Scene nodes, owned by the scene graph once handed out.
    QSGTransformNode* m_rootNode = nullptr;
    QSGTransformNode* m_scaledTransform = nullptr;
    QSGTransformNode* m_topScaledTransform = nullptr;
    QSGNode* m_waveformLayer = nullptr;
    QSGNode* m_beatLayer = nullptr;
    QSGNode* m_accentBeatLayer = nullptr;
    QSGNode* m_bottomScaledLayer = nullptr;
    QSGNode* m_topUnscaledLayer = nullptr;
    WaveFormItemRenderDataNode* m_renderData = nullptr;

    // Length in samples of the beats rendered in the slicer view; 0 until a grid with a usable
    // tempo has arrived.
    float m_slicerViewSamples = 0.0f;
    // Whole samples; while a slicer loop is shown, applySlicerView derives it from the loop start.
    int32_t m_viewSamplePosition = 0;
    bool m_trackChanged = false;
    // Atomic because it is raised only after a new list has been published, and so tells a reader
    // on another thread that the list is ready.
    std::atomic<bool> m_beatListChanged{false};
    bool m_viewChanged = true;
    // Raised by a new band colour or a new height. The beat flag below is raised by a height
    // change but not by band colours.
    bool m_waveformNodesStale = false;
    bool m_beatNodesStale = false;
    // Raised when the shader choice or the tile width changes, since both affect how tiles are
    // made.
    bool m_tileSetupChanged = false;
    bool m_animating = false;
    // Restarted whenever m_animating is set, so it measures the time since the last trigger, not
    // since the first.
    QElapsedTimer m_animationTimer;
    bool m_tilesPending = false;
    int32_t m_warmUpFrames = 0;
    // Zero means that no scale is known yet, so code dividing by it has to test for a positive
    // value first.
    double m_samplesPerEntry = 0.0;
    int32_t m_tileStride = 976;
    float m_horizontalScale = 1.0f;
    double m_entryPosition = 0.0;
    int32_t m_currentTileStart = 0;
    int32_t m_firstTileStart = 0;
    int32_t m_lastTileEnd = 0;
    int32_t m_tileCount = 0;
    // Owns its records: each is deleted when its child leaves or is added again, or in the
    // destructor. The keys are plain addresses.
    QMap<WaveFormSubItem*, SubItemNodes*> m_subItemNodes;
    // Two beat lists: the GUI thread writes the one the render thread is not reading.
    std::array<std::vector<BeatRecord>, 2> m_beatLists;
    // Starting at 1 sends the first list built to slot 0, while a reader that comes earlier finds
    // slot 1 empty.
    std::atomic<uint8_t> m_publishedBeatList{1};
    std::atomic<uint8_t> m_beatListInUse{1};
    // Read together with m_beatListInUse: onBeatDataUpdated waits only while a read is in progress
    // on the very list it wants to fill.
    std::atomic<bool> m_readingBeatList{false};
    // Set once in the constructor and handed to each fillBandRows call.
    waveform::BandCurves m_bandLookUps;
    QList<int> m_visibleTileKeys;
    int m_visibleBeatMarkers = 0;
    // Declared last, so it is constructed when the other members already exist and destroyed
    // before them. Keep it at the end, as it is given a pointer to this item.
    TileRenderer m_tileRenderer;
};

// True when |a - b| * 100000 <= min(|a|, |b|).
bool waveformFuzzyEqual(float a, float b);
