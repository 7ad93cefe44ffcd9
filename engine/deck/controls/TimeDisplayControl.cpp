#include "deck/controls/TimeDisplayControl.h"

#include "deck/controls/PropertyAccess.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <cmath>

namespace {
const char* const DisplayModePath = "/Client/Preferences/Profile/Application/TimeDisplayMode";
const char* const WarningTimePath = "/Client/Preferences/Profile/Application/TrackEndWarningTime";
} // namespace

TimeDisplayControl::TimeDisplayControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, std::string(), stateMap)
{
    m_props[SongPosition] = createProperty(
        "SongPosition", StateValue::makeNormalizedFloat("%.2f %%", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, -1.0f),
        ForceDefault);
    m_props[ElapsedTime] = createProperty("ElapsedTime", StateValue::makeTime(), Deferred);
    m_props[RemainingTime] = createProperty("RemainingTime", StateValue::makeTime(), Deferred);
    const State bars = StateValue::makeIntegerWithDefault(0, -16777216, 16777216);
    m_props[BarsElapsed] = createProperty("BarsElapsed", bars, Deferred);
    m_props[BarsRemaining] = createProperty("BarsRemaining", bars, Deferred);
    if (stateMap) {
        m_displayModePref = stateMap->findProperty(DisplayModePath);
        m_warningTimePref = stateMap->findProperty(WarningTimePath);
        for (Property* pref : {m_displayModePref.get(), m_warningTimePref.get()})
            pref->addObserver(this);
    }
}

TimeDisplayControl::~TimeDisplayControl()
{
    for (Property* pref : {m_displayModePref.get(), m_warningTimePref.get()})
        if (pref)
            pref->removeObserver(this);
}

void TimeDisplayControl::stateChanged(Property* property)
{
    if (property == m_warningTimePref.get()) {
        readWarningTime();
        if (m_warningTime == 0)
            setTrackEndWarning(false);
    } else if (property == m_displayModePref.get()) {
        m_staticMode = deckprops::isOn(property);
        m_refresh = true;
    }
}

void TimeDisplayControl::readWarningTime()
{
    double value = deckprops::number(m_warningTimePref.get(), 0.0);
    const double whole = std::round(value);
    if (std::fabs(value - whole) <= std::fabs(whole) * 1.1920928955078125e-07)
        value = whole;
    m_warningTime = std::isfinite(value) && std::fabs(value) < 2147483647.0 ? int(value) : 0;
}

void TimeDisplayControl::setTrackEndWarning(bool on)
{
    Property* elapsed = m_props[ElapsedTime].get();
    if (elapsed && deckprops::flashing(elapsed) != on) {
        deckprops::setFlashing(elapsed, on);
        deckprops::setFlashing(m_props[RemainingTime].get(), on);
    }
    Property* position = m_props[SongPosition].get();
    if (position && deckprops::flashing(position) != on)
        deckprops::setFlashing(position, on);
}
