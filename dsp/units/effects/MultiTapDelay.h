#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

#include <types/UnitParameterTypes.h>

// The delay and the five tap delays show seconds or, while synced, sixteenths; a tap's scale
// is the current master delay. Each instance sets its own time types.
class MultiTapDelay : public X7Effect
{
public:
    static constexpr int Taps = 5;

    explicit MultiTapDelay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    wzParameterTypeDelay m_delayType{0.0f, 4.0f};
    wzParameterTypeDelay m_tapTypes[Taps] = {
        {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}};
    // Both forms of each row carry the unit's own type.
    UnitRow m_delay{UnitTables::MultiTapDelay, 1, &m_delayType};
    UnitRow m_taps[Taps] = {{UnitTables::MultiTapDelay, 9, &m_tapTypes[0]},
                            {UnitTables::MultiTapDelay, 13, &m_tapTypes[1]},
                            {UnitTables::MultiTapDelay, 17, &m_tapTypes[2]},
                            {UnitTables::MultiTapDelay, 21, &m_tapTypes[3]},
                            {UnitTables::MultiTapDelay, 25, &m_tapTypes[4]}};
};
