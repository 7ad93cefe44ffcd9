/*
 * Draws a whole track as one textured quad, its entries packed 32 to a texture row. Setters and
 * slots store a value, raise a flag where more than a redraw is needed, and call update(). The
 * next updatePaintNode() consumes those flags on the scene graph's render thread: fillStaging()
 * turns the track's bytes into pixels in m_staging, and finished rows are copied from there into
 * the GL texture that the node owns. Without a current GL context the staging image is still
 * filled and just the upload is skipped.
 */
#include "gui/waveform/WaveformOverviewItem.h"

#include "gui/waveform/WaveFormMaterials.h"

#include "engine/deck/track/ITrackData.h"
#include "library/trackdata/WaveformData.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTexture>

namespace {

// Owns what it draws: the geometry as a member, the texture as a pointer deleted in the
// destructor, the two materials through the Owns flags. OwnsGeometry has to stay unset, or Qt
// would delete a member.
class WaveformOverviewRMSNode : public QSGGeometryNode
{
public:
    explicit WaveformOverviewRMSNode(int type)
        : geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4), displayType(type)
    {
        QSGGeometry::updateTexturedRectGeometry(&geometry, QRectF(0, 0, 1, 1), QRectF(0, 0, 1, 1));
        setGeometry(&geometry);
        setFlag(OwnsMaterial, true);
        setFlag(OwnsOpaqueMaterial, true);
        // Reads displayType, which the initialiser list has already set. The materials carry no
        // texture until updatePaintNode() has made one.
        setMaterials(nullptr);
    }
    ~WaveformOverviewRMSNode() override { delete texture; }

    // The texture pointer is copied into the materials, so this has to run again whenever the
    // texture changes. Qt deletes the replaced materials because of the Owns flags; for the same
    // reason the two slots need separate objects, as a shared one would be deleted twice.
    void setMaterials(QSGTexture* t)
    {
        for (int i = 0; i < 2; ++i) {
            auto* m = new WaveformOverviewRMSMaterial(displayType);
            m->texture = t;
            // Starting values; updatePaintNode() overwrites all six before it returns the node.
            m->colours[0] = QColor::fromRgbF(0, 0, 0.4, 0.8);
            m->colours[1] = QColor::fromRgbF(0, 0.3, 0.8, 0.75);
            m->colours[2] = QColor::fromRgbF(0.5, 0.85, 1, 1);
            m->colours[3] = m->colours[0];
            m->colours[4] = m->colours[1];
            m->colours[5] = m->colours[2];
            if (i == 0)
                setMaterial(m);
            else
                setOpaqueMaterial(m);
        }
        markDirty(DirtyMaterial);
    }

    QSGGeometry geometry;
    QRectF rect;
    QSGTexture* texture = nullptr;
    int displayType;
};

// Null when no context is current on this thread; updatePaintNode() then leaves out its GL calls.
QOpenGLFunctions* currentFunctions()
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->functions() : nullptr;
}

} // namespace

WaveformOverviewItem::WaveformOverviewItem(QQuickItem* parent)
    : QQuickItem(parent), m_colours{QColor::fromRgbF(0, 0, 0.4, 0.8),    QColor::fromRgbF(0, 0.3, 0.8, 0.75),
                                    QColor::fromRgbF(0.5, 0.85, 1, 1),   QColor::fromRgbF(0, 0, 0.4, 0.8),
                                    QColor::fromRgbF(0, 0.3, 0.8, 0.75), QColor::fromRgbF(0.5, 0.85, 1, 1)},
      m_curves(0.116f, 0.854f, 0.214f, 2.006f),
      m_staging(32, 32, QImage::Format_ARGB32_Premultiplied)
{
    // QImage leaves its pixels uninitialised.
    m_staging.fill(0u);
    // Without this flag Qt does not call updatePaintNode() for the item.
    setFlag(ItemHasContents, true);
}

WaveformOverviewItem::~WaveformOverviewItem() = default;

ITrackData* WaveformOverviewItem::trackData() const
{
    return m_trackData.get();
}

// The old track is disconnected while m_trackData still refers to it, then replaced. The
// signatures in disconnect() must match those in connect(), or the old track would go on
// triggering updates.
void WaveformOverviewItem::setTrackData(ITrackData* trackData)
{
    if (trackData == m_trackData.get())
        return;
    if (m_trackData) {
        disconnect(m_trackData.get(), SIGNAL(overviewWaveUpdated(QByteArray)), this, SLOT(rmsDataUpdate()));
        disconnect(m_trackData.get(), SIGNAL(detectionFinished(double)), this,
                   SLOT(disconnectFromTrackData(double)));
    }
    m_trackData = vey::refptr<ITrackData>(trackData);
    // Makes the next frame wipe the old track's pixels, even if the new track is null or has no
    // overview yet.
    m_dataReset = true;
    if (m_trackData) {
        connect(m_trackData.get(), SIGNAL(overviewWaveUpdated(QByteArray)), this, SLOT(rmsDataUpdate()));
        connect(m_trackData.get(), SIGNAL(detectionFinished(double)), this,
                SLOT(disconnectFromTrackData(double)));
    }
    emit trackDataChanged();
    update();
}

void WaveformOverviewItem::setSongPosition(float value)
{
    if (value == m_songPosition)
        return;
    m_songPosition = value;
    emit songPositionChanged();
    update();
}

// The index must be 0 to 5, as it is used unchecked: 0 to 2 are low, mid and high of the remaining
// part, 3 to 5 the same bands of the elapsed part. The default case stands for 5.
void WaveformOverviewItem::setColour(int index, const QColor& colour)
{
    if (m_colours[index] == colour)
        return;
    m_colours[index] = colour;
    switch (index) {
    case 0:
        emit remainingLowColorChanged();
        break;
    case 1:
        emit remainingMidColorChanged();
        break;
    case 2:
        emit remainingHighColorChanged();
        break;
    case 3:
        emit elapsedLowColorChanged();
        break;
    case 4:
        emit elapsedMidColorChanged();
        break;
    default:
        emit elapsedHighColorChanged();
        break;
    }
    update();
}

void WaveformOverviewItem::setDisplayType(DisplayType type)
{
    if (type == m_displayType)
        return;
    m_displayType = type;
    // The node and its materials take the display type in their constructors, so a change needs a
    // new node.
    m_rebuild = true;
    emit displayTypeChanged();
    update();
}

// The signal's byte array is ignored; the frame reads the overview from the track itself. Several
// signals before one frame thus cost a single refill.
void WaveformOverviewItem::rmsDataUpdate()
{
    m_newData = true;
    update();
}

// Ends the refills once detection has finished. An update already noted in m_newData is still
// drawn, and setting the same track again does not reconnect, since setTrackData() returns early.
void WaveformOverviewItem::disconnectFromTrackData(double)
{
    if (m_trackData)
        disconnect(m_trackData.get(), SIGNAL(overviewWaveUpdated(QByteArray)), this, SLOT(rmsDataUpdate()));
}

bool WaveformOverviewItem::fillStaging(ITrackData* track)
{
    if (!track)
        return false;
    const WaveformData* overview = track->overviewWaveform();
    const WaveformData* high = track->highResolutionWaveform();
    if (!overview || !high)
        return false;
    // Three bytes per entry, in the order low, mid, high; a trailing incomplete entry is dropped.
    const size_t n = overview->entries.size() / 3;
    if (n > size_t(MaxEntries))
        return false;
    float inv[3] = {1.0f, 1.0f, 1.0f};
    float ratio[3] = {1.0f, 1.0f, 1.0f};
    // Summary values are used only once all entries are present; until then the bytes are simply
    // divided by 255. Zero summaries are excluded because they are divisors below.
    bool normalise = overview->totalEntries == n && n != 0 && overview->summaryEntry.size() >= 3 &&
                     high->summaryEntry.size() >= 3;
    for (int b = 0; normalise && b < 3; ++b)
        normalise = overview->summaryEntry[size_t(b)] != 0 && high->summaryEntry[size_t(b)] != 0;
    if (normalise) {
        for (int b = 0; b < 3; ++b) {
            const float hi = float(high->summaryEntry[size_t(b)]) / 255.0f;
            const float ov = float(overview->summaryEntry[size_t(b)]) / 255.0f;
            // For the low band the two factors cancel to byte / overview summary: byte 100,
            // overview summary 200 and high resolution summary 250 give 100/255 * 1.02 * 1.25 =
            // 0.5.
            inv[b] = 1.0f / hi;
            ratio[b] = hi / ov;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = overview->entries.data() + i * 3;
        const float low = float(e[0]) / 255.0f * inv[0] * ratio[0];
        // The curve is not linear, so the order matters: it sees the value relative to the high
        // resolution summary, and the ratio is applied to its result. The low band has no curve.
        const float mid = m_curves.first.value(float(e[1]) / 255.0f * inv[1]) * ratio[1];
        const float high3 = m_curves.second.value(float(e[2]) / 255.0f * inv[2]) * ratio[2];
        // High goes into red and low into blue because QRgb lies in memory as B, G, R, A on
        // little-endian machines. Uploaded as GL_RGBA, the texture then has low in red, mid in
        // green and high in blue. Values are capped at 1, the top of the range fromRgbF() takes.
        const QColor c =
            QColor::fromRgbF(std::min(high3, 1.0f), std::min(mid, 1.0f), std::min(low, 1.0f), 0.0);
        m_staging.setPixel(int(i % 32), int(i / 32), c.rgba());
    }
    m_uploadedEntries = int32_t(n);
    return true;
}

// Qt blocks the GUI thread during this call, so the item's fields are read and the flags cleared
// without a lock. The order is rebuild, wipe, refill, then uniforms and geometry, as each step
// works on the node left by the one before.
QSGNode* WaveformOverviewItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<WaveformOverviewRMSNode*>(oldNode);
    QOpenGLFunctions* gl = currentFunctions();
    const bool rebuilding = !node || m_rebuild;
    if (rebuilding) {
        delete node;
        node = new WaveformOverviewRMSNode(int(m_displayType));
        ++m_rebuilds;
        // The new texture starts from a blank image; the refill below runs on every rebuild and
        // writes the entries again.
        m_staging.fill(0u);
        if (gl && window()) {
            GLuint id = 0;
            gl->glGenTextures(1, &id);
            gl->glBindTexture(GL_TEXTURE_2D, id);
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             m_staging.constBits());
            // The QSGTexture takes over the GL name and deletes it together with itself, so there
            // is no glDeleteTextures() here.
            QSGTexture* texture = window()->createTextureFromNativeObject(
                QQuickWindow::NativeObjectTexture, &id, 0, QSize(32, 32), QQuickWindow::TextureOwnsGLTexture);
            texture->setFiltering(QSGTexture::Nearest);
            texture->setHorizontalWrapMode(QSGTexture::ClampToEdge);
            texture->setVerticalWrapMode(QSGTexture::ClampToEdge);
            delete node->texture;
            node->texture = texture;
            node->setMaterials(texture);
        }
    }
    if (m_dataReset) {
        m_uploadedEntries = 0;
        m_staging.fill(0u);
        if (gl && node->texture) {
            node->texture->bind();
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE,
                                m_staging.constBits());
        }
    }
    // The flags are cleared even if the track has no data yet; the next overviewWaveUpdated signal
    // sets m_newData again.
    if (m_dataReset || m_newData || rebuilding) {
        m_dataReset = false;
        m_newData = false;
        const WaveformData* overview = m_trackData ? m_trackData->overviewWaveform() : nullptr;
        const bool tooLong = overview && overview->entries.size() / 3 > size_t(MaxEntries);
        const bool written = fillStaging(m_trackData.get());
        if (written || tooLong || rebuilding) {
            // Only complete rows are uploaded: 100 entries give 3 rows, and the last 4 entries
            // stay in m_staging.
            const int rows = m_uploadedEntries / 32;
            if (gl && node->texture) {
                node->texture->bind();
                for (int r = 0; r < rows; ++r)
                    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, r, 32, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                        m_staging.constScanLine(r));
            }
            m_lastUploadedRows = rows;
        }
    }
    m_rebuild = false;
    // Qt picks the opaque material when the node is drawn at full opacity and the other one
    // otherwise, so both must hold the same values or the picture would change with the item's
    // opacity.
    for (QSGMaterial* m : {node->material(), node->opaqueMaterial()}) {
        auto* material = static_cast<WaveformOverviewRMSMaterial*>(m);
        material->songPosition = m_songPosition;
        for (int i = 0; i < 6; ++i)
            material->colours[i] = m_colours[i];
    }
    node->markDirty(QSGNode::DirtyMaterial);
    node->rect = QRectF(0, 0, width(), height());
    // Done on every call, so a resized item needs no flag of its own.
    QSGGeometry::updateTexturedRectGeometry(&node->geometry, node->rect, QRectF(0, 0, 1, 1));
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
