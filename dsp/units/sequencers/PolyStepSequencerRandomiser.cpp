// The step sequencer's randomiser: new rhythms drawn from the features of the pattern's
// lanes, a groove picked per lane, and the lanes' levels kept.

#include "dsp/units/sequencers/PolyStepSequencer.h"

#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/PolyStepSequencerDetail.h"

#include <dsp/framework/wzParameterType.h>

#include <algorithm>

// Starts from the stored base pattern, optionally rebuilds the rhythm, varies the chosen step
// values, then restores lane levels and unselected steps. The order matters: values are varied on
// the hits that the new rhythm left.
void PolyStepSequencer::randomise()
{
    PolyPattern& p = m_patterns[m_editPattern];
    // The first press after the flag is cleared stores the base and restarts the randomiser's own
    // history with it; later presses only append their results.
    if (!m_randomSnapshotTaken) {
        m_randomHistory->reset();
        m_randomHistory->pushStep(&p);
        m_randomBase = p;
        m_randomSnapshotTaken = true;
    }
    newUndoStep();
    beginUndoStep(m_editPattern);
    // Every press varies the same starting pattern.
    p = m_randomBase;
    // reorderRhythm edits the same pattern p refers to, so it must run after the base is copied
    // in, or its result would be overwritten.
    if (getParameterValue(73) > 0.5f)
        reorderRhythm();
    const float depth = getParameterValue(72);
    const bool on[6] = {getParameterValue(74) > 0.5f, getParameterValue(75) > 0.5f,
                        getParameterValue(76) > 0.5f, getParameterValue(77) > 0.5f,
                        getParameterValue(78) > 0.5f, getParameterValue(79) > 0.5f};
    // Moves u by a share of the room left on the side drawn, so values near a limit are not piled
    // up against it. With u = 0.8 and depth 0.5, a draw of 0.5 gives 0.85 and a draw of -0.5 gives
    // 0.6.
    auto vary = [depth](float u) {
        const float r = x7RandomBipolar();
        const float x = r >= 0.0f ? u + r * depth * (1.0f - u) : u + u * r * depth;
        return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    };
    for (auto& lane : p.lanes) {
        if (!lane.active)
            continue;
        for (auto& s : lane.steps) {
            if (!(s.flags & 1))
                continue;
            if (on[0])
                s.velocity = clampInt(static_cast<int>(vary(s.velocity / 127.0f) * 127.0f), 1, 127);
            // Timing runs around zero, so it is moved into the 0 to 1 range that vary works in and
            // back again; pitch and pan, which span -1 to 1, are halved as well.
            if (on[1])
                s.timing = vary(s.timing + 0.5f) - 0.5f;
            if (on[2])
                s.pitch = vary((s.pitch + 1.0f) * 0.5f) * 2.0f - 1.0f;
            if (on[3])
                s.filter = vary(s.filter);
            if (on[4])
                s.decay = vary(s.decay);
            if (on[5])
                s.pan = vary((s.pan + 1.0f) * 0.5f) * 2.0f - 1.0f;
        }
    }
    // Levels are matched before the unselected steps are put back, so those steps return exactly
    // as they were in the base and are not scaled.
    keepLaneLevels(p, m_randomBase);
    // With a selection only the selected steps change.
    if (m_rectCount > 0)
        for (int l = 0; l < NumLanes; ++l)
            for (int k = 0; k < NumSteps; ++k)
                if (!stepSelected(l, k))
                    p.lanes[l].steps[k] = m_randomBase.lanes[l].steps[k];
    updateSimplifyThresholds(p);
    pushUndoStep(m_editPattern);
    m_randomHistory->pushStep(&p);
    restartIfPlaying();
}

int PolyStepSequencer::hitsInLoop(const PolyLane& lane)
{
    int n = 0;
    // Both ends are clamped, so a loop reaching outside the array is cut to it, and an empty or
    // reversed loop counts 0.
    for (int k = clampInt(lane.loopStart, 0, NumSteps); k < clampInt(lane.loopEnd, 0, NumSteps); ++k)
        n += lane.steps[k].flags & 1;
    return n;
}

void PolyStepSequencer::laneFeatures(const PolyLane& lane, float* out)
{
    // Density of hits, metric weight of their places, and how loud the hits on and off the
    // beat are.
    const int start = clampInt(lane.loopStart, 0, NumSteps), end = clampInt(lane.loopEnd, 0, NumSteps);
    // Any step length other than 0.125 is taken as the triplet grid with six steps to the beat.
    const int perBeat = lane.stepLength == 0.125f ? 8 : 6;
    int hits = 0;
    double weight = 0.0, on = 0.0, off = 0.0;
    int onCount = 0, offCount = 0;
    for (int k = start; k < end; ++k) {
        const PolyStep& s = lane.steps[k];
        if (!(s.flags & 1))
            continue;
        ++hits;
        const int b = k % perBeat;
        // The beat weighs 1, its middle 0.5 and other places 0.25. On the straight grid, hits on
        // steps 0, 4 and 8 average (1 + 0.5 + 1) / 3 = 0.83.
        const double w = b == 0 ? 1.0 : (perBeat % 2 == 0 && b == perBeat / 2) ? 0.5 : 0.25;
        weight += w;
        if (b == 0) {
            on += s.velocity / 127.0;
            ++onCount;
        } else {
            off += s.velocity / 127.0;
            ++offCount;
        }
    }
    // An empty loop counts as one step, so the density becomes 0 and not a division by zero.
    const int steps = end > start ? end - start : 1;
    out[0] = static_cast<float>(hits) / steps;
    out[1] = hits ? static_cast<float>(weight / hits) : 0.0f;
    out[2] = onCount ? static_cast<float>(on / onCount) : 0.0f;
    out[3] = offCount ? static_cast<float>(off / offCount) : 0.0f;
}

float PolyStepSequencer::gaussianRandom(float scale)
{
    return x7GaussianRandom(scale);
}

// Ranks the groove lanes of the matching grid by squared distance to the four features, then draws
// a rank near the top. A larger spread reaches lanes that resemble the source less.
void PolyStepSequencer::pickGrooveLane(PolyLane& out, const float* f, bool triplet, float spread) const
{
    int order[GrooveLanes];
    float distance[GrooveLanes];
    // The tables hold the straight lanes first and the triplet lanes after them, at the same
    // offsets in features and lanes.
    const int base = triplet ? GrooveLanes : 0;
    for (int i = 0; i < GrooveLanes; ++i) {
        order[i] = i;
        distance[i] = 0.0f;
        for (int j = 0; j < 4; ++j) {
            const float d = m_grooveFeatures[base + i][j] - f[j];
            distance[i] += d * d;
        }
    }
    std::stable_sort(order, order + GrooveLanes, [&](int a, int b) { return distance[a] < distance[b]; });
    // Negative draws are clamped to rank 0, so the closest lane comes up more often than its share
    // of the curve.
    const int k = clampInt(static_cast<int>(spread * GrooveLanes * gaussianRandom(0.3f)), 0, GrooveLanes - 1);
    out = m_grooveLanes[base + order[k]];
}

// Each active lane with hits is mixed with groove lanes chosen by its own features, then scaled
// back to its earlier mean velocity. Loop and grid stay, so the groove steps can be taken over
// index by index.
void PolyStepSequencer::reorderRhythm()
{
    PolyPattern& p = m_patterns[m_editPattern];
    const float D = getParameterValue(72) > 0.5f ? 0.6f : 0.03f;
    const bool levels = getParameterValue(74) > 0.5f;
    // D takes one of two values. At 0.6 the spreads are 0.64, 0.76 and 0.68 and Q is 0.52; at 0.03
    // Q is 0.121, so the mixes can stay much closer to the lane.
    const float a1 = 0.1f + 0.9f * D, a2 = 0.4f + 0.6f * D, a3 = 0.2f + 0.8f * D, Q = 0.1f + 0.7f * D;
    auto uniform = [] { return x7RandomUnit(); };
    auto mix = [&](PolyLane& w, const PolyLane& src, float x, int start, int end) {
        for (int k = start; k < end; ++k) {
            PolyStep& t = w.steps[k];
            const PolyStep& s = src.steps[k];
            const bool wOn = t.flags & 1, sOn = s.flags & 1;
            // With levels on, velocities are blended and a missing hit counts as 0: a hit of 100
            // against an empty step at x = 0.6 becomes 40. With levels off, the lane's own hits
            // keep their velocity and the source only fills empty steps.
            const float v = levels ? (1.0f - x) * (wOn ? t.velocity : 0) + x * (sOn ? s.velocity : 0)
                                   : static_cast<float>(wOn   ? t.velocity
                                                        : sOn ? s.velocity
                                                              : 0);
            if (v > 1.0f) {
                t.flags = wOn ? t.flags : 1;
                t.velocity = static_cast<int32_t>(v);
            } else {
                t.flags = 0;
                t.velocity = 100;
            }
        }
    };
    for (auto& lane : p.lanes) {
        const int start = clampInt(lane.loopStart, 0, NumSteps), end = clampInt(lane.loopEnd, 0, NumSteps);
        if (!lane.active || start >= end)
            continue;
        int n = 0;
        double sum = 0.0;
        for (int k = start; k < end; ++k)
            if (lane.steps[k].flags & 1) {
                ++n;
                sum += lane.steps[k].velocity;
            }
        if (n == 0)
            continue;
        const double M = sum / n;
        // A lane that began with a single hit may end empty; the others are retried until two hits
        // remain or the attempts run out. Each retry goes on from the last result, not from the
        // original lane.
        const int m = n == 1 ? 0 : 2;
        const bool triplet = lane.stepLength != 0.125f;
        // Bounded: a lane that can never keep m hits keeps the last attempt.
        for (int attempt = 0; attempt < 32; ++attempt) {
            for (int k = start; k < end; ++k) {
                PolyStep& s = lane.steps[k];
                if (!(s.flags & 1))
                    s.flags = 0;
                else if (s.flags & 2)
                    s.flags = uniform() > 0.5f ? 3 : 1;
                else if (s.flags & 4)
                    s.flags = uniform() > 0.5f ? 5 : 1;
                else
                    s.flags = 1;
            }
            float f[4];
            laneFeatures(lane, f);
            PolyLane A, B, C;
            pickGrooveLane(A, f, triplet, a1);
            pickGrooveLane(B, f, triplet, a2);
            pickGrooveLane(C, f, triplet, a3);
            PolyLane W1 = lane;
            // The share of the groove lies between Q and 1: with Q = 0.52 and a draw of 0.5 it is
            // 0.76.
            mix(W1, A, Q + (1.0f - Q) * uniform(), start, end);
            if (levels) {
                PolyLane W2 = lane;
                mix(W2, B, Q + (1.0f - Q) * uniform(), start, end);
                const float u = uniform();
                // Sets how fast a level fades with distance, from the number of hits: 8 hits give
                // 24 / 6 = 4, and 32 or more give 1. It never falls below 1, as it is a divisor
                // below.
                int b = 32 - hitsInLoop(W2);
                b = b <= 0 ? 1 : b > 6 ? b / 6 : b;
                for (int k = start; k < end; ++k) {
                    PolyStep& s = W1.steps[k];
                    if (!(s.flags & 1))
                        continue;
                    int y = 0;
                    // Looks outwards for the nearest hit of W2, the later step first at equal
                    // distance. With b = 4, a hit 5 steps away counts half, since 5 / 4 + 1 = 2 in
                    // whole numbers.
                    for (int d = 0; d < NumSteps; ++d) {
                        if (k + d < NumSteps && (W2.steps[k + d].flags & 1)) {
                            y = W2.steps[k + d].velocity / (d / b + 1);
                            break;
                        }
                        if (k - d >= 0 && (W2.steps[k - d].flags & 1)) {
                            y = W2.steps[k - d].velocity / (d / b + 1);
                            break;
                        }
                    }
                    const float v = (1.0f - u) * s.velocity + u * y;
                    if (v > 1.0f) {
                        s.velocity = static_cast<int32_t>(v);
                    } else {
                        s.flags = 0;
                        s.velocity = 100;
                    }
                }
            }
            mix(W1, C, Q + (1.0f - Q) * uniform(), start, end);
            W1.loopStart = lane.loopStart;
            W1.loopEnd = lane.loopEnd;
            lane = W1;
            if (hitsInLoop(lane) >= m)
                break;
        }
        // The lane's loudness as before.
        int hits = 0;
        double now = 0.0;
        for (int k = start; k < end; ++k)
            if (lane.steps[k].flags & 1) {
                ++hits;
                now += lane.steps[k].velocity;
            }
        const double N = hits ? now / hits : 100.0;
        // With a mean of 90 before and 60 now, a velocity of 50 becomes 75. The means come from
        // the loop, but the factor goes to every hit of the lane.
        for (auto& s : lane.steps)
            if (s.flags & 1)
                s.velocity = clampInt(static_cast<int>(s.velocity * M / N), 1, 127);
    }
}

// ---- randomiser levels ----

void PolyStepSequencer::keepLaneLevels(PolyPattern& p, const PolyPattern& base) const
{
    // Gives the mean velocity of the hits in the range and their number through hits. Without hits
    // it returns 100, so callers need the count to tell that case apart.
    auto meanOver = [](const PolyLane& lane, int from, int to, int& hits) {
        long sum = 0;
        hits = 0;
        for (int k = from; k < to; ++k)
            if (lane.steps[k].flags & 1) {
                sum += lane.steps[k].velocity;
                ++hits;
            }
        return hits > 0 ? double(sum) / hits : 100.0;
    };
    for (int l = 0; l < NumLanes; ++l) {
        PolyLane& lane = p.lanes[l];
        const int from = clampInt(lane.loopStart, 0, NumSteps), to = clampInt(lane.loopEnd, 0, NumSteps);
        int hits = 0;
        const double mean = meanOver(lane, from, to, hits);
        if (!lane.active || hits == 0)
            continue;
        // The lane's own base first, then any other base lane with the same hits.
        for (int i = 0; i < NumLanes; ++i) {
            // For lane 2 the order of o is 2, 0, 1, 3 and onwards, so no base lane is tried twice.
            const int o = i == 0 ? l : (i <= l ? i - 1 : i);
            const PolyLane& other = base.lanes[o];
            bool same = true;
            // Only the hit bit inside this lane's loop is compared; other flags and steps outside
            // may differ. If no base lane matches, the varied velocities stay as they are.
            for (int k = from; k < to && same; ++k)
                same = ((lane.steps[k].flags ^ other.steps[k].flags) & 1) == 0;
            if (!same)
                continue;
            int otherHits = 0;
            const double ratio = meanOver(other, from, to, otherHits) / mean;
            for (auto& st : lane.steps)
                if (st.flags & 1)
                    st.velocity = clampInt(static_cast<int>(st.velocity * ratio), 1, 127);
            break;
        }
    }
}
