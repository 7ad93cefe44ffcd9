#pragma once

// The content nodes of the waveform item, their caches and the render-data node that holds the
// caches. All of it lives on the scene-graph render thread.

#include "gui/waveform/NodeCache.h"
#include "gui/waveform/TileRenderer.h"

#include "core/refcount/Refcounted.h"

#include <QColor>
#include <QMap>
#include <QSGGeometryNode>
#include <QTextLayout>

#include <functional>

class ITrackData;
class QQuickItem;
class QSGTexture;
class QSG1DMipMappedTexture;
class WaveFormItem;

class WaveFormTileNode : public QSGGeometryNode
{
public:
    WaveFormTileNode();
    ~WaveFormTileNode() override;

    QSGGeometry geometry;
    QRectF rect;
    QSGTexture* texture = nullptr;
};

class WaveFormRMSNode : public QSGGeometryNode
{
public:
    WaveFormRMSNode();
    ~WaveFormRMSNode() override;

    QSGGeometry geometry;
    QRectF rect;
    QSG1DMipMappedTexture* heights = nullptr;
    QSG1DMipMappedTexture* colourMix = nullptr;
    QColor colours[6];
};

class WaveFormBeatNode : public QSGGeometryNode
{
public:
    WaveFormBeatNode();
    ~WaveFormBeatNode() override;

    QSGGeometry geometry;
    QRectF rect;
    uint8_t markerKind = 0;
    int32_t inset = 0;
    float markerWidth = 1.0f;
    float markerLineWidth = 1.0f;
    float smoothPower = 2.0f;
    QColor markerColor = Qt::white;
};

// A bar-number label. Laid out once per text; its content is a text node of its own.
class BeatMeasureNode : public QSGNode
{
public:
    BeatMeasureNode();
    ~BeatMeasureNode() override;

    // Lays the text out (when it changed) with the font, at (0, y) in white.
    void setText(const QString& text, const QFont& font, double y, QQuickItem* owner);

    QTextLayout layout;
    double textWidth = -1.0;
    double textHeight = -1.0;
    QString text;
    QSGNode* content = nullptr;
};

// The source rectangle that leaves out the 24 overlapping entries on each side of a tile texture.
QRectF innerSourceRect(const QSGTexture* texture, const QRectF& nodeRect);

class RMSNodeCache : public NodeCache<int, WaveFormRMSNode>
{
public:
    RMSNodeCache(WaveFormItem* item, int32_t poolCapacity);
    ~RMSNodeCache() override;
    bool updateEntry(int key, Entry entry) override;
    void initNode(WaveFormRMSNode* node) override;

    vey::refptr<ITrackData> trackData;
    float gridMarkEntry = 0.0f;
};

class TileNodeCache : public NodeCache<int, WaveFormTileNode>
{
public:
    using Requester = std::function<vey::refptr<TileRenderer::Job>(ITrackData*, int)>;
    // Makes the scene-graph texture of a finished tile; null where it cannot be made.
    using TextureMaker = std::function<QSGTexture*(const QImage&)>;

    TileNodeCache(WaveFormItem* item, int32_t poolCapacity);
    ~TileNodeCache() override;
    bool updateEntry(int key, Entry entry) override;
    void releaseEntry(int key, Entry entry) override;
    void evictOutside(int first, int last) override;
    void initNode(WaveFormTileNode* node) override;
    // Forgets every pending job (they are neither cancelled nor waited for).
    void clearPending() { pending.clear(); }

    vey::refptr<ITrackData> trackData;
    QMap<int, vey::refptr<TileRenderer::Job>> pending;
    float gridMarkEntry = 0.0f;
    // The item's by default; tests put their own in.
    Requester requestTile;
    TextureMaker makeTexture;
    // Tile geometry when there is no item (tests).
    int pixelPerTileTexture = 1024;
};

class BeatNodeCache : public NodeCache<double, WaveFormBeatNode>
{
public:
    using NodeCache::NodeCache;
    bool updateEntry(double key, Entry entry) override;
    void initNode(WaveFormBeatNode* node) override;
};

class BeatMeasureNodeCache : public NodeCache<double, BeatMeasureNode>
{
public:
    using NodeCache::NodeCache;
    bool updateEntry(double key, Entry entry) override;
    void initNode(BeatMeasureNode*) override {}
};

class WaveFormItemRenderDataNode : public QSGNode
{
public:
    explicit WaveFormItemRenderDataNode(WaveFormItem* item);
    ~WaveFormItemRenderDataNode() override;

    // Declared in this order, destroyed in the reverse one.
    RMSNodeCache rmsCache;
    TileNodeCache tileCache;
    BeatNodeCache beatCache;
    BeatMeasureNodeCache beatMeasureCache;
};
