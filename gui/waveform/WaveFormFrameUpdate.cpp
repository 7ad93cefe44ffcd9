// The frame update of the waveform item: runs on the scene-graph render thread while the GUI
// thread is blocked in synchronisation.

#include "gui/waveform/WaveFormItem.h"
#include "gui/waveform/WaveFormMaterials.h"
#include "gui/waveform/WaveFormNodes.h"
#include "gui/waveform/WaveFormPositionItem.h"
#include "gui/waveform/WaveFormSubItem.h"
#include "gui/waveform/WaveFormZoomItem.h"

#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/track/ITrackData.h"
#include "library/trackdata/WaveformData.h"

#include <QSGTransformNode>

#include <cmath>

namespace {

// Marks the beat list that the frame update reads for as long as it reads it; whatever way the
// read ends, the GUI thread is never left waiting.
class BeatListReader
{
public:
    // The flag goes up before the published index is loaded, so no list is picked while the flag
    // still says that nobody reads. The chosen index is then noted in inUse, and the reader must
    // take its list from there: the published index may move on meanwhile.
    BeatListReader(std::atomic<bool>& reading, std::atomic<uint8_t>& inUse,
                   const std::atomic<uint8_t>& published)
        : m_reading(reading)
    {
        m_reading.store(true);
        inUse.store(published.load());
    }
    ~BeatListReader() { m_reading.store(false); }

private:
    std::atomic<bool>& m_reading;
};

void forceUpdate(QSGNode* node)
{
    node->markDirty(QSGNode::DirtyForceUpdate);
}

} // namespace

// Gives up the nodes of all four caches but leaves their pools alone. A caller whose nodes must
// not be used again follows this with purgePool() on the caches concerned.
void WaveFormItem::releaseAllCaches()
{
    m_renderData->rmsCache.releaseAll();
    m_renderData->tileCache.releaseAll();
    m_renderData->beatCache.releaseAll();
    m_renderData->beatMeasureCache.releaseAll();
}

// Runs in stages: the first call builds the node tree, the following calls let the warm-up pass,
// and later ones drop stale nodes, compute the view, place tiles and beats and finally position
// the sub items. The order matters, because each stage uses what the earlier ones stored: the tile
// range and the beat labels depend on m_samplesPerEntry, m_entryPosition and m_horizontalScale.
// The old node passed in is ignored, since the tree is kept in members.
QSGNode* WaveFormItem::updatePaintNode(QSGNode*, UpdatePaintNodeData*)
{
    // The local reference keeps the track alive to the end of the frame.
    vey::refptr<ITrackData> track = m_trackData;
    if (!m_renderData)
        m_renderData = new WaveFormItemRenderDataNode(this);
    m_renderData->rmsCache.trackData = track;
    // Tiles are keyed by entry index alone, so a pending tile of the old track would be taken for
    // one of the new track. The pending ones are therefore cleared before the new track is set.
    if (m_renderData->tileCache.trackData != track) {
        m_renderData->tileCache.clearPending();
        m_renderData->tileCache.trackData = track;
    }
    if (!m_rootNode) {
        m_rootNode = new QSGTransformNode;
        m_scaledTransform = new QSGTransformNode;
        m_topScaledTransform = new QSGTransformNode;
        m_waveformLayer = new QSGNode;
        m_beatLayer = new QSGNode;
        m_accentBeatLayer = new QSGNode;
        m_bottomScaledLayer = new QSGNode;
        m_topUnscaledLayer = new QSGNode;
        // Siblings are painted in the order in which they are appended, so this sequence sets the
        // stacking. Ordinary beats lie below the waveform, down beats and anchors above it. Only
        // the two transform nodes carry the view matrix; whatever hangs elsewhere under the root
        // is placed in pixels.
        m_rootNode->appendChildNode(m_renderData);
        m_rootNode->appendChildNode(m_scaledTransform);
        m_rootNode->appendChildNode(m_topUnscaledLayer);
        m_rootNode->appendChildNode(m_topScaledTransform);
        m_scaledTransform->appendChildNode(m_bottomScaledLayer);
        m_scaledTransform->appendChildNode(m_beatLayer);
        m_scaledTransform->appendChildNode(m_waveformLayer);
        m_scaledTransform->appendChildNode(m_accentBeatLayer);
        forceUpdate(m_rootNode);
        update();
        return m_rootNode;
    }
    // Nothing is placed until the counter has reached 10. Each of these frames asks for the next
    // one, as otherwise the warm-up would stall in a still scene.
    if (m_warmUpFrames <= 9) {
        ++m_warmUpFrames;
        forceUpdate(m_rootNode);
        update();
        return m_rootNode;
    }
    if (!track || m_trackChanged || m_waveformNodesStale) {
        releaseAllCaches();
        m_renderData->rmsCache.purgePool();
        // The beat markers went too: place them again even if the view stands still.
        m_viewChanged = true;
        // Without a track each sub item's layer reads as -1, which detaches its transform. It has
        // to happen here, because the frame ends a few lines below in that case.
        if (m_positionItem)
            updateSubItemNodes();
        m_visibleTileKeys.clear();
        // m_trackChanged and m_waveformNodesStale are left as they are, so a pending reset is
        // carried out again once a track is there.
        if (!track)
            return m_rootNode;
        m_waveformNodesStale = false;
    }
    if (m_beatNodesStale) {
        releaseAllCaches();
        m_renderData->beatCache.purgePool();
        m_renderData->beatMeasureCache.purgePool();
        m_beatNodesStale = false;
        m_viewChanged = true;
    }

    m_samplesPerEntry = track->samplesPerWaveformEntry();
    const float itemWidth = float(width());
    // Without a usable size or scale there is nothing to place (and nothing to divide by).
    const bool geometryUsable =
        m_samplesPerEntry > 0.0 && itemWidth >= 1.0f && height() >= 1.0 && m_tileStride > 0;
    if (geometryUsable && m_scaledTransform && m_topScaledTransform && m_positionItem) {
        const int32_t startPosition = m_viewSamplePosition;
        PositionAnimationNode* node = m_positionItem->animationNode();
        const float tileSeconds =
            float(double(m_tileStride) * m_samplesPerEntry) / float(track->sampleRate());
        // Pixels per waveform entry. With an item 1000 pixels wide, a stride of 1000 entries
        // lasting 2 seconds, zoom 1 and 10 visible seconds this is 1 * 2 / 10 = 0.2, so a tile
        // covers 200 pixels.
        m_horizontalScale =
            (itemWidth / float(m_tileStride)) * tileSeconds / (m_zoom * m_amountOfSecondsVisible);
        const int primary = node ? int(node->primaryPosition) : 0;
        // With an active slicer the view stands still and the lines move across it; otherwise the
        // view follows the play position and both lines rest at m_zeroPosition.
        if (m_zoomItem && m_zoomItem->slicerObserver().active) {
            if (!m_zoomItem->trackData())
                m_zoomItem->setTrackData(track.get());
            if (m_slicerViewSamples > 0.0f) {
                // Sample at the left edge of the slicer view. A view position of 100000, 80000
                // visible samples and a zero position of 0.25 give 80000; a primary position of
                // 120000 then lies at fraction 0.5 of the width.
                const int left = m_viewSamplePosition - int(m_slicerViewSamples * m_zeroPosition);
                const float fraction = float(primary - left) / m_slicerViewSamples;
                // In slip mode the now line shows the secondary position and the slip line takes
                // over the primary one.
                if (m_showSlipPosition && node && node->slipModeActive) {
                    setNowLinePosition(float(int(node->secondaryPosition) - left) / m_slicerViewSamples);
                    setSlipPosition(fraction);
                } else {
                    setNowLinePosition(fraction);
                }
            }
        } else {
            m_viewSamplePosition =
                m_showSlipPosition ? (node ? int32_t(node->secondaryPosition) : 0) : primary;
            setSlipPosition(m_zeroPosition);
            setNowLinePosition(m_zeroPosition);
        }
        // The signals are emitted on a change only, not on each frame.
        if (m_showSlipPosition) {
            const bool slip = node && node->slipModeActive;
            const bool slice = node && node->inSliceAction;
            if (slip != m_isSlipModeActive) {
                m_isSlipModeActive = slip;
                emit isSlipModeActiveChanged();
            }
            if (slice != m_isInSliceAction) {
                m_isInSliceAction = slice;
                emit isInSliceActionChanged();
            }
        }
        // Raised here but not lowered: updateBeatSection() clears the flag, so a move made while
        // updates are disabled is still acted on later.
        if (m_viewSamplePosition != startPosition)
            m_viewChanged = true;
        m_entryPosition = double(m_viewSamplePosition) / m_samplesPerEntry;
        // Splits the position into tile start and rest. Entry 2500 with a stride of 1000 gives
        // inTile 500 and tile start 2000. Before the track begins the rest is negative: entry -300
        // gives -300 and tile start 0, which puts that tile to the right of the zero position.
        const int inTile = int(m_entryPosition) % m_tileStride;
        m_currentTileStart = int32_t(m_entryPosition - double(inTile));
        const float tileWidth = float(m_tileStride) * m_horizontalScale;
        const int offset = int(float(inTile) / float(m_tileStride) * tileWidth);
        // Left pixel of the current tile, from which the tiles needed on both sides are counted.
        // With 0.2 pixels per entry, entry 2500, width 1000 and zero position 0.25 it is 250 - 100
        // = 150. That needs ceil(150 / 200) = 1 tile to the left and ceil(850 / 200) = 5 to the
        // right, so the range runs from 1000 to 8000.
        const int x0 = int(m_zeroPosition * itemWidth) - offset;
        const int left = tileWidth > 0.0f ? int(std::ceil(float(x0) / tileWidth)) : 0;
        const int right = tileWidth > 0.0f ? int(std::ceil(float(int(itemWidth) - x0) / tileWidth)) : 0;
        m_tileCount = left + right + 1;
        m_lastTileEnd = m_currentTileStart + m_tileStride * (right + 1);
        m_firstTileStart = m_currentTileStart - m_tileStride * left;
        // Maps an entry to its pixel; the last call applies first. With the same numbers entry
        // 3000 lands at 250 + (3000 - 2500) * 0.2 = 350. Both transforms get the same matrix, so
        // that what lies below and above the waveform stays aligned.
        QMatrix4x4 view;
        view.translate(itemWidth * m_zeroPosition, 0.0f, 0.0f);
        view.scale(m_horizontalScale, 1.0f, 1.0f);
        view.translate(float(-m_entryPosition), 0.0f, 0.0f);
        m_scaledTransform->setMatrix(view);
        m_topScaledTransform->setMatrix(view);
    }
    // Disabled updates freeze tiles, beats and sub items, while the view matrix above goes on
    // following the position.
    if (!m_disableUpdates && geometryUsable) {
        if (m_trackChanged || m_tileSetupChanged) {
            m_renderData->rmsCache.releaseAll();
            m_renderData->tileCache.releaseAll();
            m_tileSetupChanged = false;
        } else if (m_useShaderForWaveform) {
            m_renderData->rmsCache.evictOutside(m_firstTileStart, m_lastTileEnd);
        } else {
            m_renderData->tileCache.evictOutside(m_firstTileStart, m_lastTileEnd);
        }
        const WaveformData* waveform = track->highResolutionWaveform();
        m_visibleTileKeys.clear();
        if (waveform) {
            m_tilesPending = false;
            // An entry takes six bytes.
            const int entries = int(waveform->entries.size() / 6);
            vey::refptr<BeatGrid> grid = track->beatGrid();
            float mark = 0.0f;
            if (grid && grid->hasStartOffset && grid->startOffset != 0.0)
                mark = float(grid->startOffset / m_samplesPerEntry);
            m_renderData->rmsCache.gridMarkEntry = mark;
            m_renderData->tileCache.gridMarkEntry = mark;
            if (waveform->totalEntries != 0) {
                const bool complete = size_t(entries) == size_t(waveform->totalEntries);
                // The range includes m_lastTileEnd itself, one tile beyond the last one counted.
                // The 64-bit counter cannot wrap when it steps past that end.
                for (int64_t t = m_firstTileStart; t <= m_lastTileEnd; t += m_tileStride) {
                    if (t < 0)
                        continue;
                    if (t >= entries)
                        break;
                    // While the waveform is still growing, a tile is shown only when its whole
                    // texture is covered: key 3000 with 1024 pixels waits until there are more
                    // than 4024 entries. Once the waveform is complete, a partly filled last tile
                    // is accepted.
                    if (!complete && !(t + m_pixelPerTileTexture < entries))
                        continue;
                    const int key = int(t);
                    if (m_useShaderForWaveform) {
                        RMSNodeCache::Entry e = m_renderData->rmsCache.acquire(key);
                        if (!e)
                            continue;
                        // Node and materials hold their own copies of the colours. They are
                        // written again on each frame, so a reused node picks up a colour change
                        // without being rebuilt.
                        for (int c = 0; c < 6; ++c)
                            e->node->colours[c] = m_bandColours[size_t(c)];
                        for (QSGMaterial* m : {e->node->material(), e->node->opaqueMaterial()}) {
                            auto* rms = static_cast<WaveFormRMSMaterial*>(m);
                            for (int c = 0; c < 6; ++c)
                                rms->colours[c] = m_bandColours[size_t(c)];
                        }
                        e->node->markDirty(QSGNode::DirtyMaterial);
                        e->setParent(m_waveformLayer);
                        m_visibleTileKeys.append(key);
                    } else {
                        TileNodeCache::Entry e = m_renderData->tileCache.acquire(key);
                        // No node yet for this tile: the flag makes the end of the frame request
                        // another one, in which the tile is asked for again.
                        if (!e) {
                            m_tilesPending = true;
                            continue;
                        }
                        e->setParent(m_waveformLayer);
                        m_visibleTileKeys.append(key);
                    }
                }
            }
        }
        updateBeatSection(track.get());
        if (m_positionItem)
            updateSubItemNodes();
    }
    // Cleared this late because both the cache reset near the top and the tile stage test it.
    m_trackChanged = false;
    // Tiles still being painted are polled on the next frames even when nothing else moves.
    if (m_tilesPending && !m_disableUpdates)
        update();
    if (m_animating && !m_disableUpdates) {
        update();
        forceUpdate(m_rootNode);
        // The animation ends after a second, but not while tiles are pending; one last update
        // follows it.
        if (m_animationTimer.elapsed() >= 1000 && !m_tilesPending) {
            m_animating = false;
            update();
        }
    }
    return m_rootNode;
}

// Places the beat markers and bar labels for the visible range, and does so only if the view or
// the beat list has changed. It needs the scale and entry position of the current frame, so it
// runs after the view has been computed.
void WaveFormItem::updateBeatSection(ITrackData* track)
{
    const bool listChanged = m_beatListChanged.load();
    if (!m_viewChanged && !listChanged)
        return;
    m_viewChanged = false;
    bool listIsNew = false;
    if (listChanged) {
        // Lowered before the list is read: a list announced from here on raises the flag again and
        // is handled in the next frame.
        m_beatListChanged.store(false);
        m_renderData->beatCache.releaseAll();
        m_renderData->beatMeasureCache.releaseAll();
        listIsNew = true;
    }
    vey::refptr<BeatGrid> grid = track->beatGrid();
    if (!track->isDetectionFinished() || !grid || grid->anchors.anchors.size() < 2) {
        m_visibleBeatMarkers = 0;
        return;
    }
    const double rate = track->sampleRate();
    const double visibleSeconds = double(m_zoom) * double(m_amountOfSecondsVisible);
    const double visibleSamples = rate * visibleSeconds;
    const double samplesPerPixel = visibleSeconds / width() * rate;
    // Fifty pixels in samples: 10 seconds over 1000 pixels at a rate of 48000 are 480 samples per
    // pixel, so 24000. A bar label stands to the left of its beat and can be visible while the
    // beat itself is still beyond the right edge.
    const int margin = int(50.0 * samplesPerPixel);
    const double visStart = double(m_viewSamplePosition - int(visibleSamples * double(m_zeroPosition)));
    const double visEnd =
        double(m_viewSamplePosition) + double(int((1.0 - double(m_zeroPosition)) * visibleSamples)) + margin;
    // The two caches use different keys: beat markers go by entry, bar labels by sample position.
    // The limits must be in the matching unit.
    m_renderData->beatCache.evictOutside(int(visStart / m_samplesPerEntry), int(visEnd / m_samplesPerEntry));
    m_renderData->beatMeasureCache.evictOutside(int(visStart), int(visEnd));

    // Must exist before m_beatListInUse is loaded, and lives to the end of the function because
    // list is a reference into the shared storage.
    BeatListReader reader(m_readingBeatList, m_beatListInUse, m_publishedBeatList);
    const std::vector<BeatRecord>& list = m_beatLists[m_beatListInUse.load()];
    // Subtracting the beat at sample 0 turns grid beats into list indexes: with an origin of 0.5 a
    // view starting at beat 4.8 begins at index 4.
    const double origin = grid->anchors.beatAtSamplePosition(0.0);
    const double firstBeat = grid->anchors.beatAtSamplePosition(visStart) - origin;
    const double lastBeat = grid->anchors.beatAtSamplePosition(visEnd) - origin;
    // Converting an infinite or NaN value to an integer is undefined, so this test has to come
    // before the casts.
    if (!std::isfinite(firstBeat) || !std::isfinite(lastBeat)) {
        m_visibleBeatMarkers = 0;
        return;
    }
    const int64_t first = int64_t(firstBeat);
    const int64_t last = int64_t(lastBeat);
    const int64_t length = int64_t(list.size());
    int shown = 0;
    if (first < length) {
        for (int64_t i = std::max<int64_t>(first, 0); i <= std::min<int64_t>(last, length - 1); ++i) {
            const BeatRecord& record = list[size_t(i)];
            const double key = record.samplePosition / m_samplesPerEntry;
            BeatNodeCache::Entry entry = m_renderData->beatCache.acquire(key);
            if (!entry)
                continue;
            const bool downBeat = record.beatInBar == 0;
            QColor colour = m_beatColor;
            // An anchor colour that is not fully opaque counts as unset: an anchor then looks like
            // an ordinary beat or a down beat.
            if (record.isAnchor && m_anchorColor.alphaF() >= 1.0)
                colour = m_anchorColor;
            else if (downBeat)
                colour = m_downBeatColor;
            WaveFormBeatNode* node = entry->node;
            // Bit 0 marks a down beat and bit 1 an anchor, so an anchor on a down beat has the
            // value 3.
            node->markerKind = uint8_t((downBeat ? 1 : 0) | (record.isAnchor ? 2 : 0));
            node->inset = m_beatGridOffset;
            node->markerWidth = m_beatGridMarkerWidth;
            node->markerLineWidth = m_beatGridMarkerLineWidth;
            node->smoothPower = m_beatGridMarkerSmoothPower;
            node->markerColor = colour;
            for (QSGMaterial* m : {node->material(), node->opaqueMaterial()}) {
                auto* beat = static_cast<WaveFormBeatMaterial*>(m);
                beat->isDownBeat = downBeat;
                beat->isManualAnchor = record.isAnchor;
                beat->markerWidth = m_beatGridMarkerWidth;
                beat->markerLineWidth = m_beatGridMarkerLineWidth;
                beat->markerSmoothPower = m_beatGridMarkerSmoothPower;
                beat->markerColor = colour;
            }
            node->markDirty(QSGNode::DirtyMaterial);
            QRectF r = node->rect;
            if (!downBeat) {
                r.setTop(r.top() + m_beatGridOffset);
                r.setHeight(r.height() - 2.0 * m_beatGridOffset);
            }
            QSGGeometry::updateTexturedRectGeometry(&node->geometry, r, QRectF(0, 0, 1, 1));
            node->markDirty(QSGNode::DirtyGeometry);
            if (!entry->parent)
                entry->setParent(record.isAnchor || downBeat ? m_accentBeatLayer : m_beatLayer);
            ++shown;
            if (!downBeat)
                continue;
            // Has to be asked before acquire(), after which the label is there in either case. The
            // text is set only for a label that was not live or when the list is new, as bar
            // numbers may have changed; other frames merely move it.
            const bool labelWasLive = m_renderData->beatMeasureCache.find(record.samplePosition) != nullptr;
            BeatMeasureNodeCache::Entry label = m_renderData->beatMeasureCache.acquire(record.samplePosition);
            if (!label)
                continue;
            BeatMeasureNode* text = label->node;
            if (!labelWasLive || listIsNew)
                text->setText(QString::number(record.barNumber), m_beatLabelFont, m_verticalBeatOffset, this);
            // Under the root the view matrix does not apply, which keeps the text from being
            // squeezed horizontally. Its pixel position is therefore worked out by hand below.
            label->setParent(m_rootNode);
            const double beatX =
                (record.samplePosition / m_samplesPerEntry - m_entryPosition) * double(m_horizontalScale);
            const double y = height() - text->textHeight - m_verticalBeatMeasureOffset;
            QMatrix4x4 m;
            m.translate(float(double(m_zeroPosition) * width()), 0.0f, 0.0f);
            if (!m_beatMeasureRotated) {
                // The text ends 5 pixels left of the beat: a beat at pixel 350 and a text 20 wide
                // start the label at 325.
                m.translate(float(beatX - (text->textWidth + 5.0)), 0.0f, 0.0f);
                m.translate(0.0f, float(y), 0.0f);
            } else {
                m.translate(float(beatX - text->textHeight), 0.0f, 0.0f);
                m.translate(-6.0f, float(y), 0.0f);
                // Turned to read upwards, the text takes up its height horizontally. That is why
                // the shift above uses textHeight; the extra 6 pixels are the gap to the beat.
                m.rotate(-90.0f, 0.0f, 0.0f, 1.0f);
            }
            label->transform->setMatrix(m);
        }
    }
    m_visibleBeatMarkers = shown;
}

// Brings each sub item's record in line with the item: first its effect node, then the layer its
// transform hangs in, then the matrix. The transform is made when the item first supplies a node
// and is kept when that node is exchanged.
void WaveFormItem::updateSubItemNodes()
{
    PositionAnimationNode* position = m_positionItem ? m_positionItem->animationNode() : nullptr;
    for (auto it = m_subItemNodes.begin(); it != m_subItemNodes.end(); ++it) {
        WaveFormSubItem* sub = it.key();
        SubItemNodes* record = it.value();
        const int layer = m_trackData ? sub->layer() : -1;
        QSGNode* node = sub->effectNode(record->effectNode);
        if (node != record->effectNode) {
            if (!record->transform)
                record->transform = new QSGTransformNode;
            if (record->effectNode && record->effectNode->parent() == record->transform)
                record->transform->removeChildNode(record->effectNode);
            record->effectNode = node;
            if (node)
                record->transform->appendChildNode(node);
        }
        if (!record->transform)
            continue;
        if (layer != record->layer) {
            // A node can have only one parent, so the transform leaves its old layer before it
            // joins another.
            if (record->layer != -1 && record->transform->parent()) {
                record->transform->parent()->removeChildNode(record->transform);
                record->attached = false;
            }
            QSGNode* parent = nullptr;
            switch (layer) {
            case WaveFormSubItem::TopmostUnscaled:
                parent = m_rootNode;
                break;
            case WaveFormSubItem::BottomScaled:
            case WaveFormSubItem::LoopRollScaled:
                parent = m_bottomScaledLayer;
                break;
            case WaveFormSubItem::TopUnscaled:
                parent = m_topUnscaledLayer;
                break;
            case WaveFormSubItem::TopScaled:
                parent = m_topScaledTransform;
                break;
            default:
                // Covers -1 and unknown layers: the transform stays detached, and the layer is
                // noted so that the next frame does not come here again.
                record->layer = layer;
                continue;
            }
            if (parent) {
                if (!record->transform->parent())
                    parent->appendChildNode(record->transform);
            } else if (record->transform->parent()) {
                record->transform->parent()->removeChildNode(record->transform);
            }
            record->attached = parent != nullptr;
            record->layer = layer;
        }
        // Written as a negation so that NaN is turned away too; the matrices below divide by this
        // value.
        if (!(m_samplesPerEntry > 0.0))
            continue;
        QMatrix4x4 m;
        const float y = float(sub->y());
        switch (layer) {
        case WaveFormSubItem::BottomScaled:
        case WaveFormSubItem::TopScaled:
            // These layers lie under the view matrix, so the units are entries. At 150 samples per
            // entry, position 90000 and length 45000 give a shift of 600 and a width factor of
            // 300; a negative length counts as zero.
            m.translate(float(sub->samplePosition() / m_samplesPerEntry), y, 0.0f);
            m.scale(float(std::max(sub->sampleLength(), 0.0) / m_samplesPerEntry), 1.0f, 1.0f);
            break;
        case WaveFormSubItem::LoopRollScaled: {
            double x = 0.0;
            double w = 0.0;
            // The range comes from the animation node, not from the sub item. The transform hangs
            // in the tree only while a loop roll is active, and is attached again here because the
            // layer itself has not changed.
            if (position && position->loopRollActive) {
                x = position->loopRollStart;
                w = double(position->loopRollEnd) - double(position->loopRollStart);
                if (!record->transform->parent() && m_bottomScaledLayer) {
                    m_bottomScaledLayer->appendChildNode(record->transform);
                    record->attached = true;
                }
            } else if (record->transform->parent()) {
                record->transform->parent()->removeChildNode(record->transform);
                record->attached = false;
            }
            m.translate(float(x / m_samplesPerEntry), y, 0.0f);
            m.scale(float(w / m_samplesPerEntry), 1.0f, 1.0f);
            break;
        }
        case WaveFormSubItem::TopmostUnscaled:
        case WaveFormSubItem::TopUnscaled: {
            // Shift in pixels that puts the anchor point on the sample: an item 40 wide moves by
            // -20 when centred and by -40 when anchored right.
            double offset = 0.0;
            if (sub->itemAnchor() == WaveFormSubItem::Center)
                offset = -sub->width() / 2.0;
            else if (sub->itemAnchor() == WaveFormSubItem::Right)
                offset = -sub->width();
            m.translate(float(double(m_zeroPosition) * width()), 0.0f, 0.0f);
            // These parents have no view matrix, so the same mapping from entry to pixel is
            // repeated here, without stretching the item.
            m.translate(float((sub->samplePosition() / m_samplesPerEntry - m_entryPosition) *
                                  double(m_horizontalScale) +
                              offset),
                        0.0f, 0.0f);
            m.translate(0.0f, y, 0.0f);
            break;
        }
        default:
            break;
        }
        record->transform->setMatrix(m);
    }
}
