/*
 * Declares the concrete effect section that QML reads through its interfaces: the knob parameters,
 * the view for one channel and a variant for both. The accessors hand out state that the setters
 * keep, and the setters are fed by the observers in m_bindings. Subclasses change the result
 * through colorFor and confirmSelection; updateColor calls the first, update the second. The owner
 * must call update repeatedly, since nothing here runs a timer of its own.
 */
#pragma once

#include "gui/views/EmbeddedDJFxViewController.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <vector>

class StateMap;

// Keeps value and LED apart from isSet, so an effect without this parameter hides them without
// losing them.
class EmbeddedDJFxParameter : public EmbeddedDJFxParameterInterface
{
    Q_OBJECT

public:
    EmbeddedDJFxParameter(const QString& label, bool hasLed, QObject* parent = nullptr);

    QString label() const override { return m_label; }
    QVariant value() const override { return m_isSet ? m_value : QVariant(); }
    bool hasLed() const override { return m_hasLed; }
    bool ledOn() const override { return m_isSet && m_ledOn; }
    bool isSet() const override { return m_isSet; }

    void setLabel(const QString& label);
    void setValue(const QVariant& value);
    void setHasLed(bool hasLed);
    void setLedOn(bool ledOn);
    void setIsSet(bool isSet);

private:
    QString m_label;
    QVariant m_value;
    bool m_hasLed;
    bool m_ledOn = false;
    // The view never switches this for the select and wet/dry knobs, so starting true keeps their
    // values visible.
    bool m_isSet = true;
};

// One channel's DJ effect mirrored from "/Engine/Mixer/Channel<n>/DJFx/...", coloured like its
// deck; the effect list closes itself a second after the last turn of the select knob.
class EmbeddedDJFxView : public EmbeddedDJFxViewInterface
{
    Q_OBJECT

public:
    using Clock = std::function<std::int64_t()>;
    static constexpr double PopoutTimeoutMs = 1000.0;

    // Throws when one of the channel's engine properties is missing or of another kind.
    EmbeddedDJFxView(StateMap* map, int channel, Clock clock = Clock(), QObject* parent = nullptr);
    ~EmbeddedDJFxView() override;

    bool enabled() const override { return m_enabled; }
    bool assignedToChannel1() const override { return m_assigned1; }
    bool assignedToChannel2() const override { return m_assigned2; }
    QColor color() const override { return m_color; }
    QColor channel1Color() const override { return m_channel1Color; }
    QColor channel2Color() const override { return m_channel2Color; }
    QString label() const override { return m_label; }
    QStringList effectsNames() const override { return m_effectsNames; }
    int selectionIndex() const override { return m_selectionIndex; }
    bool selectionPopoutVisible() const override { return m_popoutVisible; }
    EmbeddedDJFxParameterInterface* selectParameter() const override { return m_select; }
    EmbeddedDJFxParameterInterface* variantParameter1() const override { return m_variant1; }
    EmbeddedDJFxParameterInterface* variantParameter2() const override { return m_variant2; }
    EmbeddedDJFxParameterInterface* wetDryParameter() const override { return m_wetDry; }
    void update() override;

    void setEnabled(bool enabled);
    void setAssignedToChannel1(bool assigned);
    void setAssignedToChannel2(bool assigned);
    void setChannel1Color(const QColor& color);
    void setChannel2Color(const QColor& color);
    void setEffectsNames(const QStringList& names);
    void setSelectionIndex(int index);
    void setSelectionPopoutVisible(bool visible);
    void setSelectTouched(bool touched);
    void setSelectPressed(bool pressed);
    void setVariantParameter1Label(const QString& label);
    void setVariantParameter2Label(const QString& label);

protected:
    // The base constructor can reach this through updateColor, when an override is not yet in
    // effect; a subclass has to call updateColor in its own constructor.
    virtual QColor colorFor() const;
    virtual void confirmSelection();
    void updateColor();

    int m_channel;
    // Owns the observers under their common base, since their translator types differ.
    std::vector<vey::refptr<vey::refcounted>> m_bindings;
    vey::refptr<TwoStateSetter> m_selectSetter;

private:
    void restartTimer();

    bool m_enabled = false;
    bool m_assigned1 = false;
    bool m_assigned2 = false;
    // Starts equal to both deck colours, so the first update emits only if the real colour
    // differs.
    QColor m_color = Qt::red;
    QColor m_channel1Color = Qt::red;
    QColor m_channel2Color = Qt::red;
    QString m_label;
    QStringList m_effectsNames;
    int m_selectionIndex = 0;
    bool m_popoutVisible = false;
    bool m_selectPressed = false;
    // Gate for the countdown: while true, index reports do not start it.
    bool m_selectTouched = false;
    bool m_timerRunning = false;
    // A reading of m_clock, meaningful only while m_timerRunning is true.
    std::int64_t m_timerStart = 0;
    Clock m_clock;
    // The four parameters are children of the view and are deleted by QObject.
    EmbeddedDJFxParameter* m_select;
    EmbeddedDJFxParameter* m_variant1;
    EmbeddedDJFxParameter* m_variant2;
    EmbeddedDJFxParameter* m_wetDry;
    // Lets the view ask for the list to close; the new state comes back through the observer of
    // the same property.
    vey::refptr<TwoStateSetter> m_selectingSetter;
};

// One effect section serving both channels: white unless assigned to exactly one of them.
class EmbeddedDJFxSingleView : public EmbeddedDJFxView
{
    Q_OBJECT

public:
    EmbeddedDJFxSingleView(StateMap* map, Clock clock = Clock(), QObject* parent = nullptr);

protected:
    QColor colorFor() const override;
    void confirmSelection() override;

private:
    // The base's m_selectSetter covers channel 1.
    vey::refptr<TwoStateSetter> m_channel2Select;
};
