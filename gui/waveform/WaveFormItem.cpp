/*
 * Keeps the state of a scrolling waveform and turns track data into what the frame update draws.
 * Many setters store a value, raise a flag such as m_viewChanged or m_waveformNodesStale, and ask
 * Qt for a repaint. Track signals lead to onBeatDataUpdated, which builds a fresh beat list and
 * publishes it through a pair of lists shared with the render thread. Tile requests turn a track's
 * six-byte entries into two rows one pixel high. A zoom item feeds in seconds and speed, and while
 * its slicer is active applySlicerView derives the view from the loop instead.
 */
#include "gui/waveform/WaveFormItem.h"

#include "gui/waveform/WaveFormMaterials.h"
#include "gui/waveform/WaveFormNodes.h"
#include "gui/waveform/WaveFormPositionItem.h"
#include "gui/waveform/WaveFormSubItem.h"
#include "gui/waveform/WaveFormZoomItem.h"

#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/track/ITrackData.h"
#include "library/trackdata/WaveformData.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGTransformNode>
#include <QThread>

#include <cmath>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcTileRenderer)

namespace {

// The six normalisation factors of a high-resolution waveform: only a complete record's stored
// maxima scale the bands.
void normalisationFactors(const WaveformData& waveform, float factors[6])
{
    // Scaling needs at least one entry, as many entries as the record announces, and six stored
    // maxima. With 500 of 1000 entries present the factors stay 1.0, so the bands are drawn
    // unscaled.
    const size_t n = waveform.entryCount();
    const bool normalise = n != 0 && waveform.totalEntries == n && waveform.summaryEntry.size() >= 6;
    for (int i = 0; i < 6; ++i)
        factors[i] = normalise ? waveform::normalisationFactor(waveform.summaryEntry[size_t(i)]) : 1.0f;
}

} // namespace

bool waveformFuzzyEqual(float a, float b)
{
    // The tolerance is relative to the smaller magnitude: 0.5 and 0.500004 are equal (0.4 against
    // 0.5), 0.5 and 0.50001 are not (1.0 against 0.5). Zero equals only zero, because the
    // right-hand side is then 0.
    return std::fabs(a - b) * 100000.0f <= std::min(std::fabs(a), std::fabs(b));
}

WaveFormItem::WaveFormItem(QQuickItem* parent)
    : QQuickItem(parent), m_bandColours{QColor::fromRgbF(0, 0, 0.4, 0.8),
                                        QColor::fromRgbF(0, 0.3, 0.8, 0.75),
                                        QColor::fromRgbF(0.5, 0.85, 1, 1),
                                        QColor::fromRgbF(0.9, 0.9, 1, 1),
                                        QColor::fromRgbF(0.5, 0.5, 1, 1),
                                        QColor::fromRgbF(0.2, 0.2, 1, 1)},
      m_anchorColor(Qt::yellow), m_downBeatColor(Qt::white), m_beatColor(Qt::gray),
      m_beatLabelFont(QStringLiteral("NimbusSanD"), 8, 75, false),
      m_bandLookUps(veyInOutCurves::waveformCurves()), m_tileRenderer(this)
{
    m_tileRenderer.start(3);
    // Without this flag Qt Quick treats the item as having nothing to draw and does not call
    // updatePaintNode.
    setFlag(ItemHasContents, true);
    // The item listens to its own signal, so setZoomItem only has to emit it for the slicer view
    // to be applied.
    connect(this, &WaveFormItem::zoomItemChanged, this, &WaveFormItem::onZoomItemChanged);
}

WaveFormItem::~WaveFormItem()
{
    // The renderer was given this item in the constructor, so it is stopped before any state of
    // the item goes away.
    m_tileRenderer.stop();
    // The records must be freed here: when the base class destructor lets go of the children, this
    // class's itemChange can no longer run.
    for (SubItemNodes* record : qAsConst(m_subItemNodes)) {
        disposeSubItemNodes(record);
        delete record;
    }
    m_subItemNodes.clear();
}

ITrackData* WaveFormItem::trackData() const
{
    return m_trackData.get();
}

void WaveFormItem::setUseShaderForWaveform(bool value)
{
    if (value == m_useShaderForWaveform)
        return;
    m_useShaderForWaveform = value;
    m_tileSetupChanged = true;
    emit useShaderForWaveformChanged();
    startAnimating();
    update();
}

void WaveFormItem::setPixelPerTileTexture(int value)
{
    if (value == m_pixelPerTileTexture)
        return;
    if (value <= 48) {
        qWarning() << "WaveFormItem: pixelPerTileTexture" << value << "leaves no room for a tile; kept"
                   << m_pixelPerTileTexture;
        return;
    }
    m_pixelPerTileTexture = value;
    // Width and stride have to change together, always 48 apart: a width of 512 gives a stride of
    // 464, and 49 is the smallest width accepted, with a stride of 1.
    m_tileStride = value - 48;
    m_tileSetupChanged = true;
    emit pixelPerTileTextureChanged();
    update();
}

void WaveFormItem::setDisableUpdates(bool value)
{
    if (value == m_disableUpdates)
        return;
    m_disableUpdates = value;
    emit disableUpdatesChanged(value);
    update();
}

void WaveFormItem::setZoom(float value)
{
    // No comparison with the old value: setting the same zoom again still notifies and marks the
    // view as changed.
    m_zoom = value;
    emit zoomChanged();
    m_viewChanged = true;
    update();
}

void WaveFormItem::setZeroPosition(float value)
{
    m_zeroPosition = value;
    emit zeroPositionChanged();
    // The now line and the slip line both go back to the new zero position; each notifies only if
    // it really moved.
    setNowLinePosition(value);
    setSlipPosition(value);
    update();
}

void WaveFormItem::setNowLinePosition(float value)
{
    if (waveformFuzzyEqual(m_nowLinePosition, value))
        return;
    m_nowLinePosition = value;
    emit nowLinePositionChanged();
}

void WaveFormItem::setSlipPosition(float value)
{
    if (waveformFuzzyEqual(m_slipPosition, value))
        return;
    m_slipPosition = value;
    emit slipPositionChanged();
}

void WaveFormItem::setAmountOfSecondsVisible(float value)
{
    m_amountOfSecondsVisible = value;
    emit amountOfSecondsVisibleChanged();
    // The value is written to the zoom item's observer too, so that both agree. While the zoom is
    // held, the saved value is left alone, since applySlicerView brings it back when the hold
    // ends.
    if (m_zoomItem) {
        ZoomStateObserver& zoom = m_zoomItem->zoomObserver();
        zoom.secondsVisible = double(value);
        if (!zoom.holding)
            zoom.savedSecondsVisible = double(value);
    }
    m_viewChanged = true;
    update();
}

void WaveFormItem::setBandColour(int index, const QColor& colour)
{
    if (m_bandColours[size_t(index)] == colour)
        return;
    // The index is used unchecked and must lie in 0 to 5: 0 to 2 are the height colours low, mid
    // and high, 3 to 5 the mix colours in the same order.
    m_bandColours[size_t(index)] = colour;
    m_waveformNodesStale = true;
    // Each band has its own property, hence its own signal; the default branch stands for index 5.
    switch (index) {
    case 0:
        emit heightLowColorChanged();
        break;
    case 1:
        emit heightMidColorChanged();
        break;
    case 2:
        emit heightHighColorChanged();
        break;
    case 3:
        emit colorLowColorChanged();
        break;
    case 4:
        emit colorMidColorChanged();
        break;
    default:
        emit colorHighColorChanged();
        break;
    }
    update();
}

void WaveFormItem::setAnchorColor(const QColor& c)
{
    if (c == m_anchorColor)
        return;
    m_anchorColor = c;
    emit anchorColorChanged();
}

void WaveFormItem::setDownBeatColor(const QColor& c)
{
    if (c == m_downBeatColor)
        return;
    m_downBeatColor = c;
    emit downBeatColorChanged();
}

void WaveFormItem::setBeatColor(const QColor& c)
{
    if (c == m_beatColor)
        return;
    m_beatColor = c;
    emit beatColorChanged();
}

void WaveFormItem::setTrackData(ITrackData* trackData)
{
    if (trackData == m_trackData.get())
        return;
    // The old track is disconnected before the reference is replaced, because that reference may
    // be the last one keeping it alive.
    if (m_trackData) {
        disconnect(m_trackData.get(), SIGNAL(highResolutionWaveUpdated(QByteArray)), this,
                   SLOT(onWaveFormDataUpdated()));
        disconnect(m_trackData.get(), SIGNAL(detectionFinished(double)), this,
                   SLOT(onBeatDetectionFinished()));
        disconnect(m_trackData.get(), SIGNAL(beatDataChanged()), this, SLOT(onBeatDataUpdated()));
    }
    m_trackData = vey::refptr<ITrackData>(trackData);
    if (m_trackData) {
        connect(m_trackData.get(), SIGNAL(highResolutionWaveUpdated(QByteArray)), this,
                SLOT(onWaveFormDataUpdated()));
        connect(m_trackData.get(), SIGNAL(detectionFinished(double)), this, SLOT(onBeatDetectionFinished()));
        connect(m_trackData.get(), SIGNAL(beatDataChanged()), this, SLOT(onBeatDataUpdated()));
    }
    // A zoom item without a track takes over this one; a track it already has is not replaced.
    if (m_zoomItem && !m_zoomItem->trackData() && m_trackData)
        m_zoomItem->setTrackData(m_trackData.get());
    m_trackChanged = true;
    m_viewChanged = true;
    // Builds the beat list for the new track at once rather than at its next signal. With a null
    // track the call returns early and the published list stays as it was.
    onBeatDataUpdated();
    emit trackDataChanged();
    update();
}

void WaveFormItem::setCuePosition(double value)
{
    m_cuePosition = value;
    // Bar numbers count from the cue, so moving it means building the whole list again.
    onBeatDataUpdated();
    emit cuePositionChanged();
}

void WaveFormItem::setPositionItem(WaveFormPositionItem* item)
{
    // Cuts every connection from the old item to this one, so that its moves no longer trigger
    // repaints here.
    if (m_positionItem)
        disconnect(m_positionItem, nullptr, this, nullptr);
    m_positionItem = item;
    if (m_positionItem)
        connect(m_positionItem, &WaveFormPositionItem::positionChanged, this,
                &WaveFormItem::onPositionChanged);
    emit positionItemChanged();
    update();
}

void WaveFormItem::setZoomItem(WaveFormZoomItem* item)
{
    if (m_zoomItem)
        disconnect(m_zoomItem, nullptr, this, nullptr);
    m_zoomItem = item;
    if (m_zoomItem) {
        // Seconds and speed have slots of their own, which copy one value. A change of slicer
        // state or track goes through onZoomItemChanged, because the whole view may have to be
        // computed anew.
        connect(m_zoomItem, &WaveFormZoomItem::amountOfSecondsVisibleChanged, this,
                &WaveFormItem::onAmountOfSecondsVisibleChanged);
        connect(m_zoomItem, &WaveFormZoomItem::speedChanged, this, &WaveFormItem::onZoomChanged);
        connect(m_zoomItem, &WaveFormZoomItem::slicerLoopActiveChanged, this,
                &WaveFormItem::onZoomItemChanged);
        connect(m_zoomItem, &WaveFormZoomItem::trackDataChanged, this, &WaveFormItem::onZoomItemChanged);
    }
    emit zoomItemChanged();
}

void WaveFormItem::setShowSlipPosition(bool value)
{
    m_showSlipPosition = value;
    emit showSlipPositionChanged();
    update();
}

void WaveFormItem::setBeatLabelFont(const QFont& font)
{
    if (font == m_beatLabelFont)
        return;
    m_beatLabelFont = font;
    emit beatLabelFontChanged();
}

void WaveFormItem::setVerticalMargin(double value)
{
    if (value == m_verticalMargin)
        return;
    m_verticalMargin = value;
    emit verticalMarginChanged();
}

void WaveFormItem::setVerticalBeatOffset(double value)
{
    if (value == m_verticalBeatOffset)
        return;
    m_verticalBeatOffset = value;
    emit verticalBeatOffsetChanged(value);
}

void WaveFormItem::setVerticalBeatMeasureOffset(double value)
{
    if (value == m_verticalBeatMeasureOffset)
        return;
    m_verticalBeatMeasureOffset = value;
    emit verticalBeatMeasureOffsetChanged(value);
}

void WaveFormItem::setBeatGridOffset(int value)
{
    if (value == m_beatGridOffset)
        return;
    m_beatGridOffset = value;
    emit beatGridOffsetChanged();
}

void WaveFormItem::setBeatGridMarkerWidth(float value)
{
    if (value == m_beatGridMarkerWidth)
        return;
    m_beatGridMarkerWidth = value;
    emit beatGridMarkerWidthChanged();
}

void WaveFormItem::setBeatGridMarkerLineWidth(float value)
{
    if (value == m_beatGridMarkerLineWidth)
        return;
    m_beatGridMarkerLineWidth = value;
    emit beatGridMarkerLineWidthChanged();
}

void WaveFormItem::setBeatGridMarkerSmoothPower(float value)
{
    if (value == m_beatGridMarkerSmoothPower)
        return;
    m_beatGridMarkerSmoothPower = value;
    emit beatGridMarkerSmoothPowerChanged();
}

void WaveFormItem::setBeatMeasureRotated(bool value)
{
    if (value == m_beatMeasureRotated)
        return;
    m_beatMeasureRotated = value;
    emit beatMeasureRotatedChanged(value);
}

void WaveFormItem::startAnimating()
{
    m_animating = true;
    m_animationTimer.restart();
}

void WaveFormItem::onBeatDetectionFinished()
{
    startAnimating();
    update();
}

void WaveFormItem::onWaveFormDataUpdated()
{
    update();
}

void WaveFormItem::onPositionChanged()
{
    startAnimating();
    update();
}

bool WaveFormItem::slicerBeatSample(int sliceIndex, double beatsAfter, double& sample) const
{
    // The beat grid comes from this item's track, while the loop start comes from the zoom item's
    // slicer.
    if (!m_zoomItem || !m_zoomItem->slicerObserver().active || !m_trackData)
        return false;
    vey::refptr<BeatGrid> grid = m_trackData->beatGrid();
    if (!grid || grid->anchors.anchors.size() < 2)
        return false;
    // Slices are one beat long and count from the loop start: with a loop start of 16, slice 2
    // starts at beat 18, and with beatsAfter 1 the result is the sample of beat 19.
    sample = grid->anchors.samplePositionOfBeat(double(sliceIndex) + m_zoomItem->slicerObserver().loopStart +
                                                beatsAfter);
    return true;
}

int WaveFormItem::getSliceLoopIn(int sliceIndex) const
{
    double sample = 0.0;
    // A result of 0 means either that no slice is available or that the slice starts at sample 0;
    // the caller cannot tell the two apart.
    return slicerBeatSample(sliceIndex, 0.0, sample) ? int(sample) : 0;
}

int WaveFormItem::getSliceLoopOut(int sliceIndex) const
{
    double sample = 0.0;
    // The end is the sample just before the next slice starts. If the next beat falls at sample
    // 44100, this slice ends at 44099 and getSliceLoopIn of the next one gives 44100.
    return slicerBeatSample(sliceIndex, 1.0, sample) ? int(sample) - 1 : 0;
}

int WaveFormItem::sampleLengthToPixelLength(int sampleLength) const
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values. With 100 samples per entry and a scale of 0.5, 48000 samples become 480 entries and
    // 240 pixels.
    if (!(m_samplesPerEntry > 0.0))
        return 0;
    return int(double(sampleLength) / m_samplesPerEntry * double(m_horizontalScale));
}

TileRenderer::TileParameters WaveFormItem::tileParameters() const
{
    TileRenderer::TileParameters p;
    p.width = m_pixelPerTileTexture;
    p.height = height();
    p.colours = m_bandColours;
    return p;
}

void WaveFormItem::fillBandRows(int key, int entryCount, const uint8_t* entries, const float factors[6],
                                QImage& heights, QImage& colourMix) const
{
    waveform::fillBandRows(key, entryCount, entries, factors, m_tileStride, m_pixelPerTileTexture,
                           m_bandLookUps, heights, colourMix);
}

bool WaveFormItem::buildTileRows(ITrackData* trackData, int key, QImage& heights, QImage& colourMix) const
{
    if (!trackData)
        return false;
    // The extra reference keeps the track alive while the raw waveform pointer taken from it is in
    // use.
    vey::refptr<ITrackData> hold(trackData);
    const WaveformData* waveform = trackData->highResolutionWaveform();
    // Other entry sizes are refused because the rows below are read in steps of six bytes. The
    // output images are left untouched in that case.
    if (!waveform || waveform->entrySize != WaveformData::HighResolutionEntrySize)
        return false;
    float factors[6];
    normalisationFactors(*waveform, factors);
    heights = QImage(m_pixelPerTileTexture, 1, QImage::Format_ARGB32);
    colourMix = QImage(m_pixelPerTileTexture, 1, QImage::Format_ARGB32);
    // Only whole entries count: trailing bytes of a cut entry are never read.
    const int n =
        int(std::min<size_t>(waveform->entries.size() / 6, size_t(std::numeric_limits<int>::max())));
    // The entry count is the byte count divided by six, cut to the range of int: 6005 bytes give
    // 1000 entries.
    fillBandRows(key, n, waveform->entries.data(), factors, heights, colourMix);
    return true;
}

vey::refptr<TileRenderer::Job> WaveFormItem::requestTile(ITrackData* trackData, int key)
{
    QImage heights;
    QImage colourMix;
    // A tile without waveform data still gets a job, with fully transparent rows, so callers need
    // no separate path for it.
    if (!buildTileRows(trackData, key, heights, colourMix)) {
        heights = QImage(m_pixelPerTileTexture, 1, QImage::Format_ARGB32);
        // The two images share pixels only until the first fill, which makes QImage detach its own
        // copy.
        colourMix = heights;
        heights.fill(0u);
        colourMix.fill(0u);
    }
    return m_tileRenderer.addJob(heights, colourMix);
}

bool WaveFormItem::createRmsTextures(ITrackData* trackData, int key, QSG1DMipMappedTexture*& heights,
                                     QSG1DMipMappedTexture*& colourMix) const
{
    QImage heightRow;
    QImage mixRow;
    if (!buildTileRows(trackData, key, heightRow, mixRow))
        return false;
    // Both textures are created with new and not kept here: the caller takes them over. On a false
    // return the two pointers keep the values they had.
    heights = new QSG1DMipMappedTexture(heightRow);
    colourMix = new QSG1DMipMappedTexture(mixRow);
    return true;
}

std::vector<BeatRecord> WaveFormItem::buildBeatList(const BeatGrid& grid, double cuePosition, uint64_t bound)
{
    std::vector<BeatRecord> list;
    const auto& anchors = grid.anchors.anchors;
    // A span needs an anchor at each end, so fewer than two anchors give an empty list. The last
    // anchor only closes the final span and gets no record of its own.
    if (anchors.size() < 2)
        return list;
    // Beats of the first span before the first beat (the usual lead-in) are left out when the
    // first beat lies less than five beats in.
    uint64_t startBeat = 0;
    if (anchors[0].beatsToNext > 0) {
        const double firstLength =
            (anchors[1].samplePosition - anchors[0].samplePosition) / double(anchors[0].beatsToNext);
        const double firstBeat = grid.hasStartOffset ? grid.startOffset : 0.0;
        const double c =
            firstLength > 0.0 ? std::ceil((firstBeat - anchors[0].samplePosition) / firstLength) : 0.0;
        // With the first anchor at -50000, beats 20000 samples apart and no start offset, c is
        // ceil(2.5) = 3, so the list starts with beat 3 at sample 10000. With c at 5 or more
        // nothing is skipped.
        const uint64_t cu = c > 0.0 && c < 1e18 ? uint64_t(c) : 0;
        startBeat = cu < 5 ? cu : 0;
    }
    const int64_t lastBeat = anchors.back().beatNumber;
    // Only an estimate for the reserved capacity; the loops below decide how many records there
    // are.
    const double want = double(lastBeat) + 3.0 - double(startBeat);
    if (want > 0.0)
        list.reserve(size_t(std::min(want, double(bound))));
    double beatPosition = 0.0;
    try {
        // Four beats make a bar, so the factor 0.25 turns the cue's beat into a bar position. If
        // the lookup throws, counting starts as if the cue were at bar 0.
        beatPosition = grid.anchors.beatAtSamplePosition(cuePosition) * 0.25;
    } catch (...) {
        beatPosition = 0.0;
    }
    // Values that are not finite or are too large are replaced by 0 before the conversion to an
    // integer.
    const int64_t b = std::isfinite(beatPosition) && std::fabs(beatPosition) < 1e15
                          ? int64_t(std::llround(beatPosition))
                          : 0;
    // Set one step early, since the first downbeat increments it before use. If downbeats 0, 4 and
    // 8 are all listed and the cue is at beat 8, b is 2 and the counter starts at -3, so the bars
    // are numbered -2, -1 and 1. There is no bar 0.
    int64_t counter = b >= 0 ? -b - 1 : -b;
    bool onAnchor = false;
    for (size_t k = 0; k + 1 < anchors.size(); ++k) {
        const BeatAnchor& a = anchors[k];
        if (a.beatsToNext == 0)
            continue;
        // The bound limits how many beats are listed for a span, not their spacing: the length is
        // still divided by the full beatsToNext.
        const uint64_t n = std::min<uint64_t>(a.beatsToNext, bound);
        const double length = (anchors[k + 1].samplePosition - a.samplePosition) / double(a.beatsToNext);
        uint64_t j = k == 0 ? startBeat : 0;
        // Each span starts again from its anchor's own position, so rounding from the repeated
        // additions does not carry over into the next span.
        double position = a.samplePosition + double(j) * length;
        bool first = true;
        for (; j < n; ++j) {
            if (!first)
                position += length;
            first = false;
            // Unsigned arithmetic keeps the modulo right for negative beat numbers: beat -1 gives
            // 3 and beat -4 gives 0, a downbeat.
            const uint32_t beatNumber = uint32_t(uint64_t(a.beatNumber) + j);
            if ((beatNumber & 3u) == 0) {
                ++counter;
                if (counter == 0)
                    counter = 1;
            }
            BeatRecord record;
            record.samplePosition = position;
            record.index = int32_t(list.size());
            record.beatInBar = int32_t(beatNumber & 3u);
            record.barNumber = counter;
            record.isAnchor = onAnchor;
            list.push_back(record);
            onAnchor = false;
        }
        // Set after a span and cleared by the next record, so it marks the first beat of every
        // later span but not the start of the list.
        onAnchor = true;
    }
    return list;
}

std::vector<BeatRecord> WaveFormItem::publishedBeatList() const
{
    return m_beatLists[m_publishedBeatList.load()];
}

void WaveFormItem::onBeatDataUpdated()
{
    vey::refptr<ITrackData> track = m_trackData;
    if (!track)
        return;
    vey::refptr<BeatGrid> grid = track->beatGrid();
    if (!grid || !grid->valid)
        return;
    // A tempo is read only from a grid with two anchors; 0.0 stands for none, and
    // m_slicerViewSamples then keeps its old value. With 8 beats at 120 bpm and 44100 Hz it
    // becomes 176400.
    const double bpm = grid->anchors.anchors.size() >= 2 ? grid->bpm() : 0.0;
    if (bpm > 0.0 && std::isfinite(bpm))
        m_slicerViewSamples = float(double(m_slicerViewBeatsRendered) / bpm * 60.0 * track->sampleRate());
    // The markers per span are bounded by the fastest tempo the track may have over its length;
    // a track without tempo limits is bounded by its own grid's tempo.
    double upper = track->tempoLimits().second;
    if (!(upper > 0.0) && std::isfinite(bpm))
        upper = bpm;
    if (!(upper > 0.0) || !std::isfinite(upper))
        upper = 0.0;
    // Whole minutes are counted and one is added for the started one. A track of 5.5 minutes with
    // an upper limit of 180 bpm gives 180 * 6 + 5 = 1085 beats per span.
    const double minutes =
        grid->sampleRate > 0.0 ? std::trunc(grid->length / (grid->sampleRate * 60.0)) : 0.0;
    const double boundValue = upper * ((minutes > 0.0 ? minutes : 0.0) + 1.0) + 4.0 + 1.0;
    // Capped before the conversion, as a double beyond the range of the integer type has no
    // defined result.
    const uint64_t bound = boundValue < 1e12 ? uint64_t(boundValue) : uint64_t(1e12);
    std::vector<BeatRecord> list = buildBeatList(*grid, m_cuePosition, bound);
    // The index is 0 or 1, so this picks the list that is not published at the moment.
    const uint8_t target = uint8_t(1 - m_publishedBeatList.load());
    // The render thread may still read the list we are about to fill.
    while (m_readingBeatList.load() && m_beatListInUse.load() == target)
        QThread::sleep(1);
    // The order matters: first the list, then its index, then the flag. A reader that sees the
    // flag then finds the new index and a finished list.
    m_beatLists[target] = std::move(list);
    m_publishedBeatList.store(target);
    m_beatListChanged.store(true);
    update();
}

void WaveFormItem::onAmountOfSecondsVisibleChanged()
{
    if (!m_zoomItem)
        return;
    ZoomStateObserver& zoom = m_zoomItem->zoomObserver();
    // While the slicer holds the view, a new value is only remembered for the end of the hold, and
    // the picture stays as it is.
    if (zoom.holding) {
        zoom.savedSecondsVisible = zoom.secondsVisible;
        return;
    }
    m_amountOfSecondsVisible = float(zoom.secondsVisible);
    emit amountOfSecondsVisibleChanged();
    m_viewChanged = true;
    update();
}

void WaveFormItem::onZoomChanged()
{
    if (!m_zoomItem)
        return;
    ZoomStateObserver& zoom = m_zoomItem->zoomObserver();
    if (zoom.holding) {
        zoom.savedSpeedFactor = zoom.speedFactor;
        return;
    }
    m_zoom = float(zoom.speedFactor);
    emit zoomChanged();
    m_viewChanged = true;
    update();
}

void WaveFormItem::setZoomValue(float value)
{
    // Unlike setZoom, this skips nearly equal values and leaves m_viewChanged to the caller;
    // onZoomItemChanged raises it after applySlicerView.
    if (waveformFuzzyEqual(m_zoom, value))
        return;
    m_zoom = value;
    emit zoomChanged();
}

void WaveFormItem::setSecondsValue(float value)
{
    if (waveformFuzzyEqual(m_amountOfSecondsVisible, value))
        return;
    m_amountOfSecondsVisible = value;
    emit amountOfSecondsVisibleChanged();
}

void WaveFormItem::applySlicerView()
{
    if (!m_zoomItem)
        return;
    ZoomStateObserver& zoom = m_zoomItem->zoomObserver();
    SlicerStateObserver& slicer = m_zoomItem->slicerObserver();
    if (slicer.active) {
        zoom.hold(true);
        // Saved as the hold starts, with or without a grid: the end of the hold restores it.
        if (!slicer.wasActive)
            zoom.savedSecondsVisible = zoom.secondsVisible;
        ITrackData* track = m_zoomItem->trackData();
        vey::refptr<BeatGrid> grid = track ? track->beatGrid() : nullptr;
        if (grid && grid->anchors.anchors.size() >= 2) {
            const double speed = zoom.speedFactor;
            const double bpm = grid->bpm();
            if (bpm > 0.0 && speed > 0.0) {
                // One beat lasts 60 / (bpm * speed) seconds. At 120 bpm, speed 1, a loop of 8
                // beats and 8 beats rendered, that is 0.5 * 8 * 8 * 0.125 = 4 seconds.
                const double seconds = 1.0 / (bpm * speed) * 60.0 * slicer.loopLength *
                                       double(m_slicerViewBeatsRendered) * 0.125;
                zoom.secondsVisible = seconds;
                m_amountOfSecondsVisible = float(seconds);
                const double start = grid->anchors.samplePositionOfBeat(slicer.loopStart);
                const double rate = track->sampleRate();
                const double visibleSamples = double(m_amountOfSecondsVisible) * speed * rate;
                const double samplesPerPixel =
                    width() > 0.0 ? double(m_amountOfSecondsVisible) * speed / width() * rate : 0.0;
                // With 4 seconds at 44100 Hz, a zero position of 0.5 and a width of 800, the view
                // position lies 88200 samples after the loop start; a pixel offset of 10 takes
                // 2205 of them away again.
                m_viewSamplePosition = int32_t(start + double(m_zeroPosition) * visibleSamples -
                                               double(m_slicerViewPixelOffset) * samplesPerPixel);
                zoom.savedSpeedFactor = speed;
                m_zoom = float(speed);
                emit amountOfSecondsVisibleChanged();
                emit zoomChanged();
            }
        }
    } else {
        // The hold flag has to be read before hold(false) below. After a hold the saved values go
        // back to this item and to the observer; otherwise the observer's current values are
        // simply taken over.
        if (zoom.holding) {
            setSecondsValue(float(zoom.savedSecondsVisible));
            zoom.secondsVisible = zoom.savedSecondsVisible;
            setZoomValue(float(zoom.savedSpeedFactor));
            zoom.speedFactor = zoom.savedSpeedFactor;
        } else {
            setSecondsValue(float(zoom.secondsVisible));
            setZoomValue(float(zoom.speedFactor));
        }
        zoom.hold(false);
    }
    // Updated last, because the test above uses the old value to recognise the start of a hold.
    // Repeated calls while active must not save the slicer's own seconds over the user's.
    slicer.wasActive = slicer.active;
}

void WaveFormItem::onZoomItemChanged()
{
    applySlicerView();
    startAnimating();
    update();
    m_viewChanged = true;
    update();
}

void WaveFormItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemChildAddedChange) {
        if (auto* sub = qobject_cast<WaveFormSubItem*>(value.item)) {
            if (SubItemNodes* old = m_subItemNodes.value(sub, nullptr)) {
                disposeSubItemNodes(old);
                delete old;
            }
            m_subItemNodes.insert(sub, new SubItemNodes);
        }
    } else if (change == ItemChildRemovedChange) {
        // The pointer serves only as a map key and is not dereferenced. A cast that asks for the
        // type would fail on a child already in its destructor, and its record would stay in the
        // map.
        auto* sub = static_cast<WaveFormSubItem*>(value.item);
        auto found = m_subItemNodes.find(sub);
        if (found != m_subItemNodes.end()) {
            disposeSubItemNodes(found.value());
            delete found.value();
            m_subItemNodes.erase(found);
        }
    }
    QQuickItem::itemChange(change, value);
}

void WaveFormItem::disposeSubItemNodes(SubItemNodes* record)
{
    // Once attached, the nodes belong to the scene graph's tree and are not deleted here. The
    // record itself is left to the caller in every case.
    if (record->attached || !record->transform)
        return;
    // The children are taken off first, because a QSGNode deletes the children it owns and the
    // effect node is deleted separately.
    record->transform->removeAllChildNodes();
    delete record->effectNode;
    delete record->transform;
    record->effectNode = nullptr;
    record->transform = nullptr;
}

void WaveFormItem::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    // The width affects only how samples map to pixels, while the height changes the geometry of
    // bands and beat markers. A mere move raises none of these flags.
    if (newGeometry.width() != oldGeometry.width())
        m_viewChanged = true;
    if (newGeometry.height() != oldGeometry.height()) {
        m_waveformNodesStale = true;
        m_beatNodesStale = true;
    }
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
}
