#pragma once

#include "units/UnitRow.h"
#include "units/effects/VintageTremolo.h"
#include "units/voices/X7Voice.h"

#include <dsp/wzDSP.h>

#include <memory>

class ElectricPianoRandomizer;
class X7Patch;

// The electric piano; its tremolo is an embedded VintageTremolo with that unit's own table.
// The piano's tremolo rate row shows what the tremolo's own rate row shows.
class ElectricPianoModel : public wzDSP, public X7VoiceUser
{
public:
    static constexpr int TremoloRateRow = 30;
    static constexpr int ParameterCount = 33;
    static constexpr int Keys = 127;

    explicit ElectricPianoModel(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~ElectricPianoModel() override;

    const wzParameterDescription* parameterInfo(int index) override;
    const void* getChunk(uint32_t id, int& size) override;

    VintageTremolo& tremolo() { return m_tremolo; }
    ElectricPianoRandomizer& randomizer() { return *m_randomizer; }
    X7Patch* ownerPatch() const { return m_patch; }
    // Per-key tuning factors, drawn once per piano so that no two pianos beat alike.
    const float* detune() const { return m_detune; }

    // The value array as the randomizer snapshots it, and back without notifications.
    void copyValues(float* out) const;
    void loadValues(const float* in);

private:
    VintageTremolo m_tremolo;
    UnitRow m_tremoloRate;
    std::unique_ptr<ElectricPianoRandomizer> m_randomizer;
    X7Patch* m_patch = nullptr;
    float m_detune[Keys];
};
