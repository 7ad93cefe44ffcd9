#pragma once

#include <cstdint>
#include <cstring>

// Field access to the engine's note event records as the instrument units read them: status,
// note and velocity bytes, then the transpose (int32 semitones), the fine tune (float
// semitones) and the velocity as a gain; kind 0x6n notes add four step values (pan, cutoff
// factor, decay factor, duration in beats, negative for none). Pitch bend (0x30) carries the
// bend in place of the transpose and the bend offset in place of the fine tune; per-note tuning
// (0x20) carries its change as a float in place of the transpose and two flag bytes (all
// voices, octave-wide) in place of the fine tune.
namespace NoteEvent {

constexpr int TransposeAt = 4, FineAt = 8, GainAt = 12, PanAt = 16, CutoffAt = 20, DecayAt = 24,
              DurationAt = 28, CutFlagAt = 32, Bytes = 36;

inline float floatAt(const uint8_t* e, int at)
{
    float v;
    std::memcpy(&v, e + at, 4);
    return v;
}
inline int32_t transpose(const uint8_t* e)
{
    int32_t v;
    std::memcpy(&v, e + TransposeAt, 4);
    return v;
}
inline float fineTune(const uint8_t* e)
{
    return floatAt(e, FineAt);
}
inline float gain(const uint8_t* e)
{
    return floatAt(e, GainAt);
}
inline bool cutFlag(const uint8_t* e)
{
    return e[CutFlagAt] != 0;
}

// A note record for tests and hosts: status, note, velocity, gain 1, steps neutral.
inline void make(uint8_t* e, uint8_t status, uint8_t note, uint8_t velocity)
{
    std::memset(e, 0, Bytes);
    e[0] = status;
    e[1] = note;
    e[2] = velocity;
    const float one = 1.0f, half = 0.5f, none = -1.0f;
    std::memcpy(e + GainAt, &one, 4);
    std::memcpy(e + PanAt, &half, 4);
    std::memcpy(e + CutoffAt, &one, 4);
    std::memcpy(e + DecayAt, &one, 4);
    std::memcpy(e + DurationAt, &none, 4);
}
inline void setFloat(uint8_t* e, int at, float v)
{
    std::memcpy(e + at, &v, 4);
}

} // namespace NoteEvent
