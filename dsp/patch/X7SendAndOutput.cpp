/*
 * Settings arrive by code in set, which stores them and has updateGains derive target gains for
 * left, centre, right and four sends. process then adds the rendered channels into the aux buses
 * and one destination, moving the current gains towards those targets sample by sample. Current
 * gains carry over between blocks, so a changed setting is heard as a ramp unless snapToTargets
 * runs first.
 */
#include "dsp/patch/X7SendAndOutput.h"

#include "dsp/patch/X7StreamManager.h"

#include <algorithm>
#include <cmath>

void X7SendAndOutput::set(int code, float value)
{
    const bool on = value >= 0.5f;
    if (code == 0)
        level = value;
    else if (code == 1)
        pan = std::min(std::max(value, 0.0f), 1.0f);
    else if (code == 2)
        outputBus = static_cast<int>(value);
    else if (code >= 3 && code <= 14) {
        // Codes from 3 run in groups of three per send: code 10 gives (10 - 3) / 3 = 2 and
        // remainder 1, the pre switch of the third send.
        const int send = (code - 3) / 3;
        switch ((code - 3) % 3) {
        case 0:
            sendOn[send] = on;
            break;
        case 1:
            sendPre[send] = on;
            break;
        default:
            sendLevel[send] = value;
            break;
        }
    } else if (code == 15)
        sendsEnabled = on;
    else if (code == 16)
        outputsEnabled = on;
    else if (code == 17)
        gainA = value;
    else if (code == 18)
        gainB = value;
    // Only the targets change here; process moves the current gains.
    updateGains();
}

void X7SendAndOutput::updateGains()
{
    const float p = pan;
    // At pan 0.5, e is 0.2071 and both factors are 0.7071, which the later 1.4142137 brings to
    // unity. At pan 0 the left reaches 1.4142 and the right 0.
    const float e = 0.8284f * (p - p * p);
    const float leftFactor = 1.0f - p + e;
    const float rightFactor = p + e;
    const float v = level;
    float g;
    if (usedFlag || outputBus == 0)
        g = outputBus == 0 ? v : outputBus == 1 ? gainA * v : gainA * gainB * v;
    else
        g = outputBus == 1 && !directOutput ? v : gainA * gainB * v;
    if (!outputsEnabled)
        g = 0.0f;
    // The centre gain takes neither pan nor the 1.4142137 factor, so panning leaves C and LFE
    // alone.
    targetCentre = g;
    targetRight = rightFactor * g * 1.4142137f;
    targetLeft = leftFactor * g * 1.4142137f;
    for (int i = 0; i < 4; ++i) {
        // A held send keeps its previous target, whatever the switches and levels say.
        if (sendHeld[i])
            continue;
        // Post sends follow level, pre sends do not: with level 0.5 and send level 0.8 the target
        // is 0.4 post and 0.8 pre. Since v is used rather than g, switching the outputs off leaves
        // the sends sounding.
        float t = sendOn[i] && sendsEnabled ? (sendPre[i] ? sendLevel[i] : v * sendLevel[i]) : 0.0f;
        if (usedFlag)
            t *= gainA;
        targetSend[i] = t;
    }
}

void X7SendAndOutput::snapToTargets()
{
    currentLeft = targetLeft;
    currentCentre = targetCentre;
    currentRight = targetRight;
    for (int i = 0; i < 4; ++i)
        currentSend[i] = targetSend[i];
}

namespace {

// Adds gain × from into to, ramping from `current` to `target`; returns the gain reached.
float mix(float* to, const float* from, int frames, int offset, float current, float target, float step)
{
    if (!to || !from)
        return current;
    to += offset;
    from += offset;
    if (current == target) {
        for (int i = 0; i < frames; ++i)
            to[i] += from[i] * target;
        return target;
    }
    const float delta = (target - current) * step;
    // Never past the target, whatever the block length.
    const float low = std::min(current, target);
    const float high = std::max(current, target);
    float g = current;
    for (int i = 0; i < frames; ++i) {
        // Counting from i + 1 lets the last frame arrive: from 0 to 1 with step 0.25, four frames
        // get 0.25, 0.5, 0.75 and 1.
        g = std::min(std::max(current + delta * static_cast<float>(i + 1), low), high);
        to[i] += from[i] * g;
    }
    return g;
}

float settle(float reached, float target)
{
    // Rounding can leave a ramp just short of its target; snapping makes the exact comparisons in
    // mix and process succeed, which ends the ramp.
    return std::fabs(reached - target) <= 1e-4f ? target : reached;
}

} // namespace

void X7SendAndOutput::process(float** channels, int frames, int offset, int c)
{
    if (!streamManager || !channels || frames <= 0)
        return;
    c = std::min(std::max(c, 0), X7StreamManager::Channels);
    for (int s = 0; s < 4; ++s) {
        // Both gains must be zero, so a send that was switched off still fades out.
        if (targetSend[s] == 0.0f && currentSend[s] == 0.0f)
            continue;
        X7StreamManager::AuxBus& aux = streamManager->aux[s];
        aux.channelsUsed = std::max(aux.channelsUsed, c);
        float reached = currentSend[s];
        for (int j = 0; j < c; ++j)
            reached =
                mix(aux.channels[j], channels[j], frames, offset, currentSend[s], targetSend[s], rampStep);
        currentSend[s] = settle(reached, targetSend[s]);
    }
    float** destination = nullptr;
    if (outputBus > 0 || outputBus == -1) {
        destination = streamManager->outputBus(outputBus == -1 ? -1 : outputBus - 1, c);
    } else if (usedFlag) {
        destination = streamManager->work;
        *usedFlag = true;
    }
    if (!destination)
        return;
    static const int kGain[X7StreamManager::Channels] = {0, 2, 0, 2, 1, 1, 0, 2};
    const float current[3] = {currentLeft, currentCentre, currentRight};
    const float target[3] = {targetLeft, targetCentre, targetRight};
    const bool ramp = current[0] != target[0] || current[1] != target[1] || current[2] != target[2];
    // The left and right pan factors sum to at least 1, so a zero sum means g was 0 and the centre
    // is silent too.
    if (!ramp && target[0] + target[2] == 0.0f)
        return;
    float reached[3] = {current[0], current[1], current[2]};
    for (int j = 0; j < c; ++j) {
        const int k = kGain[j];
        // Channels sharing a gain each start from current[k], not from the value the previous one
        // reached, so they ramp in step.
        reached[k] = mix(destination[j], channels[j], frames, offset, current[k], target[k], rampStep);
    }
    if (ramp) {
        // Gains of channels the block did not carry still move on.
        for (int k = 0; k < 3; ++k) {
            // A stereo block never mixes slot C, so its gain advances here: from 0 to 1 with step
            // 0.01, 32 frames take it to 0.32.
            if (reached[k] == current[k] && current[k] != target[k]) {
                float g = current[k] + (target[k] - current[k]) * rampStep * static_cast<float>(frames);
                if ((target[k] > current[k] && g > target[k]) || (target[k] < current[k] && g < target[k]))
                    g = target[k];
                reached[k] = g;
            }
        }
        currentLeft = settle(reached[0], target[0]);
        currentCentre = settle(reached[1], target[1]);
        currentRight = settle(reached[2], target[2]);
    }
}
