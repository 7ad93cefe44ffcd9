#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/State.h"
#include "core/statetree/ValueLock.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

class Property;

Q_DECLARE_METATYPE(State)

// Holds one property's current value and turns writes into new values.
//
// The value cell is read and replaced from any thread under a one-byte lock; values are not
// changed in place, except by a translator whose value no one else holds (applyInPlace). Writers either send a command through writeValue (the state map builds the
// new value with transformValue from the current one) or a whole value through replaceValue.
// Translators are made only by the TranslatorFactory, on the state map's idle thread.
class Translator : public QObject, public virtual vey::refcounted
{
    Q_OBJECT

public:
    explicit Translator(const vey::WeakRef<Property>& property);
    ~Translator() override;

    // A copy of the cached value (one more share of its buffer); no allocation, no system call.
    State snapshot() const
    {
        ValueLocker locker(m_lock);
        return m_value;
    }
    // Replaces the cached value; called by the property whenever it takes a new value.
    void storeValue(const State& value);
    void setState(const State& value) { storeValue(value); }
    // The cached value's type tag (-1 before the first value).
    int32_t cachedType() const
    {
        ValueLocker locker(m_lock);
        return m_value.type;
    }
    int32_t valueType() const { return cachedType(); }

    // The property this translator serves; null once it is gone.
    vey::refptr<Property> stateProperty() const;

    // Applies a command to the current value. The base ignores commands: it returns the current
    // value unchanged, so a whole value sent through writeValue is dropped.
    virtual State transformValue(const State& current, const State& incoming);
    // Applies a command to the cached value in place, for translators whose commands would
    // otherwise copy a long value per edit. Only called where no filter has to see the new
    // value first; false (nothing changed) sends the command the general way.
    virtual bool applyInPlace(const State& command);
    // Hands a whole new value to the property's state map.
    virtual void replaceValue(const State& value);
    // Hands a command (or a value the class's transformValue accepts) to the state map.
    virtual void writeValue(const State& value);
    virtual bool isSameCommand(const State& a, const State& b) const;
    // Display text of the value.
    virtual QString string() const;
    virtual void resetNonValueRelated();
    virtual void notifyStateChanged();
    virtual void notifyStateRejected();

    // "State:\n\tType: <tag>\n\tSize: <size>" of the property's current value; empty once the
    // property is gone.
    QString describe() const;

    // The setter of text values (tag 8): writes only when the text changes, keeps the flags.
    void setStringValue(const QString& text);

signals:
    void stateChanged();
    void stateRejected();

public slots:
    virtual void toJson(QJsonObject& json, const State& state) = 0;
    virtual void fromJson(QJsonObject json) = 0;
    QString toString() const { return describe(); }
    QString valueOf() const { return describe(); }

protected:
    // True when the map of this translator's property delivers change signals.
    bool signalsEnabled() const;
    // Runs `edit` on the cached value under the value lock when nothing but the value itself
    // and `ownShares` shares the caller keeps shares its buffer; readers then cannot see the
    // change half done. Returns false without calling `edit` otherwise, else its result.
    template <class Edit> bool editUnshared(int32_t ownShares, Edit&& edit)
    {
        ValueLocker locker(m_lock);
        if (m_value.shareCount() != 1 + ownShares)
            return false;
        return edit(m_value);
    }

private:
    const vey::WeakRef<Property> m_property;
    State m_value;
    mutable ValueLock m_lock;
};

Q_DECLARE_METATYPE(vey::refptr<Translator>)

// The stored object of a property or node path in a state document: one leading "/" is
// dropped, then each path element is looked up in the "children" object of the one before. A
// name may hold "/" itself; a trailing "/" after a name is dropped.
QJsonObject findStateJsonObject(const QJsonObject& document, const QString& path);
// The stored object of a stored node's child, by its listed name.
QJsonObject storedChildObject(const QJsonObject& node, const QString& name);

// A property's translator as the requested class, or null (no translator, or another class).
vey::refptr<Translator> translatorOf(const Property* property);
template <class T> vey::refptr<T> translatorCast(const Property* property)
{
    vey::refptr<Translator> translator = translatorOf(property);
    return vey::refptr<T>(dynamic_cast<T*>(translator.get()));
}
template <class T> vey::refptr<T> translatorCast(const vey::refptr<Property>& property)
{
    return translatorCast<T>(property.get());
}
template <class T> vey::refptr<T> translatorAs(const vey::refptr<Property>& property)
{
    return translatorCast<T>(property.get());
}
