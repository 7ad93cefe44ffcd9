#pragma once

#include "core/refcount/Refcounted.h"

#include <QMap>
#include <QObject>

class TwoStateTranslator;

// A button of the one-screen player's screen: a three-valued state the skin draws, and the
// press and hold calls the skin makes. The subclasses below forward them to engine properties.
class ButtonModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum State
    {
        Off = 0,
        On = 1,
        Disabled = 2,
    };
    Q_ENUM(State)

    explicit ButtonModel(QObject* parent = nullptr);

    State state() const { return m_state; }

signals:
    void stateChanged();

public slots:
    // The base flips the shown state (no property behind it); nothing while disabled.
    virtual void onToggled();
    virtual void onHoldStartedOrStopped(bool startOrStop, int modifier);

protected:
    void setState(State state);
    // Disabled without a usable first translator, else the second's state (the first's when
    // there is no second).
    void refreshFrom(const TwoStateTranslator* first, const TwoStateTranslator* second);

private:
    State m_state = Off;
};

// Toggles a command property and shows a display property ("Play" and "PlayState").
class TranslatorToggleButtonModel : public ButtonModel
{
public:
    TranslatorToggleButtonModel(const vey::refptr<TwoStateTranslator>& command,
                                const vey::refptr<TwoStateTranslator>& display, QObject* parent);
    ~TranslatorToggleButtonModel() override;

    void onToggled() override;

private:
    void refresh();

    vey::refptr<TwoStateTranslator> m_command;
    vey::refptr<TwoStateTranslator> m_display;
};

// Holds an action property while the skin holds the button; a held keyboard modifier picks
// another property (Shift with cue sets the cue point). The modifier must match as a whole.
class TranslatorHoldButtonModel : public ButtonModel
{
public:
    TranslatorHoldButtonModel(const QMap<int, vey::refptr<TwoStateTranslator>>& modifiers,
                              const vey::refptr<TwoStateTranslator>& defaultHold,
                              const vey::refptr<TwoStateTranslator>& state, QObject* parent);
    ~TranslatorHoldButtonModel() override;

    void onHoldStartedOrStopped(bool startOrStop, int modifier) override;

private:
    void refresh();

    QMap<int, vey::refptr<TwoStateTranslator>> m_modifiers;
    vey::refptr<TwoStateTranslator> m_defaultHold;
    vey::refptr<TwoStateTranslator> m_state;
};
