/*
 * Declares the item that exposes zoom, speed and slicer-loop properties to QML, and the two
 * observers that do the listening for it. Values flow from a watched Property into public fields
 * of an observer, and from there to readers through zoomObserver() and slicerObserver(); the
 * item's signals tell when some of them changed. The item and its observers point at each other,
 * so detach() has to run before the item goes away.
 */
#pragma once

#include "engine/deck/track/ITrackData.h"
#include "core/statetree/Property.h"
#include "core/statetree/QObjProperty.h"

#include "core/refcount/Refcounted.h"

#include <QQuickItem>

class WaveFormZoomItem;

// Follows the seconds-visible and speed properties of a deck.
class ZoomStateObserver : public vey::refcounted, public Property::Observer
{
public:
    // Stores the owner without taking a reference, and watches nothing until a watch function is
    // called.
    explicit ZoomStateObserver(WaveFormZoomItem* owner) : m_owner(owner) {}
    ~ZoomStateObserver() override;

    // Replaces the property watched so far; null just stops the watching.
    void watchSeconds(const vey::refptr<Property>& property);
    void watchSpeed(const vey::refptr<Property>& property);
    void stateChanged(Property* property) override;
    // While held, the seconds control is not editable and its changes are only remembered.
    void hold(bool holding);
    // Stops watching both properties and forgets the owner.
    void detach();

    // Unnormalised value of the seconds property, 0.0 until a first change has been received.
    double secondsVisible = 0.0;
    double savedSecondsVisible = 0.0;
    // Playback-speed factor, where 1.0 is normal speed; stateChanged keeps it at 0.01 or more.
    double speedFactor = 1.0;
    double savedSpeedFactor = 1.0;
    bool holding = false;

private:
    // Null after detach(), so it is checked before a signal is emitted.
    WaveFormZoomItem* m_owner;
    // These references keep the watched properties alive and identify which one has changed.
    vey::refptr<Property> m_seconds;
    vey::refptr<Property> m_speed;
};

// Follows the slicer loop properties of a deck.
class SlicerStateObserver : public vey::refcounted, public Property::Observer
{
public:
    explicit SlicerStateObserver(WaveFormZoomItem* owner) : m_owner(owner) {}
    ~SlicerStateObserver() override;

    void watchStart(const vey::refptr<Property>& property);
    void watchLength(const vey::refptr<Property>& property);
    void watchActive(const vey::refptr<Property>& property);
    void stateChanged(Property* property) override;
    void detach();

    // Taken unconverted from the property's translator, as is the length.
    double loopStart = 0.0;
    double loopLength = 0.0;
    // True for a translator value other than zero.
    bool active = false;
    bool wasActive = false;

private:
    WaveFormZoomItem* m_owner;
    vey::refptr<Property> m_start;
    vey::refptr<Property> m_length;
    vey::refptr<Property> m_active;
};

// Turns deck properties into the seconds shown and the playback-speed factor of a waveform, and
// reports the slicer loop.
class WaveFormZoomItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* amountOfSecondsVisibleProperty READ amountOfSecondsVisibleProperty WRITE
                   setAmountOfSecondsVisibleProperty)
    Q_PROPERTY(QObjProperty* speedProperty READ speedProperty WRITE setSpeedProperty)
    Q_PROPERTY(
        QObjProperty* slicerLoopStartProperty READ slicerLoopStartProperty WRITE setSlicerLoopStartProperty)
    Q_PROPERTY(QObjProperty* slicerLoopLengthProperty READ slicerLoopLengthProperty WRITE
                   setSlicerLoopLengthProperty)
    Q_PROPERTY(QObjProperty* slicerLoopActiveProperty READ slicerLoopActiveProperty WRITE
                   setSlicerLoopActiveProperty NOTIFY slicerLoopActivePropertyChanged)
    Q_PROPERTY(ITrackData* trackData READ trackData WRITE setTrackData NOTIFY trackDataChanged)

public:
    explicit WaveFormZoomItem(QQuickItem* parent = nullptr);
    ~WaveFormZoomItem() override;

    QObjProperty* amountOfSecondsVisibleProperty() const { return m_seconds; }
    void setAmountOfSecondsVisibleProperty(QObjProperty* property);
    QObjProperty* speedProperty() const { return m_speed; }
    void setSpeedProperty(QObjProperty* property);
    QObjProperty* slicerLoopStartProperty() const { return m_loopStart; }
    void setSlicerLoopStartProperty(QObjProperty* property);
    QObjProperty* slicerLoopLengthProperty() const { return m_loopLength; }
    void setSlicerLoopLengthProperty(QObjProperty* property);
    QObjProperty* slicerLoopActiveProperty() const { return m_loopActive; }
    void setSlicerLoopActiveProperty(QObjProperty* property);
    // The pointer is borrowed: it stays valid while the item holds this track, so a caller that
    // keeps it longer needs its own reference.
    ITrackData* trackData() const;
    void setTrackData(ITrackData* trackData);

    // The reference is good for as long as the item lives.
    ZoomStateObserver& zoomObserver() { return *m_zoom; }
    SlicerStateObserver& slicerObserver() { return *m_slicer; }

signals:
    void amountOfSecondsVisibleChanged();
    void speedChanged();
    void slicerLoopActiveChanged();
    void slicerLoopActivePropertyChanged();
    void trackDataChanged();

private:
    // Plain pointers kept for the getters; the item does not own these objects, and the observers
    // hold the underlying properties themselves.
    QObjProperty* m_seconds = nullptr;
    QObjProperty* m_speed = nullptr;
    QObjProperty* m_loopStart = nullptr;
    QObjProperty* m_loopLength = nullptr;
    QObjProperty* m_loopActive = nullptr;
    // Created in the constructor and not replaced afterwards, so the accessors can dereference
    // them without a check.
    vey::refptr<ZoomStateObserver> m_zoom;
    vey::refptr<SlicerStateObserver> m_slicer;
    vey::refptr<ITrackData> m_trackData;
};
