/*
 * Defines what QML sees of the DJ effects: a controller with up to two views, each with four knob
 * parameters, and a global on-off switch. The interfaces carry the properties and signals while
 * implementations supply the values, so QML does not depend on where they come from. hasFx is the
 * only property here that QML can write. The two aliases tie the two-state translator to a writer
 * and an observer, which the controller uses as a pair on one engine property.
 */
#pragma once

#include "gui/observers/PropertyObserver.h"

#include "translators/TwoStateTranslator.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariant>

class StateMap;

using TwoStateSetter = PropertySet<TwoStateTranslator, bool, &TwoStateTranslator::toggle>;
using TwoStateObserver = PropertyObserver<TwoStateTranslator, bool, &TwoStateTranslator::state>;

// One knob of a channel's DJ effect as QML shows it.
class EmbeddedDJFxParameterInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool hasLed READ hasLed NOTIFY hasLedChanged)
    Q_PROPERTY(bool ledOn READ ledOn NOTIFY ledOnChanged)
    Q_PROPERTY(bool isSet READ isSet NOTIFY isSetChanged)

public:
    using QObject::QObject;

    virtual QString label() const = 0;
    // An invalid QVariant stands for no value; EmbeddedDJFxParameter returns it while isSet is
    // false.
    virtual QVariant value() const = 0;
    virtual bool hasLed() const = 0;
    // Already combined with isSet in EmbeddedDJFxParameter, so QML need not test both.
    virtual bool ledOn() const = 0;
    // False when the current effect has no such parameter.
    virtual bool isSet() const = 0;

signals:
    void labelChanged(const QString& label);
    // Carries the value as readers see it, so it also fires when isSet changes.
    void valueChanged(const QVariant& value);
    void hasLedChanged(bool hasLed);
    void ledOnChanged(bool ledOn);
    void isSetChanged(bool isSet);
};

// One channel's DJ effect as QML shows it.
class EmbeddedDJFxViewInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool assignedToChannel1 READ assignedToChannel1 NOTIFY assignedToChannel1Changed)
    Q_PROPERTY(bool assignedToChannel2 READ assignedToChannel2 NOTIFY assignedToChannel2Changed)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(QColor channel1Color READ channel1Color NOTIFY channel1ColorChanged)
    Q_PROPERTY(QColor channel2Color READ channel2Color NOTIFY channel2ColorChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    Q_PROPERTY(QStringList effectsNames READ effectsNames NOTIFY effectsNamesChanged)
    Q_PROPERTY(int selectionIndex READ selectionIndex NOTIFY selectionIndexChanged)
    Q_PROPERTY(bool selectionPopoutVisible READ selectionPopoutVisible NOTIFY selectionPopoutVisibleChanged)
    Q_PROPERTY(EmbeddedDJFxParameterInterface* selectParameter READ selectParameter NOTIFY selectParameterChanged)
    Q_PROPERTY(
        EmbeddedDJFxParameterInterface* variantParameter1 READ variantParameter1 NOTIFY variantParameter1Changed)
    Q_PROPERTY(
        EmbeddedDJFxParameterInterface* variantParameter2 READ variantParameter2 NOTIFY variantParameter2Changed)
    Q_PROPERTY(EmbeddedDJFxParameterInterface* wetDryParameter READ wetDryParameter NOTIFY wetDryParameterChanged)

public:
    using QObject::QObject;

    virtual bool enabled() const = 0;
    virtual bool assignedToChannel1() const = 0;
    virtual bool assignedToChannel2() const = 0;
    // The colour to draw with, derived by the view; the two channel colours below are its inputs.
    virtual QColor color() const = 0;
    virtual QColor channel1Color() const = 0;
    virtual QColor channel2Color() const = 0;
    virtual QString label() const = 0;
    virtual QStringList effectsNames() const = 0;
    virtual int selectionIndex() const = 0;
    virtual bool selectionPopoutVisible() const = 0;
    // The view keeps ownership of the parameters it returns.
    virtual EmbeddedDJFxParameterInterface* selectParameter() const = 0;
    virtual EmbeddedDJFxParameterInterface* variantParameter1() const = 0;
    virtual EmbeddedDJFxParameterInterface* variantParameter2() const = 0;
    virtual EmbeddedDJFxParameterInterface* wetDryParameter() const = 0;
    // The pop-out timer.
    virtual void update() = 0;

signals:
    void enabledChanged(bool enabled);
    void assignedToChannel1Changed(bool assigned);
    void assignedToChannel2Changed(bool assigned);
    void colorChanged(const QColor& color);
    void channel1ColorChanged(const QColor& color);
    void channel2ColorChanged(const QColor& color);
    void labelChanged(const QString& label);
    void effectsNamesChanged(const QStringList& names);
    void selectionIndexChanged(int index);
    void selectionPopoutVisibleChanged(bool visible);
    // Required by the property declarations; EmbeddedDJFxView creates its parameters once and does
    // not emit these four.
    void selectParameterChanged();
    void variantParameter1Changed();
    void variantParameter2Changed();
    void wetDryParameterChanged();
};

// The views can be replaced only from C++, as fx1 and fx2 have no WRITE function.
class EmbeddedDJFxViewControllerInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(EmbeddedDJFxViewInterface* fx1 READ fx1 NOTIFY fx1Changed)
    Q_PROPERTY(EmbeddedDJFxViewInterface* fx2 READ fx2 NOTIFY fx2Changed)
    Q_PROPERTY(bool hasFx READ hasFx WRITE setHasFx NOTIFY hasFxChanged)

public:
    using QObject::QObject;

    // Must be called repeatedly for the pop-out countdown to run out, as the views check their
    // clock only there.
    virtual void update() = 0;
    virtual EmbeddedDJFxViewInterface* fx1() const = 0;
    // EmbeddedDJFxViewController takes ownership here; null is accepted and leaves the place
    // empty.
    virtual void setFx1(EmbeddedDJFxViewInterface* view) = 0;
    virtual EmbeddedDJFxViewInterface* fx2() const = 0;
    virtual void setFx2(EmbeddedDJFxViewInterface* view) = 0;
    virtual bool hasFx() const = 0;
    virtual void setHasFx(bool hasFx) = 0;

signals:
    void fx1Changed();
    void fx2Changed();
    void hasFxChanged(bool hasFx);
};

// The embedded DJ effects and their global switch, kept in step with "/Engine/Mixer/DJFxEnabled".
class EmbeddedDJFxViewController : public EmbeddedDJFxViewControllerInterface
{
    Q_OBJECT

public:
    // Throws when "/Engine/Mixer/DJFxEnabled" is missing or not a two-state property.
    explicit EmbeddedDJFxViewController(StateMap* map, QObject* parent = nullptr);
    ~EmbeddedDJFxViewController() override;

    void update() override;
    EmbeddedDJFxViewInterface* fx1() const override { return m_fx1; }
    void setFx1(EmbeddedDJFxViewInterface* view) override;
    EmbeddedDJFxViewInterface* fx2() const override { return m_fx2; }
    void setFx2(EmbeddedDJFxViewInterface* view) override;
    bool hasFx() const override { return m_hasFx; }
    // Serves QML and the observer alike; an unchanged value neither emits nor writes.
    void setHasFx(bool hasFx) override;

private:
    // Owned, and may be null; update skips a missing view.
    EmbeddedDJFxViewInterface* m_fx1 = nullptr;
    EmbeddedDJFxViewInterface* m_fx2 = nullptr;
    // Starts false, so a mixer already switched on causes one hasFxChanged and one write of the
    // same value back.
    bool m_hasFx = false;
    // Made before the observer, whose first report may already use it through setHasFx.
    vey::refptr<TwoStateSetter> m_setter;
    vey::refptr<TwoStateObserver> m_observer;
};
