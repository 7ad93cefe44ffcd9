#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One effect type of the external FX unit's slots, as its slot control offers it: the name
// shown, the labels of its continuous and on/off parameters (empty when it has none) and the
// beat lengths the user steps through, with the one chosen when nothing was chosen before.
struct FxSlotTypeInfo
{
    QString name;
    int index; // the row's position
    QString parameterName;
    QString twoStateParameterName;
    QString defaultBeatLength;
    QStringList beatLengths;
};

// The fourteen effect types in the unit's order; read-only once built.
const std::vector<FxSlotTypeInfo>& fxSlotTypes();
