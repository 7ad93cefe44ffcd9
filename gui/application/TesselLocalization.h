#pragma once

#include "core/statetree/StateNode.h"

#include <QMap>
#include <QString>

// The node "/GUI/Localization": the user's language. A selection property made under it maps
// the chosen display name to its language code in the setting "Language", which the next
// start reads. The program ships no translations of its own, so the node starts empty.
class TesselLocalization : public StateNode
{
public:
    TesselLocalization(vey::INode* gui, const vey::refptr<StateMap>& stateMap);
    ~TesselLocalization() override;

    // Display name to language code.
    void setLanguages(const QMap<QString, QString>& languages) { m_languages = languages; }
    // Observes a language choice (a string list of display names).
    void setSelection(const vey::refptr<Property>& selection);

    void stateChanged(Property* property) override;

private:
    QMap<QString, QString> m_languages;
    vey::refptr<Property> m_selection;
};
