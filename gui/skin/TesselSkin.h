#pragma once

#include "core/statetree/StateNode.h"

#include <QDir>
#include <QObject>
#include <QString>

class TesselScheme;

// The node "/GUI/Skin": which skin folder the window loads, the built-in skins offered to QML
// as "Select" (the choice is remembered in the setting "Skin") and the colour schemes of the
// skin in use ("Scheme"). A new choice reloads the schemes and announces `skinChanged`, on
// which the window reloads its QML.
class TesselSkin : public QObject, public StateNode
{
    Q_OBJECT

public:
    TesselSkin(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~TesselSkin() override;

    // The folder of the skin to load (a null path when no skin can be found).
    QDir skinDirectory() const;
    const QString& skinName() const { return m_skinName; }
    TesselScheme* scheme() const { return m_scheme.get(); }

    void stateChanged(Property* property) override;

signals:
    void skinChanged();

private:
    void onSelect();

    vey::refptr<TesselScheme> m_scheme;
    QString m_skinName;
    vey::refptr<Property> m_select;
};
