#pragma once

#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

#include <QStringList>

// Choice lists (tag 4): UTF-8 entries of which one is selected, with a default and a stored
// index. Selections and flags are commands; a new list replaces the whole value.
class StringListTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(int index READ currentIndex WRITE setCurrentIndex NOTIFY valueChanged)
    Q_PROPERTY(int defaultIndex READ defaultIndex NOTIFY valueChanged)
    Q_PROPERTY(int numEntries READ numEntries NOTIFY stringChanged)
    Q_PROPERTY(QStringList entries READ entries WRITE setEntries NOTIFY stringChanged)
    Q_PROPERTY(QStringList translatedEntries READ translatedEntries NOTIFY stringChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(QString translatedString READ translatedString NOTIFY stringChanged)
    Q_PROPERTY(int unnormalized READ currentIndex WRITE setCurrentIndex NOTIFY valueChanged)
    Q_PROPERTY(bool state READ stateFlag WRITE setStateFlag NOTIFY toggled)

public:
    enum Command : int32_t
    {
        Select = 1046,
        StoreIndex = 1047,
        SetEditable = 1048,
    };

    explicit StringListTranslator(const vey::WeakRef<Property>& property);

    virtual int numEntries() const;
    float value() const override;
    float defaultValue() const override;
    void storeState() override;
    void restoreState() override;
    QString valueKind() const override;
    QString string() const override;
    virtual QString joinedEntries() const;
    virtual QStringList entries() const;
    virtual QStringList translatedEntries() const;
    // Both replace the whole value (wrap flag 1, no extra area).
    virtual void setEntries(const QStringList& entries);
    Q_INVOKABLE virtual void setQStringListWithIndex(const QStringList& newList, int index, int defaultIndex);
    int lastChangeType() const override;
    bool flashing() const override { return false; }
    void setFlashing(bool) override {}
    bool editable() const override;
    void setEditable(bool editable) override;
    virtual float unnormalizedValue() const;
    float unnormalized() const override { return unnormalizedValue(); }
    virtual void setStateFlag(bool state);
    virtual bool stateFlag() const;
    virtual bool acceptsValue(const State& value) const;
    virtual int numEntriesOf(const State& value) const;

    // -1 when the value is empty or of another kind.
    int currentIndex() const;
    int defaultIndex() const;
    // Ignores an index outside the list.
    void setCurrentIndex(int index);
    // Selects the first entry equal to the text, unless it is selected already.
    void setString(const QString& text);
    void appendString(const QString& text);
    // False when the text is no entry; the selection stays on the same entry when an earlier one
    // goes.
    bool removeString(const QString& text);
    QString translatedString() const;

    State transformValue(const State& current, const State& incoming) override;
    void notifyStateChanged() override;

signals:
    void valueChanged();
    void stringChanged();
    void flashChanged();
    void toggled();
    void editableChanged();

public slots:
    void setValueToDefault() override;
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
    void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0) override;
    void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0) override;
    void setValue(float value, unsigned takeOverType = 0, unsigned changeType = 0) override;

protected:
    enum class Read
    {
        Ok,
        Empty, // a value of no bytes: a list without entries
        Wrong, // another kind, or offsets that point outside the value
    };
    // The current value, checked; logs the wrong type when asked to.
    Read read(State& value, bool log) const;
    // The text of the selected entry of a checked value; empty when the index is outside.
    static QString selectedText(const State& value);
};
