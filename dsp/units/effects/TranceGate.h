#pragma once

#include "units/UnitRow.h"
#include "units/X7Effect.h"

#include <atomic>

// The pattern row names the factory patterns when asked to, else numbers them.
class TranceGate : public X7Effect
{
public:
    explicit TranceGate(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;

    // Whether the pattern row names the factory patterns instead of numbering them.
    void setFactoryPatternNames(bool on) { m_factoryNames.store(on, std::memory_order_relaxed); }

private:
    UnitRow m_pattern;
    std::atomic<bool> m_factoryNames{false};
};
