/*
 * Builds the scene-graph nodes for waveform tiles, RMS strips, beat markers and bar labels, and
 * fills them on behalf of their caches. For tiles and strips, initNode sets the rectangle and has
 * to run before updateEntry, which reuses it when it swaps in new textures and materials. A tile
 * takes several updateEntry calls, because the first requests a job and later ones poll it. Tiles
 * and strips are placed in waveform entries, offset by the grid mark, whereas labels are placed in
 * item pixels.
 */
#include "gui/waveform/WaveFormNodes.h"

#include "gui/waveform/WaveFormItem.h"
#include "gui/waveform/WaveFormMaterials.h"

#include "engine/deck/track/ITrackData.h"

#include <QQuickWindow>
#include <QSGTexture>
#include <QtQuick/private/qquicktext_p.h>
#include <QtQuick/private/qquicktextnode_p.h>

namespace {

// The geometry is a member of the node, so OwnsGeometry stays unset; with it the base class would
// delete the member. The unit rectangle is a placeholder until initNode sets the real one.
void setupQuad(QSGGeometryNode* node, QSGGeometry& geometry)
{
    QSGGeometry::updateTexturedRectGeometry(&geometry, QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1));
    node->setGeometry(&geometry);
    // Both flags come before the first material is assigned: the setters then delete the material
    // they replace, and the node's destructor deletes the last one.
    node->setFlag(QSGNode::OwnsMaterial, true);
    node->setFlag(QSGNode::OwnsOpaqueMaterial, true);
}

QMatrix4x4 translation(double x)
{
    QMatrix4x4 m;
    m.translate(float(x), 0.0f, 0.0f);
    return m;
}

// A tile's own entries across, the item's height less its margins down.
void placeTile(const WaveFormItem* item, int fallbackWidth, QSGGeometryNode* node, QSGGeometry& geometry,
               QRectF& rect, const QSGTexture* texture)
{
    const double margin = item ? item->verticalMargin() : 0.0;
    const int width = item ? item->pixelPerTileTexture() : fallbackWidth;
    const double h = item ? item->height() : 0.0;
    // The 48 left out are the 24 overlapping entries at each side, which are in the texture but
    // are not drawn. With 1024 entries, a height of 100 and a margin of 10 the rectangle is 976
    // wide and 80 high, starting at y = 10.
    rect = QRectF(0, margin, width - 48, h - 2 * margin);
    QSGGeometry::updateTexturedRectGeometry(&geometry, rect, innerSourceRect(texture, rect));
    node->markDirty(QSGNode::DirtyGeometry);
}

// Cancels a tile job no entry waits for any more; the renderer skips it.
using PendingJobs = QMap<int, vey::refptr<TileRenderer::Job>>;

PendingJobs::iterator dropPending(PendingJobs& pending, PendingJobs::iterator job)
{
    if (job.value())
        job.value()->cancel();
    // Returns the iterator of the next job, which lets evictOutside erase while it walks the map.
    return pending.erase(job);
}

// A tile entry whose node has just been given new materials: its source rectangle follows the
// new texture and the entry moves to its key.
template <class Entry> void showTile(Entry entry, const QSGTexture* texture, int key, float gridMarkEntry)
{
    auto* node = entry->node;
    node->markDirty(QSGNode::DirtyMaterial);
    QSGGeometry::updateTexturedRectGeometry(&node->geometry, node->rect,
                                            innerSourceRect(texture, node->rect));
    node->markDirty(QSGNode::DirtyGeometry);
    // The sum is formed in double and narrowed to float afterwards. Key 1952 with a grid mark at
    // 12.5 puts the tile at x = 1964.5.
    entry->transform->setMatrix(translation(double(key) + double(gridMarkEntry)));
}

} // namespace

WaveFormTileNode::WaveFormTileNode() : geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
{
    setupQuad(this, geometry);
    setMaterial(new WaveFormTileMaterial);
    // A second object, not the same one again: the node owns both pointers and would delete a
    // shared material twice.
    setOpaqueMaterial(new WaveFormTileMaterial);
}

WaveFormTileNode::~WaveFormTileNode()
{
    // The node owns the texture and the materials just point at it. The base destructor deletes
    // them after this, so a material must not touch its texture while it is destroyed.
    delete texture;
}

WaveFormRMSNode::WaveFormRMSNode()
    : geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4),
      colours{QColor::fromRgbF(0, 0, 0.4, 0.8),  QColor::fromRgbF(0, 0.3, 0.8, 0.75),
              QColor::fromRgbF(0.5, 0.85, 1, 1), QColor::fromRgbF(0.9, 0.9, 1, 1),
              QColor::fromRgbF(0.5, 0.5, 1, 1),  QColor::fromRgbF(0.2, 0.2, 1, 1)}
{
    setupQuad(this, geometry);
    setMaterial(new WaveFormRMSMaterial);
    setOpaqueMaterial(new WaveFormRMSMaterial);
}

WaveFormRMSNode::~WaveFormRMSNode()
{
    delete heights;
    delete colourMix;
}

WaveFormBeatNode::WaveFormBeatNode() : geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
{
    setupQuad(this, geometry);
    setMaterial(new WaveFormBeatMaterial);
    setOpaqueMaterial(new WaveFormBeatMaterial);
}

WaveFormBeatNode::~WaveFormBeatNode() = default;

BeatMeasureNode::BeatMeasureNode() = default;

BeatMeasureNode::~BeatMeasureNode() = default;

void BeatMeasureNode::setText(const QString& newText, const QFont& font, double y, QQuickItem* owner)
{
    // The comparison covers the text alone, so a new font or y with unchanged text has no effect
    // once the content exists.
    if (newText == text && content)
        return;
    text = newText;
    layout.clearLayout();
    layout.setText(text);
    layout.setFont(font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // One line is laid out within a width of 1000, and its natural width gives the size of the
        // label. If no line can be made, the former sizes stay.
        line.setLineWidth(1000);
        textWidth = line.naturalTextWidth();
        textHeight = line.height();
    }
    layout.endLayout();
    auto* textNode = static_cast<QQuickTextNode*>(content);
    if (!textNode) {
        textNode = new QQuickTextNode(owner);
        content = textNode;
        // Once appended, the text node belongs to this node and is freed with it.
        appendChildNode(textNode);
    }
    // The text node is reused, so the old glyphs have to go first or the new label would be drawn
    // over them.
    textNode->deleteContent();
    textNode->addTextLayout(QPointF(0, y), &layout, Qt::white, QQuickText::Normal, QColor(), QColor(),
                            QColor(), QColor(), -1, -1, 0, 1);
}

QRectF innerSourceRect(const QSGTexture* texture, const QRectF& nodeRect)
{
    if (!texture)
        return QRectF(0, 0, 1, 1);
    const QRectF s = texture->normalizedTextureSubRect();
    // Single precision, as the tile shader samples: the margin then lands on the same texel.
    const float a = 24.0f * float(s.width()) / (float(nodeRect.width()) + 48.0f);
    // For a node 976 wide and a texture covering 0 to 1, a is 24 / 1024 = 0.0234375 and the source
    // runs from 0.0234375 to 0.9765625. A sub-rectangle of width 0.5 halves a as well.
    return QRectF(s.x() + double(a), s.y(), s.width() - 2.0 * double(a), s.height());
}

RMSNodeCache::RMSNodeCache(WaveFormItem* item, int32_t poolCapacity) : NodeCache(item, poolCapacity) {}

RMSNodeCache::~RMSNodeCache()
{
    trackData = nullptr;
}

void RMSNodeCache::initNode(WaveFormRMSNode* node)
{
    if (m_item) {
        node->colours[0] = m_item->heightLowColor();
        node->colours[1] = m_item->heightMidColor();
        node->colours[2] = m_item->heightHighColor();
        node->colours[3] = m_item->colorLowColor();
        node->colours[4] = m_item->colorMidColor();
        node->colours[5] = m_item->colorHighColor();
    }
    placeTile(m_item, 1024, node, node->geometry, node->rect, node->heights);
}

bool RMSNodeCache::updateEntry(int key, Entry entry)
{
    if (!trackData || !m_item)
        return false;
    // Keeps the track alive for the whole call even if trackData is replaced meanwhile.
    vey::refptr<ITrackData> hold = trackData;
    QSG1DMipMappedTexture* heights = nullptr;
    QSG1DMipMappedTexture* mix = nullptr;
    if (!m_item->createRmsTextures(hold.get(), key, heights, mix))
        return false;
    WaveFormRMSNode* node = entry->node;
    delete node->heights;
    delete node->colourMix;
    node->heights = heights;
    node->colourMix = mix;
    for (int i = 0; i < 2; ++i) {
        auto* material = new WaveFormRMSMaterial;
        material->heightTexture = heights;
        material->colorTexture = mix;
        // The materials hold copies of the colours, so a later change of node->colours shows after
        // the next successful update.
        for (int c = 0; c < 6; ++c)
            material->colours[c] = node->colours[c];
        if (i == 0)
            node->setMaterial(material);
        else
            node->setOpaqueMaterial(material);
    }
    showTile(entry, heights, key, gridMarkEntry);
    return true;
}

TileNodeCache::TileNodeCache(WaveFormItem* item, int32_t poolCapacity) : NodeCache(item, poolCapacity)
{
    if (item) {
        // The lambdas capture a plain pointer, so the item has to outlive the calls made through
        // them.
        requestTile = [item](ITrackData* track, int key) { return item->requestTile(track, key); };
        makeTexture = [item](const QImage& image) -> QSGTexture* {
            QQuickWindow* window = item->window();
            return window ? window->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel)
                          : nullptr;
        };
    }
}

TileNodeCache::~TileNodeCache()
{
    pending.clear();
    trackData = nullptr;
}

void TileNodeCache::initNode(WaveFormTileNode* node)
{
    placeTile(m_item, pixelPerTileTexture, node, node->geometry, node->rect, node->texture);
}

// Steps through the state held in pending: no job means request one, an unfinished job means wait,
// a finished one becomes a texture. The first two return false, so the caller has to ask again
// before the tile appears.
bool TileNodeCache::updateEntry(int key, Entry entry)
{
    if (!trackData)
        return false;
    vey::refptr<ITrackData> hold = trackData;
    auto found = pending.find(key);
    if (found == pending.end()) {
        if (requestTile)
            pending.insert(key, requestTile(hold.get(), key));
        return false;
    }
    vey::refptr<TileRenderer::Job> job = found.value();
    if (!job || !job->isDone())
        return false;
    QSGTexture* texture = makeTexture ? makeTexture(job->result) : nullptr;
    // The job is still in the map here, so when no texture could be made, for instance without a
    // window, a later call tries again with the same result.
    if (!texture)
        return false;
    pending.erase(found);
    texture->setFiltering(QSGTexture::Linear);
    WaveFormTileNode* node = entry->node;
    delete node->texture;
    node->texture = texture;
    node->setMaterial(new WaveFormTileMaterial(texture));
    node->setOpaqueMaterial(new WaveFormTileMaterial(texture));
    showTile(entry, texture, key, gridMarkEntry);
    return true;
}

void TileNodeCache::releaseEntry(int key, Entry entry)
{
    // Dropping the job means that a later use of the same key requests the tile afresh.
    auto found = pending.find(key);
    if (found != pending.end())
        dropPending(pending, found);
    NodeCache::releaseEntry(key, entry);
}

void TileNodeCache::evictOutside(int first, int last)
{
    // Both bounds are kept: with first 3 and last 6, jobs 2 and 7 are cancelled while 3 to 6 go
    // on.
    for (auto it = pending.begin(); it != pending.end();) {
        if (it.key() < first || it.key() > last)
            it = dropPending(pending, it);
        else
            ++it;
    }
    NodeCache::evictOutside(first, last);
}

bool BeatNodeCache::updateEntry(double key, Entry entry)
{
    // The key itself is the x position; no grid mark is added as it is for tiles.
    entry->transform->setMatrix(translation(key));
    return true;
}

void BeatNodeCache::initNode(WaveFormBeatNode* node)
{
    const double offset = m_item ? m_item->verticalBeatOffset() : 0.0;
    const double h = m_item ? m_item->height() : 0.0;
    // Centred on the beat, with 30 to each side of x = 0.
    QRectF r(-30, offset, 60, h - 2 * offset);
    if (node->markerKind == 0) {
        r.setY(r.y() + node->inset);
        r.setHeight(r.height() - 2 * node->inset);
    }
    node->rect = r;
    QSGGeometry::updateTexturedRectGeometry(&node->geometry, r, QRectF(0, 0, 1, 1));
    node->markDirty(QSGNode::DirtyGeometry);
}

bool BeatMeasureNodeCache::updateEntry(double key, Entry entry)
{
    QMatrix4x4 m;
    // Guards the division below; otherwise the label keeps an identity matrix.
    if (m_item && m_item->samplesPerEntry() > 0.0) {
        m.translate(float(m_item->zeroPosition() * m_item->width()), 0.0f, 0.0f);
        // The distance is scaled by hand and the matrix holds no scale, so the text is not
        // stretched. With zero position 0.5, width 800, key 441000, 441 samples per entry, entry
        // position 900 and scale 2, the label lands at 400 + (1000 - 900) * 2 = 600.
        m.translate(
            float((key / m_item->samplesPerEntry() - m_item->entryPosition()) * m_item->horizontalScale()),
            0.0f, 0.0f);
    }
    entry->transform->setMatrix(m);
    return true;
}

WaveFormItemRenderDataNode::WaveFormItemRenderDataNode(WaveFormItem* item)
    : rmsCache(item, 30), tileCache(item, 10), beatCache(item, 100), beatMeasureCache(item, 20)
{
}

WaveFormItemRenderDataNode::~WaveFormItemRenderDataNode() = default;
