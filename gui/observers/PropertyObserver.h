#pragma once

#include "core/statetree/Property.h"
#include "core/statetree/Translator.h"
#include "core/thread/ThreadHop.h"

#include <QAbstractItemModel>
#include <QDebug>
#include <QModelIndex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <stdexcept>
#include <type_traits>

// Reads one value of a property through a getter of its translator, fetched anew each time.
template <class TranslatorType, class ValueType, ValueType (TranslatorType::*Getter)() const>
class PropertyGet
{
public:
    explicit PropertyGet(vey::refptr<Property> property) : m_property(std::move(property))
    {
        if (!m_property)
            throw std::runtime_error("PropertyGet Property is null.");
    }
    ValueType operator()() const
    {
        const vey::refptr<TranslatorType> translator = translatorCast<TranslatorType>(m_property);
        if (!translator)
            throw std::runtime_error("PropertyGet Translator is null.");
        return ((*translator).*Getter)();
    }
    const vey::refptr<Property>& property() const { return m_property; }

private:
    vey::refptr<Property> m_property;
};

// Calls back when the value read through the translator's getter really changes. The
// callback runs on the writer's thread, or, given a context object, on the context's thread
// (queued when the change comes from another one), in the order of the changes.
template <class TranslatorType, class ValueType, ValueType (TranslatorType::*Getter)() const,
          class ArgType = ValueType>
class PropertyObserver : public Property::Observer, public vey::refcounted
{
public:
    using Callback = std::function<void(ArgType)>;

    PropertyObserver(vey::refptr<Property> property, Callback callback, bool callNow,
                     QObject* context = nullptr)
        : m_property(std::move(property)), m_callback(std::move(callback)), m_get(m_property),
          m_lastValue(m_get()), m_context(context), m_hasContext(context != nullptr)
    {
        if (!m_property)
            throw std::runtime_error("PropertyObserver Property is null.");
        if (callNow)
            m_callback(m_lastValue);
        m_property->addObserver(this);
    }
    ~PropertyObserver() override
    {
        if (m_property)
            m_property->removeObserver(this);
    }

    const ValueType& lastValue() const { return m_lastValue; }

    void stateChanged(Property* changed) override
    {
        if (changed != m_property.get())
            return;
        ValueType value;
        try {
            value = m_get();
        } catch (const std::runtime_error& error) {
            // A writer's thread must not unwind through the notification loop.
            if (!m_reported) {
                m_reported = true;
                qWarning() << error.what() << m_property->path();
            }
            return;
        }
        if (m_hasContext && m_context) {
            vey::refptr<PropertyObserver> self(this);
            runOnThreadOf(m_context.data(), [self, value] { self->deliver(value); });
            return;
        }
        deliver(value);
    }

private:
    void deliver(const ValueType& value)
    {
        if (value == m_lastValue)
            return;
        m_lastValue = value;
        m_callback(m_lastValue);
    }

    vey::refptr<Property> m_property;
    Callback m_callback;
    PropertyGet<TranslatorType, ValueType, Getter> m_get;
    ValueType m_lastValue;
    QPointer<QObject> m_context;
    bool m_hasContext;
    bool m_reported = false;
};

// Writes one value into a property through a one-argument setter of its translator.
template <class TranslatorType, class ValueType, void (TranslatorType::*Setter)(ValueType)>
class PropertySet : public vey::refcounted
{
public:
    explicit PropertySet(vey::refptr<Property> property) : m_property(std::move(property))
    {
        if (!m_property)
            throw std::runtime_error("PropertySet Property is null.");
    }
    void set(ValueType value)
    {
        const vey::refptr<TranslatorType> translator = translatorCast<TranslatorType>(m_property);
        if (!translator)
            throw std::runtime_error("PropertySet Translator is null.");
        ((*translator).*Setter)(value);
    }

private:
    vey::refptr<Property> m_property;
};

// The same with a two-argument setter (a range).
template <class TranslatorType, class ValueType, void (TranslatorType::*Setter)(ValueType, ValueType)>
class PropertySetRange : public vey::refcounted
{
public:
    explicit PropertySetRange(vey::refptr<Property> property) : m_property(std::move(property))
    {
        if (!m_property)
            throw std::runtime_error("PropertySet Property is null.");
    }
    void set(ValueType first, ValueType second)
    {
        const vey::refptr<TranslatorType> translator = translatorCast<TranslatorType>(m_property);
        if (!translator)
            throw std::runtime_error("PropertySet Translator is null.");
        ((*translator).*Setter)(first, second);
    }

private:
    vey::refptr<Property> m_property;
};
