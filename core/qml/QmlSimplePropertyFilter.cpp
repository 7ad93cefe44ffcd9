/*
 * Puts its SimpleFilter on a property on activation and takes it off on deactivation or
 * destruction.
 */
#include "core/qml/QmlSimplePropertyFilter.h"

QmlSimplePropertyFilter::QmlSimplePropertyFilter(QObject* parent)
    : QObject(parent), m_filter(vey::makeRefcounted<SimpleFilter>(false))
{
}

QmlSimplePropertyFilter::~QmlSimplePropertyFilter()
{
    detachFilter();
}

void QmlSimplePropertyFilter::detachFilter()
{
    // Uses the recorded property, so the filter leaves the one it was added to even if
    // filterProperty has changed since.
    if (m_attachedTo)
        m_attachedTo->removeFilter(m_filter.get());
    m_attachedTo.reset();
}

void QmlSimplePropertyFilter::setActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        if (m_filterProperty && m_filterProperty->property()) {
            detachFilter();
            m_attachedTo = m_filterProperty->property();
            m_attachedTo->addFilter(m_filter.get());
        }
    } else {
        detachFilter();
    }
    m_active = active;
}
