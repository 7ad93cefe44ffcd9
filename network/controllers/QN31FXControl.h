#pragma once

#include "core/statetree/StateNode.h"

#include <QString>
#include <QStringList>

#include <vector>

// One of the two effect slots of an outboard mixer on a player without a mixer of its own
// ("/Client/Mixer/FXSlot<n>"): the chosen effect, its parameter and beat length, and the jogs
// that choose them, kept in step with a fixed table of the mixer's effects.
class QN31FXControl : public RefcountedStateNode
{
public:
    struct Effect
    {
        QString name;
        int number;
        QString parameter;
        QString twoStateParameter;
        QString defaultBeat;
        QStringList beats;
    };
    static const std::vector<Effect>& effects();

    // Slot 0 is "FXSlot1".
    QN31FXControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int slot);
    ~QN31FXControl() override;

    void stateChanged(Property* property) override;

private:
    void showEffect();

    vey::refptr<Property> m_effectList;
    vey::refptr<Property> m_effectJog;
    vey::refptr<Property> m_paramName;
    vey::refptr<Property> m_paramValue;
    vey::refptr<Property> m_paramJog;
    vey::refptr<Property> m_twoStateParamName;
    vey::refptr<Property> m_twoStateParam;
    vey::refptr<Property> m_reset;
    vey::refptr<Property> m_frequency;
    vey::refptr<Property> m_frequencyJog;
    vey::refptr<Property> m_enable;
    vey::refptr<Property> m_beatLength;
    vey::refptr<Property> m_wetDry;
    int m_currentEffect = 0;
    // The beat chosen last for Bit Crush, whose beats differ, and for all the other effects.
    int m_bitCrushBeatIndex = -1;
    int m_otherBeatIndex = -1;
};
