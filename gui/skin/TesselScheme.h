#pragma once

#include "core/statetree/StateNode.h"

#include <QString>
#include <QStringList>

// The node "Scheme" under the skin node: lists the colour schemes of the current skin
// ("<skin folder>/Schemes/<name>.scheme"), loads the selected one into "/Scheme/..." and
// creates, duplicates, saves over and deletes scheme files when its properties are written.
// "Default" is never overwritten or deleted; a missing scheme file loads ":/Default.scheme".
class TesselScheme : public RefcountedStateNode
{
public:
    static constexpr const char* DefaultName = "Default";
    static constexpr const char* BuiltInDefault = ":/Default.scheme";

    TesselScheme(vey::INode* skinNode, const QString& skinFolder, const vey::refptr<StateMap>& stateMap);
    ~TesselScheme() override;

    // Scans the skin's schemes again; a non-empty folder first replaces the skin folder.
    void loadSchemes(const QString& folder);

    const QString& skinFolder() const { return m_skinFolder; }
    const QStringList& schemeNames() const { return m_names; }
    // Whether a name may become a scheme file in the skin's folder: no path separators,
    // not empty, not "." or "..".
    static bool isSafeSchemeName(const QString& name);

    void stateChanged(Property* property) override;

private:
    QString selectedName() const;
    QString schemeFilePath(const QString& name) const;
    void onSelect();
    void onSave();
    void onNew();
    void onDuplicate();
    void onDelete();
    void onApplyChange();
    void setActionsEditable(bool editable);
    // The selected scheme when the trigger was pressed while editable and it is not "Default";
    // empty otherwise. The trigger is set back.
    QString triggeredSchemeName(const vey::refptr<Property>& trigger);
    // Writes the subtree "/Scheme/" to a file (the keys of the last loaded scheme).
    void saveScheme(const QString& fileName);

    QString m_skinFolder;
    QStringList m_names;
    vey::refptr<Property> m_colorList;
    vey::refptr<Property> m_select;
    vey::refptr<Property> m_save;
    vey::refptr<Property> m_new;
    vey::refptr<Property> m_duplicate;
    vey::refptr<Property> m_delete;
    vey::refptr<Property> m_applyChange;
};
