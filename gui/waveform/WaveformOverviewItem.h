/*
 * Declares the overview item with its QML properties and the state that passes from the GUI thread
 * to the render thread. Property writes land in plain fields, and three flags tell
 * updatePaintNode() how much to redo: m_newData refills the texture, m_dataReset wipes it first,
 * m_rebuild replaces the whole node. Song position and colours need no flag, because they are
 * copied into the materials on every call.
 */
#pragma once

#include "engine/deck/track/ITrackData.h"
#include "engine/deck/util/NormExponential.h"
#include "core/refcount/Refcounted.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>

// The whole-track overview: three bands over the track, coloured differently left and right of
// the play position, packed into a 32 x 32 texture that fills in while the track is analysed.
class WaveformOverviewItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(ITrackData* trackData READ trackData WRITE setTrackData NOTIFY trackDataChanged)
    Q_PROPERTY(float songPosition READ songPosition WRITE setSongPosition NOTIFY songPositionChanged)
    Q_PROPERTY(QColor remainingLowColor READ remainingLowColor WRITE setRemainingLowColor NOTIFY
                   remainingLowColorChanged)
    Q_PROPERTY(QColor remainingMidColor READ remainingMidColor WRITE setRemainingMidColor NOTIFY
                   remainingMidColorChanged)
    Q_PROPERTY(QColor remainingHighColor READ remainingHighColor WRITE setRemainingHighColor NOTIFY
                   remainingHighColorChanged)
    Q_PROPERTY(
        QColor elapsedLowColor READ elapsedLowColor WRITE setElapsedLowColor NOTIFY elapsedLowColorChanged)
    Q_PROPERTY(
        QColor elapsedMidColor READ elapsedMidColor WRITE setElapsedMidColor NOTIFY elapsedMidColorChanged)
    Q_PROPERTY(QColor elapsedHighColor READ elapsedHighColor WRITE setElapsedHighColor NOTIFY
                   elapsedHighColorChanged)
    Q_PROPERTY(DisplayType displayType READ displayType WRITE setDisplayType NOTIFY displayTypeChanged)

public:
    // Passed as an int to the node and its materials, so the numeric values matter beyond this
    // class.
    enum DisplayType
    {
        Butterfly = 0,
        Praline = 1,
    };
    Q_ENUM(DisplayType)

    static constexpr int MaxEntries = 1024;

    explicit WaveformOverviewItem(QQuickItem* parent = nullptr);
    ~WaveformOverviewItem() override;

    ITrackData* trackData() const;
    // Null is accepted and leaves the item blank. Setting the current track again does nothing.
    void setTrackData(ITrackData* trackData);
    float songPosition() const { return m_songPosition; }
    void setSongPosition(float value);
    QColor remainingLowColor() const { return m_colours[0]; }
    // The number passed by each colour setter is a slot of m_colours and also selects the signal
    // in setColour(), so the two have to stay in step.
    void setRemainingLowColor(const QColor& c) { setColour(0, c); }
    QColor remainingMidColor() const { return m_colours[1]; }
    void setRemainingMidColor(const QColor& c) { setColour(1, c); }
    QColor remainingHighColor() const { return m_colours[2]; }
    void setRemainingHighColor(const QColor& c) { setColour(2, c); }
    QColor elapsedLowColor() const { return m_colours[3]; }
    void setElapsedLowColor(const QColor& c) { setColour(3, c); }
    QColor elapsedMidColor() const { return m_colours[4]; }
    void setElapsedMidColor(const QColor& c) { setColour(4, c); }
    QColor elapsedHighColor() const { return m_colours[5]; }
    void setElapsedHighColor(const QColor& c) { setColour(5, c); }
    DisplayType displayType() const { return m_displayType; }
    void setDisplayType(DisplayType type);

    // What the last frame put into the texture (render thread state, for tests).
    const QImage& stagingImage() const { return m_staging; }
    // Counts the entries last written to the staging image, including those of an incomplete row
    // that was not uploaded.
    int uploadedEntries() const { return m_uploadedEntries; }
    // Complete 32-entry rows uploaded by the last frame that uploaded any.
    int lastUploadedRows() const { return m_lastUploadedRows; }
    // Goes up with each node made, so the first frame counts as 1.
    int rebuilds() const { return m_rebuilds; }

    // Writes the overview of the track into the staging image; false (nothing changed) without
    // data or above MaxEntries entries.
    bool fillStaging(ITrackData* trackData);

signals:
    void trackDataChanged();
    void songPositionChanged();
    void remainingLowColorChanged();
    void remainingMidColorChanged();
    void remainingHighColorChanged();
    void elapsedLowColorChanged();
    void elapsedMidColorChanged();
    void elapsedHighColorChanged();
    void displayTypeChanged();

public slots:
    void rmsDataUpdate();
    // The argument is there to match detectionFinished(double); its value is not used.
    void disconnectFromTrackData(double bpm);

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void setColour(int index, const QColor& colour);

    // Holds a reference, so the track stays alive while the item is connected to it.
    vey::refptr<ITrackData> m_trackData;
    float m_songPosition = 0.0f;
    // Remaining low, mid, high, then elapsed low, mid, high; the materials take the same order.
    QColor m_colours[6];
    // Starts true, so the first frame begins with a cleared texture.
    bool m_dataReset = true;
    // Set by rmsDataUpdate() and cleared by the frame that tries the refill, whether or not data
    // was there.
    bool m_newData = false;
    // The first curve shapes the mid band, the second the high band.
    veyInOutCurves::ExponentialCurvePair m_curves;
    QImage m_staging;
    // Set by fillStaging() and back to 0 after a track change; divided by 32 it gives the rows to
    // upload.
    int32_t m_uploadedEntries = 0;
    DisplayType m_displayType = Butterfly;
    // Raised by a new display type and cleared at the end of the node update.
    bool m_rebuild = true;
    // Keeps its value in frames that upload nothing.
    int m_lastUploadedRows = 0;
    int m_rebuilds = 0;
};
