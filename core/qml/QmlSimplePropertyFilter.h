#pragma once

#include "core/statetree/QObjProperty.h"
#include "core/statetree/SimpleFilter.h"

#include <QObject>
#include <QPointer>

// Refuses every request of a property while active. The filter goes onto the property of the
// current filterProperty when active turns true and leaves the property it is on when active
// turns false; changing filterProperty alone moves nothing.
class QmlSimplePropertyFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QObjProperty* filterProperty READ filterProperty WRITE setFilterProperty NOTIFY filterPropertyChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit QmlSimplePropertyFilter(QObject* parent = nullptr);
    ~QmlSimplePropertyFilter() override;

    QObjProperty* filterProperty() const { return m_filterProperty.data(); }
    void setFilterProperty(QObjProperty* property) { m_filterProperty = property; }
    bool active() const { return m_active; }
    void setActive(bool active);

    const vey::refptr<SimpleFilter>& filter() const { return m_filter; }

signals:
    void filterPropertyChanged();
    void activeChanged();

private:
    void detachFilter();

    QPointer<QObjProperty> m_filterProperty;
    const vey::refptr<SimpleFilter> m_filter;
    bool m_active = false;
    // The property the filter is on; kept alive while it holds the filter.
    vey::refptr<Property> m_attachedTo;
};
