#pragma once

#include "gui/observers/PropertyObserver.h"
#include "gui/views/QuickBrowserSourceMenuViewController.h"

#include "translators/IntegerTranslator.h"
#include "translators/TwoStateTranslator.h"

class AbstractNavigation : public NavigationInterface
{
    Q_OBJECT

public:
    using NavigationInterface::NavigationInterface;
};

// A bounded cursor kept in step with an integer property (index and range) and a trigger
// property ("enter"), so controller scripts and QML move the same cursor.
class StateMapPropertyNavigation : public AbstractNavigation
{
    Q_OBJECT

public:
    // Throws when a property is missing or of another kind. The cursor starts at the index
    // property's value, clamped to the range.
    StateMapPropertyNavigation(int minimum, int index, int maximum, const vey::refptr<Property>& indexProperty,
                               const vey::refptr<Property>& selectProperty, QObject* parent = nullptr);
    ~StateMapPropertyNavigation() override;

    int index() const override { return m_index; }
    void setIndex(int index) override;
    int minimumIndex() const override { return m_minimum; }
    void setMinimumIndex(int minimum) override;
    int maximumIndex() const override { return m_maximum; }
    void setMaximumIndex(int maximum) override;
    void setRange(int minimum, int maximum) override;
    void previous() override;
    void next() override;

private:
    int clamped(int index) const;
    void onSelect();

    int m_minimum;
    int m_index;
    int m_maximum;
    vey::refptr<PropertyObserver<IntegerTranslator, int, &IntegerTranslator::getUnnormalized>> m_indexObserver;
    vey::refptr<PropertySetRange<IntegerTranslator, int, &IntegerTranslator::setRange>> m_setRange;
    vey::refptr<PropertySet<IntegerTranslator, int, &IntegerTranslator::setMinimum>> m_setMinimum;
    vey::refptr<PropertySet<IntegerTranslator, int, &IntegerTranslator::setMaximum>> m_setMaximum;
    vey::refptr<PropertySet<IntegerTranslator, int, &IntegerTranslator::setUnnormalized>> m_setIndex;
    vey::refptr<PropertySet<TwoStateTranslator, bool, &TwoStateTranslator::toggle>> m_setSelect;
    vey::refptr<PropertyObserver<TwoStateTranslator, int, &TwoStateTranslator::stateTrueCount>> m_selectObserver;
};
