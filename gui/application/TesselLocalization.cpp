/*
 * Stores the user's language choice in the application settings: a change of the observed
 * selection is looked up by display name and saved as its code.
 */
#include "gui/application/TesselLocalization.h"

#include "translators/StringListTranslator.h"

#include <QSettings>

TesselLocalization::TesselLocalization(vey::INode* gui, const vey::refptr<StateMap>& stateMap)
    : StateNode(gui, "Localization", stateMap, AddToParent)
{
}

TesselLocalization::~TesselLocalization()
{
    if (m_selection)
        m_selection->removeObserver(this);
}

void TesselLocalization::setSelection(const vey::refptr<Property>& selection)
{
    // The old selection lets go of this node before it is replaced; an empty new selection simply
    // ends the observing.
    if (m_selection)
        m_selection->removeObserver(this);
    m_selection = selection;
    if (m_selection)
        m_selection->addObserver(this);
}

void TesselLocalization::stateChanged(Property* property)
{
    if (property != m_selection.get())
        return;
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_selection);
    if (!list)
        return;
    // A name without a code clears the choice rather than keeping a stale one.
    QSettings().setValue(QStringLiteral("Language"), m_languages.value(list->string()));
}
