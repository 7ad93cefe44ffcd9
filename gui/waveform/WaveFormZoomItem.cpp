/*
 * Translates deck properties into plain numbers that a waveform can read. The item's setters
 * resolve a QObjProperty to its underlying Property and pass it to one of two observers, which
 * receive later changes through stateChanged, store the converted value and in some cases raise a
 * signal of the item. The observers are reference-counted and may outlive the item, so its
 * destructor detaches them.
 */
#include "gui/waveform/WaveFormZoomItem.h"

#include "engine/deck/track/ITrackData.h"
#include "core/statetree/QObjProperty.h"
#include "translators/DoubleTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/TwoStateTranslator.h"

namespace {

vey::refptr<Property> propertyOf(QObjProperty* property)
{
    // Resolved once, when the setter runs; the observer then follows that Property.
    return property ? property->property() : vey::refptr<Property>();
}

// Swaps the watched property of one slot.
void rewatch(vey::refptr<Property>& slot, const vey::refptr<Property>& property, Property::Observer* observer)
{
    // The observer is removed while the slot still holds its reference, so the old property is
    // alive for the call.
    if (slot)
        slot->removeObserver(observer);
    // The slot is filled before the observer is added, because stateChanged recognises a property
    // by comparing it with the slots.
    slot = property;
    if (slot)
        slot->addObserver(observer);
}

} // namespace

ZoomStateObserver::~ZoomStateObserver() = default;

void ZoomStateObserver::watchSeconds(const vey::refptr<Property>& property)
{
    rewatch(m_seconds, property, this);
}

void ZoomStateObserver::watchSpeed(const vey::refptr<Property>& property)
{
    rewatch(m_speed, property, this);
}

void ZoomStateObserver::detach()
{
    rewatch(m_seconds, nullptr, this);
    rewatch(m_speed, nullptr, this);
    // From here on the signals are skipped, while the last values stay readable.
    m_owner = nullptr;
}

void ZoomStateObserver::stateChanged(Property* property)
{
    if (m_seconds && property == m_seconds.get()) {
        auto translator = translatorCast<NormalizedFloatTranslator>(property);
        // A property with another kind of translator leaves the stored value unchanged.
        if (!translator)
            return;
        secondsVisible = double(translator->unnormalized());
        if (m_owner)
            emit m_owner->amountOfSecondsVisibleChanged();
    } else if (m_speed && property == m_speed.get()) {
        auto translator = translatorCast<NormalizedFloatTranslator>(property);
        if (!translator)
            return;
        // A value of 0 gives 1.0, 6 gives 1.06 and -50 gives 0.5. At -100 the result would be 0,
        // so the next line holds it at 0.01 and the factor stays positive.
        const double factor = (double(translator->unnormalized()) + 100.0) / 100.0;
        speedFactor = factor > 0.01 ? factor : 0.01;
        if (m_owner)
            emit m_owner->speedChanged();
        if (holding)
            savedSpeedFactor = speedFactor;
    }
}

// The flag is stored even without a seconds property. The translator is written to just when its
// state differs, and hold(false) has to follow to make the control editable again.
void ZoomStateObserver::hold(bool on)
{
    holding = on;
    if (!m_seconds)
        return;
    if (auto translator = translatorCast<NormalizedFloatTranslator>(m_seconds)) {
        if (translator->editable() != !holding)
            translator->setEditable(!holding);
    }
}

SlicerStateObserver::~SlicerStateObserver() = default;

void SlicerStateObserver::watchStart(const vey::refptr<Property>& property)
{
    rewatch(m_start, property, this);
}

void SlicerStateObserver::watchLength(const vey::refptr<Property>& property)
{
    rewatch(m_length, property, this);
}

void SlicerStateObserver::watchActive(const vey::refptr<Property>& property)
{
    rewatch(m_active, property, this);
}

void SlicerStateObserver::detach()
{
    rewatch(m_start, nullptr, this);
    rewatch(m_length, nullptr, this);
    rewatch(m_active, nullptr, this);
    m_owner = nullptr;
}

// Start and length are stored silently; a change of the active state is the one that raises a
// signal, so readers fetch the other two when they need them.
void SlicerStateObserver::stateChanged(Property* property)
{
    if (m_start && property == m_start.get()) {
        if (auto translator = translatorCast<DoubleTranslator>(property))
            loopStart = translator->value();
    } else if (m_length && property == m_length.get()) {
        if (auto translator = translatorCast<DoubleTranslator>(property))
            loopLength = translator->value();
    } else if (m_active && property == m_active.get()) {
        auto translator = translatorCast<TwoStateTranslator>(property);
        if (!translator)
            return;
        active = translator->value() != 0.0f;
        if (m_owner)
            emit m_owner->slicerLoopActiveChanged();
    }
}

WaveFormZoomItem::WaveFormZoomItem(QQuickItem* parent)
    : QQuickItem(parent), m_zoom(vey::makeRefcounted<ZoomStateObserver>(this)),
      m_slicer(vey::makeRefcounted<SlicerStateObserver>(this))
{
}

WaveFormZoomItem::~WaveFormZoomItem()
{
    // The observers hold a plain pointer to this item, which must be cleared before the item is
    // gone.
    m_zoom->detach();
    m_slicer->detach();
}

void WaveFormZoomItem::setAmountOfSecondsVisibleProperty(QObjProperty* property)
{
    m_seconds = property;
    m_zoom->watchSeconds(propertyOf(property));
}

void WaveFormZoomItem::setSpeedProperty(QObjProperty* property)
{
    m_speed = property;
    m_zoom->watchSpeed(propertyOf(property));
}

void WaveFormZoomItem::setSlicerLoopStartProperty(QObjProperty* property)
{
    m_loopStart = property;
    m_slicer->watchStart(propertyOf(property));
}

void WaveFormZoomItem::setSlicerLoopLengthProperty(QObjProperty* property)
{
    m_loopLength = property;
    m_slicer->watchLength(propertyOf(property));
}

void WaveFormZoomItem::setSlicerLoopActiveProperty(QObjProperty* property)
{
    m_loopActive = property;
    m_slicer->watchActive(propertyOf(property));
    // Sent after the observer has switched to the new property.
    emit slicerLoopActivePropertyChanged();
}

ITrackData* WaveFormZoomItem::trackData() const
{
    return m_trackData.get();
}

void WaveFormZoomItem::setTrackData(ITrackData* trackData)
{
    // Takes a reference of its own, so the track lives at least until it is replaced here or the
    // item is destroyed.
    m_trackData = vey::refptr<ITrackData>(trackData);
    emit trackDataChanged();
}
