#include "dsp/units/voices/VoiceEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 100 ticks per second: a stage time of 0.5 (one second) lasts 100 ticks.
EnvelopeParams params(float sustain, float attackCurve = 0.5f, float hold = 0.0f)
{
    EnvelopeParams p;
    p.tickRate = 100.0f;
    p.setParameter(0, 0.0f); // init level
    p.setParameter(1, 0.5f); // attack time
    p.setParameter(2, 0.5f); // attack velocity: none
    p.setParameter(3, attackCurve);
    p.setParameter(4, 1.0f); // attack level
    p.setParameter(5, hold);
    p.setParameter(6, 0.5f);
    p.setParameter(8, 1.0f);
    p.setParameter(9, 0.5f); // decay time
    p.setParameter(10, 0.5f);
    p.setParameter(11, 0.5f);
    p.setParameter(12, sustain);
    p.setParameter(13, 0.5f);
    p.setParameter(14, 0.5f); // release time
    p.setParameter(15, 0.5f);
    p.setParameter(16, 0.5f);
    p.setParameter(20, 1.0f / 5.9f + 1e-4f); // linear velocity
    return p;
}

float run(SuperAnalogEnvelope& e, int ticks)
{
    float v = e.value();
    for (int i = 0; i < ticks; ++i)
        v = e.step();
    return v;
}

} // namespace

TEST(VoiceEnvelope, StagesWalkAttackDecayAndSustainOrOff)
{
    {
        SCOPED_TRACE("sustain 0: off after the decay, hold 0 skipped");
        const EnvelopeParams p = params(0.0f);
        SuperAnalogEnvelope e;
        EXPECT_FLOAT_EQ(e.trigger(p, 1.0f, 0.0f), 0.0f);
        EXPECT_NEAR(run(e, 50), 0.5f, 0.02f); // curve 0.5 is linear
        EXPECT_NEAR(run(e, 51), 1.0f, 0.02f);
        EXPECT_EQ(e.stage, EnvelopeParams::Decay);
        run(e, 102);
        EXPECT_TRUE(e.off());
        EXPECT_EQ(e.value(), 0.0f);
    }
    {
        SCOPED_TRACE("sustain 0.5 holds 0.25 until the note-off");
        const EnvelopeParams p = params(0.5f);
        SuperAnalogEnvelope e;
        e.trigger(p, 1.0f, 0.0f);
        EXPECT_NEAR(run(e, 300), 0.25f, 1e-4);
        EXPECT_EQ(e.stage, EnvelopeParams::Sustain);
        EXPECT_NEAR(run(e, 1000), 0.25f, 1e-4);
        e.enterStage(EnvelopeParams::Release);
        EXPECT_EQ(e.gate, 0.0f);
        EXPECT_NEAR(run(e, 50), 0.125f, 0.01f);
        run(e, 60);
        EXPECT_TRUE(e.off());
    }
    {
        SCOPED_TRACE("a hold stage keeps the attack level");
        const EnvelopeParams p = params(0.0f, 0.5f, 0.5f);
        SuperAnalogEnvelope e;
        e.trigger(p, 1.0f, 0.0f);
        run(e, 101);
        EXPECT_EQ(e.stage, EnvelopeParams::Hold);
        EXPECT_NEAR(run(e, 50), 1.0f, 1e-4);
    }
}

TEST(VoiceEnvelope, CurvesNoteOffInAttackAndVelocity)
{
    // Curves 0 and 1 bend the attack in opposite directions around the linear midpoint.
    float mid[3];
    const float curves[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const EnvelopeParams p = params(0.0f, curves[i]);
        SuperAnalogEnvelope e;
        e.trigger(p, 1.0f, 0.0f);
        mid[i] = run(e, 50);
    }
    EXPECT_NEAR(mid[1], 0.5f, 0.02f);
    EXPECT_TRUE((mid[0] - 0.5f) * (mid[2] - 0.5f) < 0.0f) << mid[0] << " " << mid[2];

    // A note-off in the attack releases from the value reached.
    const EnvelopeParams p = params(1.0f);
    SuperAnalogEnvelope e;
    e.trigger(p, 1.0f, 0.0f);
    const float reached = run(e, 30);
    e.enterStage(EnvelopeParams::Release);
    EXPECT_FLOAT_EQ(e.value(), reached);
    EXPECT_LT(e.step(), reached);

    // An attack shorter than a tick starts at its target.
    EnvelopeParams fast = params(1.0f);
    fast.setParameter(1, 0.0f);
    SuperAnalogEnvelope f;
    EXPECT_NEAR(f.trigger(fast, 1.0f, 0.0f), 1.0f, 1e-6);

    // dB velocity at full sensitivity: velocity 0 is 96 dB down.
    EnvelopeParams db = params(1.0f);
    db.setParameter(19, 1.0f);
    db.setParameter(20, 0.999f);
    SuperAnalogEnvelope d;
    d.trigger(db, 0.0f, 0.0f);
    EXPECT_NEAR(d.velocityGain, std::exp(-11.0524f), 1e-9);
    EXPECT_EQ(db.velocityCurve, EnvelopeParams::Decibel);
}

TEST(VoiceEnvelope, ParameterChangesReachTheRunningStageWithoutAJump)
{
    EnvelopeParams p = params(0.5f);
    SuperAnalogEnvelope e;
    e.trigger(p, 1.0f, 0.0f);
    const float quarter = run(e, 25);
    // Nothing changed: nothing moves.
    e.refresh();
    EXPECT_FLOAT_EQ(e.value(), quarter);
    EXPECT_NEAR(e.step(), quarter + 0.01f, 1e-5);

    // A shorter attack (0.25 s) ends the attack from where it stands, about 19 ticks on.
    p.setParameter(1, 0.25f);
    const float before = e.value();
    e.refresh();
    EXPECT_FLOAT_EQ(e.value(), before);
    run(e, 17);
    EXPECT_EQ(e.stage, EnvelopeParams::Attack);
    run(e, 3);
    EXPECT_EQ(e.stage, EnvelopeParams::Decay);

    // In sustain a new level sends the voice back into the decay towards it, smoothly.
    run(e, 200);
    ASSERT_EQ(e.stage, EnvelopeParams::Sustain);
    EXPECT_NEAR(e.value(), 0.25f, 1e-5);
    p.setParameter(12, 0.8f);
    e.refresh();
    EXPECT_EQ(e.stage, EnvelopeParams::Decay);
    EXPECT_NEAR(e.value(), 0.25f, 1e-5);
    EXPECT_NEAR(run(e, 101), 0.64f, 1e-3);
    EXPECT_EQ(e.stage, EnvelopeParams::Sustain);

    // A decay re-aimed half way keeps its value and ends at the new level.
    p.setParameter(12, 0.5f);
    e.refresh();
    run(e, 50);
    const float halfWay = e.value();
    p.setParameter(12, 0.0f);
    e.refresh();
    EXPECT_FLOAT_EQ(e.value(), halfWay);
    run(e, 200);
    EXPECT_TRUE(e.off());

    // A shorter release (0.25 s) goes off sooner.
    EnvelopeParams r = params(1.0f);
    SuperAnalogEnvelope g;
    g.trigger(r, 1.0f, 0.0f);
    run(g, 150);
    g.enterStage(EnvelopeParams::Release);
    run(g, 10);
    r.setParameter(14, 0.25f);
    g.refresh();
    run(g, 25);
    EXPECT_TRUE(g.off());
}

TEST(VoiceEnvelope, RefreshFollowsEditsWithoutAJump)
{
    EnvelopeParams p = params(1.0f);
    SuperAnalogEnvelope e;
    e.trigger(p, 1.0f, 0.0f);
    run(e, 400);
    ASSERT_EQ(e.stage, EnvelopeParams::Sustain);
    const float before = e.value();
    e.refresh();
    EXPECT_EQ(e.value(), before) << "nothing changed, nothing moves";

    // The sustain level drops: the envelope decays to it from where it stands.
    p.setParameter(12, 0.5f);
    e.refresh();
    EXPECT_EQ(e.stage, EnvelopeParams::Decay);
    EXPECT_FLOAT_EQ(e.value(), before);
    run(e, 400);
    EXPECT_NEAR(e.value(), 0.25f, 1e-3);

    // A longer release set while releasing slows the release that runs.
    e.enterStage(EnvelopeParams::Release);
    SuperAnalogEnvelope slow = e;
    run(e, 10);
    p.setParameter(14, 0.8f);
    slow.refresh();
    run(slow, 10);
    EXPECT_GT(slow.value(), e.value());
}
