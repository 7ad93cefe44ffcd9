#include "gui/models/ButtonModel.h"

#include "translators/TwoStateTranslator.h"

ButtonModel::ButtonModel(QObject* parent) : QObject(parent) {}

void ButtonModel::onToggled()
{
    if (m_state == Disabled)
        return;
    m_state = m_state == Off ? On : Off;
    emit stateChanged();
}

void ButtonModel::onHoldStartedOrStopped(bool, int) {}

void ButtonModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void ButtonModel::refreshFrom(const TwoStateTranslator* first, const TwoStateTranslator* second)
{
    if (!first || !first->editable()) {
        setState(Disabled);
        return;
    }
    const TwoStateTranslator* shown = second ? second : first;
    setState(shown->state() ? On : Off);
}

TranslatorToggleButtonModel::TranslatorToggleButtonModel(const vey::refptr<TwoStateTranslator>& command,
                                                         const vey::refptr<TwoStateTranslator>& display,
                                                         QObject* parent)
    : ButtonModel(parent), m_command(command), m_display(display)
{
    for (TwoStateTranslator* t : {m_command.get(), m_display.get()})
        if (t)
            connect(t, &Translator::stateChanged, this, &TranslatorToggleButtonModel::refresh);
}

TranslatorToggleButtonModel::~TranslatorToggleButtonModel() = default;

void TranslatorToggleButtonModel::onToggled()
{
    // The shown state follows the property's answer, not the press.
    if (m_command)
        m_command->toggle(!m_command->state());
}

void TranslatorToggleButtonModel::refresh()
{
    refreshFrom(m_command.get(), m_display.get());
}

TranslatorHoldButtonModel::TranslatorHoldButtonModel(
    const QMap<int, vey::refptr<TwoStateTranslator>>& modifiers,
    const vey::refptr<TwoStateTranslator>& defaultHold, const vey::refptr<TwoStateTranslator>& state,
    QObject* parent)
    : ButtonModel(parent), m_modifiers(modifiers), m_defaultHold(defaultHold), m_state(state)
{
    for (TwoStateTranslator* t : {m_defaultHold.get(), m_state.get()})
        if (t)
            connect(t, &Translator::stateChanged, this, &TranslatorHoldButtonModel::refresh);
}

TranslatorHoldButtonModel::~TranslatorHoldButtonModel() = default;

void TranslatorHoldButtonModel::onHoldStartedOrStopped(bool startOrStop, int modifier)
{
    TwoStateTranslator* target = modifier == 0 ? m_defaultHold.get() : m_modifiers.value(modifier).get();
    if (target)
        target->toggle(startOrStop);
}

void TranslatorHoldButtonModel::refresh()
{
    refreshFrom(m_defaultHold.get(), m_state.get());
}
