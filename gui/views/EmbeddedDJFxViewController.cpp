/*
 * Holds up to two effect views and keeps the global switch equal to the engine property. A change
 * from either side passes through setHasFx, whose comparison stops the echo: a write to the
 * property comes back through the observer with the same value and returns.
 */
#include "gui/views/EmbeddedDJFxViewController.h"

#include "core/statetree/StateMap.h"

EmbeddedDJFxViewController::EmbeddedDJFxViewController(StateMap* map, QObject* parent)
    : EmbeddedDJFxViewControllerInterface(parent)
{
    const vey::refptr<Property> enabled = map->findProperty("/Engine/Mixer/DJFxEnabled");
    m_setter = vey::makeRefcounted<TwoStateSetter>(enabled);
    // Starts as the mixer's setting; changes from other threads arrive on this one.
    m_observer = vey::makeRefcounted<TwoStateObserver>(
        enabled, [this](bool on) { setHasFx(on); }, true, this);
}

EmbeddedDJFxViewController::~EmbeddedDJFxViewController()
{
    // The observer goes first, as its callback uses the setter.
    m_observer.reset();
    m_setter.reset();
    delete m_fx2;
    delete m_fx1;
}

void EmbeddedDJFxViewController::update()
{
    if (m_fx1)
        m_fx1->update();
    if (m_fx2)
        m_fx2->update();
}

void EmbeddedDJFxViewController::setFx1(EmbeddedDJFxViewInterface* view)
{
    if (view == m_fx1)
        return;
    // The controller owns its views, so the replaced one is deleted.
    delete m_fx1;
    m_fx1 = view;
    emit fx1Changed();
}

void EmbeddedDJFxViewController::setFx2(EmbeddedDJFxViewInterface* view)
{
    if (view == m_fx2)
        return;
    delete m_fx2;
    m_fx2 = view;
    emit fx2Changed();
}

void EmbeddedDJFxViewController::setHasFx(bool hasFx)
{
    if (hasFx == m_hasFx)
        return;
    m_hasFx = hasFx;
    emit hasFxChanged(hasFx);
    if (m_setter)
        m_setter->set(hasFx);
}
