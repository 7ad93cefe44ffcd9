#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

#include <types/UnitParameterTypes.h>

// The delay and the five tap delays show seconds or, while synced, sixteenths; a tap's scale
// is the current master delay. Each instance sets its own time types.
class MultiTapSurround : public X7Effect
{
public:
    static constexpr int Taps = 5;

    explicit MultiTapSurround(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

private:
    wzParameterTypeDelay m_delayType{0.0f, 4.0f};
    wzParameterTypeDelay m_tapTypes[Taps] = {
        {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}, {0.0f, 4.0f}};
    // Both forms of each row carry the unit's own type.
    UnitRow m_delay{UnitTables::MultiTapSurround, 1, &m_delayType};
    UnitRow m_taps[Taps] = {{UnitTables::MultiTapSurround, 10, &m_tapTypes[0]},
                            {UnitTables::MultiTapSurround, 15, &m_tapTypes[1]},
                            {UnitTables::MultiTapSurround, 20, &m_tapTypes[2]},
                            {UnitTables::MultiTapSurround, 25, &m_tapTypes[3]},
                            {UnitTables::MultiTapSurround, 30, &m_tapTypes[4]}};
};
