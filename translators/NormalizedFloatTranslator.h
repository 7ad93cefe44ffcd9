#pragma once

#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

// Continuous controls (tag 0): faders, knobs, levels and times. The value is kept normalized
// (0..1) and shown through its curve in display units; hardware controls take it over softly.
// Every change is a command applied by transformValue against the value current at that time,
// so the soft-takeover decision is taken in the state map's order.
class NormalizedFloatTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(float unnormalized READ unnormalized WRITE setUnnormalized NOTIFY valueChanged)
    Q_PROPERTY(float defaultValue READ defaultValue WRITE setDefaultValue NOTIFY defaultValueChanged)
    Q_PROPERTY(bool flashing READ flashing NOTIFY flashChanged)
    Q_PROPERTY(float softValue READ softValue WRITE setSoftValue NOTIFY softValueChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(float minimum READ minimum WRITE setMinimum NOTIFY minimumChanged)
    Q_PROPERTY(float maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(bool showSoft READ showSoft NOTIFY showSoftChanged)
    Q_PROPERTY(float zeroValue READ zeroValue NOTIFY minimumChanged)
    Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(float grid READ grid NOTIFY gridChanged)

public:
    enum Command : int32_t
    {
        Set = 1001,
        SetDefault = 1002,
        Store = 1003,
        Restore = 1004,
        SetFlashing = 1005,
        SetEditable = 1006,
        SetShowSoft = 1007,
        SetRange = 1008,
        Step = 1009,
        TakeOver = 1010,
        ReleaseTakeOver = 1011,
        ResetNonValueRelated = 1012,
        SetFormat = 1013,
        SetSoft = 1014,
        SetGrid = 1015,
    };

    explicit NormalizedFloatTranslator(const vey::WeakRef<Property>& property);

    float value() const override;
    float defaultValue() const override;
    virtual void setDefaultValue(float value);
    virtual float softValue() const;
    virtual bool showSoft() const;
    void takeOver() override;
    void releaseTakeOver() override;
    void storeState() override;
    void restoreState() override;
    QString valueKind() const override;
    QString string() const override;
    Q_INVOKABLE virtual int lastTakeOverType() const;
    void setFlashing(bool flashing) override;
    void setEditable(bool editable) override;
    float unnormalized() const override;
    virtual void setUnnormalized(float x);
    virtual void setUnnormalized(float x, unsigned changeType);
    virtual void setMinimum(float minimum);
    virtual void setMaximum(float maximum);
    virtual void setRange(float minimum, float maximum);
    virtual float minimum() const;
    virtual float maximum() const;
    virtual QString format() const;
    // A format that does not fit the 31-byte field is refused with a warning.
    virtual void setFormat(const QString& format);
    virtual float grid() const;
    virtual void setGrid(float grid);
    void setShowSoft(bool showSoft) override;
    // Normalized to display, grid rounding included; the mapping of the record's curve.
    virtual float unnormalize(const State& record, float n) const;
    double timestamp() const override;
    // Display to normalized, within [0, 1].
    virtual float normalize(const State& record, float x) const;
    // True for a complete record of this class's tag.
    virtual bool acceptsValue(const State& value) const;

    // Where display 0 sits, for centred controls.
    float zeroValue() const;
    // Reads the text typed into the QML property: display units, "," or "." as decimal
    // separator; a text that is no number only re-emits stringChanged.
    void setString(const QString& text);
    // The display text of a record.
    QString textOf(const State& record) const;

    State transformValue(const State& current, const State& incoming) override;
    bool isSameCommand(const State& a, const State& b) const override;
    void resetNonValueRelated() override;
    void notifyStateChanged() override;

signals:
    void valueChanged();
    void defaultValueChanged();
    void stringChanged();
    void softValueChanged();
    void flashChanged();
    void editableChanged();
    void showSoftChanged();
    void minimumChanged();
    void maximumChanged();
    void formatChanged();
    void gridChanged();

public slots:
    void setValueToDefault() override;
    void toJson(QJsonObject& json, const State& state) override;
    void fromJson(QJsonObject json) override;
    void setValue(float value, unsigned takeOverType = 0, unsigned changeType = 0) override;
    void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0) override;
    void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0) override;
    virtual void inc(float delta);
    virtual void dec(float delta);
    void setSoftValue(float value) override;

protected:
    // The current value when this class accepts it; false otherwise.
    bool current(State& value) const override;
    // A float field of the current value; 0 when this class does not accept it.
    float currentFloat(int32_t offset) const;
    // The plain curve of the record, without grid rounding.
    static float curveNormalize(const State& record, float x);

private:
    // incValue and decValue: one step by diff toward limit.
    void step(bool up, float diff, float limit, bool unNormalized, double timestamp);
};
