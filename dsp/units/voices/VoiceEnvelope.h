#pragma once

#include <cstdint>

// One envelope's parameters as a unit's envelope parameters set them; generators remember
// the change count they started with so that running stages can follow edits.
class EnvelopeParams
{
public:
    enum Stage : int32_t
    {
        Attack = 0,
        Hold = 1,
        Decay = 2,
        Sustain = 3,
        Release = 4,
        FastRelease = 5,
        Off = 6
    };
    enum VelocityCurve : int32_t
    {
        Inverse = 0,
        Linear = 1,
        Normal = 2,
        Squared = 3,
        Cubed = 4,
        Decibel = 5
    };
    struct StageParams
    {
        float time = 0, timeVelocity = 0, curve = 0.5f, level = 0;
    };

    virtual ~EnvelopeParams() = default;

    // kind 0..24 in the order of a unit's envelope parameters; returns what was stored.
    float setParameter(int kind, float x);

    // Seconds of the envelope time curve (100 s at 1, 1 s at 0.5).
    static float timeCurve(float u);

    int32_t changeCount = 0;
    float tickRate = 44100.0f;
    bool synced = false;
    float syncFactor = 1.0f;
    StageParams stages[6];
    float initLevel = 0;
    float sustainLevel = 1.0f;
    float sustainVelocity = 0;
    float keyTrack = 0;
    float releaseKeyTrack = 0;
    float velocityRangeLog = -11.0524f * 0.25f;
    float velocityFloor = 0.06309588f;
    int32_t velocityCurve = Normal;
    float minStageTime = 0;
};

// A voice's envelope generator, stepped once per control tick by its owner.
struct SuperAnalogEnvelope
{
    float modulation[6] = {};
    float gate = 0;
    float position = 1;
    float multiplier = 1;
    float increment = 0;
    float target = 0;
    float range = 0;
    float velocityGain = 1;
    float keyFactor = 1;
    float velocityOffset = 0;
    float keyPosition = 0;
    bool oneShot = false;
    int32_t stage = EnvelopeParams::Off;
    const EnvelopeParams* params = nullptr;
    int32_t seenChange = 0;

    // velocity 0..1; keyPosition (note − 60)·ln2/12. Returns the first value.
    float trigger(const EnvelopeParams& p, float velocity, float keyPos);
    void enterStage(int32_t stage);
    // Called while the voice sounds: when the parameters changed since the generator last
    // looked, the running segment takes the new times, curves and levels without a jump.
    void refresh();
    // One control tick; the envelope's value after it.
    float step()
    {
        position = position * multiplier + increment;
        if (position < 0.0f)
            enterStage(stage + 1);
        return value();
    }
    float value() const { return target + range * position; }
    bool off() const { return stage >= EnvelopeParams::Off; }

private:
    float stageLength(int32_t s, bool withMinimum);
    // The decay's end level for this voice.
    float sustainTarget() const;
    // Aims the running segment at a new level from where it stands now.
    void reaim(float newTarget);
    // Length (at least one tick) and shape of the running segment from stage s's settings.
    void reshape(int32_t s);
    void shape(float curve, float length);
    void goOff();
};
