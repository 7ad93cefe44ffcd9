#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/State.h"

#include <QObject>
#include <QString>

// What controller assignment scripts call on a translator: set, step and read a value in one
// way for every controllable kind, with soft takeover where the kind has it. Kinds with nothing
// to do for an operation ignore it or answer 0.
class ExternalControllerTranslator : public virtual vey::Irefcounted
{
public:
    // Take-over types carried by set commands: 0 not a hardware control, 1 a hardware control
    // without soft takeover, 2 and above one take-over source. The force bit catches at once.
    enum : uint32_t
    {
        NoHardware = 0,
        HardwareWithoutTakeOver = 1,
        ForceTakeOver = 0x10000000u,
    };

    virtual void setValue(float value, unsigned takeOverType, unsigned changeType) = 0;
    virtual float value() const = 0;
    virtual float defaultValue() const = 0;
    virtual void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized,
                          double timestamp) = 0;
    virtual void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized,
                          double timestamp) = 0;
    virtual void setValueToDefault() = 0;
    virtual void storeState() = 0;
    virtual void restoreState() = 0;
    virtual QString valueKind() const = 0;
    virtual QString string() const = 0;
    // Read from the header of the record current() finds; 0 or false when it finds none.
    virtual int lastChangeType() const;
    virtual bool flashing() const;
    virtual void setFlashing(bool flashing) = 0;
    virtual bool editable() const;
    virtual void setEditable(bool editable) = 0;
    virtual float unnormalized() const = 0;

    // Soft takeover: kinds without it ignore these.
    virtual void takeOver() {}
    virtual void releaseTakeOver() {}
    virtual void setShowSoft(bool) {}
    virtual void setSoftValue(float) {}

    virtual void setLearnedExpression(const QString& expression);
    virtual QString learnedExpression() const;
    virtual double timestamp() const;

    // Readers of the common 24-byte header; 0 or false when the value is shorter.
    static int32_t headerChangeKind(const State& value);
    static int32_t headerTakeOver(const State& value);
    static bool headerFlashing(const State& value);
    static bool headerEditable(const State& value);
    static bool headerShowSoft(const State& value);
    static double headerTimestamp(const State& value);

protected:
    // The current value, and whether it is a complete record of this kind. The header reads
    // above go through it; a kind that answers them itself need not give one.
    virtual bool current(State& value) const;
};
Q_DECLARE_INTERFACE(ExternalControllerTranslator, "ExternalControllerTranslator")

// The time kind's counterpart of the controller interface.
class ExternalTimeControllerTranslator : public virtual vey::Irefcounted
{
public:
    virtual void time(int& hours, int& minutes, int& seconds, int& hundredths) const = 0;
    virtual void setTime(int hours, int minutes, int seconds, int hundredths) = 0;
    virtual bool flashing() const = 0;
    virtual void setFlashing(bool flashing) = 0;
};
Q_DECLARE_INTERFACE(ExternalTimeControllerTranslator, "ExternalTimeControllerTranslator")
