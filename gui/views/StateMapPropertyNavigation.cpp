/*
 * Keeps a bounded index in step with an integer property in both directions, and turns a second,
 * two-state property into the enter() signal. Changes from QML go through the setters, whose
 * signals write the property; changes to the property come back through an observer into
 * setIndex(). The echo ends there, because an unchanged index emits nothing. The index is clamped
 * again whenever a bound moves.
 */
#include "gui/views/StateMapPropertyNavigation.h"

#include <QQmlEngine>

StateMapPropertyNavigation::StateMapPropertyNavigation(int minimum, int index, int maximum,
                                                       const vey::refptr<Property>& indexProperty,
                                                       const vey::refptr<Property>& selectProperty,
                                                       QObject* parent)
    : AbstractNavigation(parent), m_minimum(minimum), m_index(index), m_maximum(maximum)
{
    // QML may otherwise take ownership of an object without a parent that an invokable method
    // returns, and its garbage collector would delete it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // The property's value wins over the given index. Changes from other threads (controller
    // scripts) arrive on this object's thread.
    m_indexObserver = vey::makeRefcounted<PropertyObserver<IntegerTranslator, int, &IntegerTranslator::getUnnormalized>>(
        indexProperty, [this](int value) { setIndex(value); }, true, this);
    m_setRange = vey::makeRefcounted<PropertySetRange<IntegerTranslator, int, &IntegerTranslator::setRange>>(indexProperty);
    m_setMinimum = vey::makeRefcounted<PropertySet<IntegerTranslator, int, &IntegerTranslator::setMinimum>>(indexProperty);
    m_setMaximum = vey::makeRefcounted<PropertySet<IntegerTranslator, int, &IntegerTranslator::setMaximum>>(indexProperty);
    m_setIndex = vey::makeRefcounted<PropertySet<IntegerTranslator, int, &IntegerTranslator::setUnnormalized>>(indexProperty);
    m_setSelect = vey::makeRefcounted<PropertySet<TwoStateTranslator, bool, &TwoStateTranslator::toggle>>(selectProperty);
    m_selectObserver =
        vey::makeRefcounted<PropertyObserver<TwoStateTranslator, int, &TwoStateTranslator::stateTrueCount>>(
            selectProperty, [this](int) { onSelect(); }, false, this);

    // The signals connected below carry only later changes, so the starting range and index are
    // written by hand. The range goes first so that the index meets the new bounds.
    m_setRange->set(m_minimum, m_maximum);
    connect(this, &NavigationInterface::rangeChanged, this,
            [this](int minimumIndex, int maximumIndex) { m_setRange->set(minimumIndex, maximumIndex); });
    m_setIndex->set(m_index);
    connect(this, &NavigationInterface::indexChanged, this, [this](int value) { m_setIndex->set(value); });
    connect(this, &NavigationInterface::minimumIndexChanged, this, [this](int value) { m_setMinimum->set(value); });
    connect(this, &NavigationInterface::maximumIndexChanged, this, [this](int value) { m_setMaximum->set(value); });
}

StateMapPropertyNavigation::~StateMapPropertyNavigation()
{
    // The observers' callbacks capture this object, so they are dropped before the other members
    // are destroyed.
    m_selectObserver.reset();
    m_indexObserver.reset();
}

int StateMapPropertyNavigation::clamped(int index) const
{
    // The minimum is applied last and wins when the bounds cross. With 0 and -1, as for an empty
    // list, index 3 becomes -1 and then 0.
    if (index > m_maximum)
        index = m_maximum;
    if (index < m_minimum)
        index = m_minimum;
    return index;
}

void StateMapPropertyNavigation::setIndex(int index)
{
    // Clamped before the comparison, so a step past either end changes nothing and sends no
    // signal.
    index = clamped(index);
    if (index == m_index)
        return;
    m_index = index;
    emit indexChanged(m_index);
}

void StateMapPropertyNavigation::setMinimumIndex(int minimum)
{
    if (minimum == m_minimum)
        return;
    // Stored before the index is clamped again. Raising the minimum from 0 to 2 with index 1 sends
    // indexChanged(2) first, then minimumIndexChanged(2).
    m_minimum = minimum;
    setIndex(m_index);
    emit minimumIndexChanged(m_minimum);
}

void StateMapPropertyNavigation::setMaximumIndex(int maximum)
{
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    setIndex(m_index);
    emit maximumIndexChanged(m_maximum);
}

void StateMapPropertyNavigation::setRange(int minimum, int maximum)
{
    const bool minimumChanged = minimum != m_minimum;
    const bool maximumChanged = maximum != m_maximum;
    // Both bounds are in place before clamping, so the index never meets a mix of old and new:
    // moving from 0..4 to 10..20 takes index 3 straight to 10.
    m_minimum = minimum;
    m_maximum = maximum;
    setIndex(m_index);
    if (!minimumChanged && !maximumChanged)
        return;
    // Sent before the single-bound signals, so the property receives both bounds in one call.
    emit rangeChanged(m_minimum, m_maximum);
    if (minimumChanged)
        emit minimumIndexChanged(m_minimum);
    if (maximumChanged)
        emit maximumIndexChanged(m_maximum);
}

void StateMapPropertyNavigation::previous()
{
    setIndex(m_index - 1);
}

void StateMapPropertyNavigation::next()
{
    // Stops at the maximum and does not wrap around.
    setIndex(m_index + 1);
}

void StateMapPropertyNavigation::onSelect()
{
    // One "enter" per press: the trigger goes back off at once.
    emit enter();
    m_setSelect->set(false);
}
