#pragma once

class X7StreamManager;

// The gain router of a patch or filter group: mixes the rendered channels into up to four aux
// sends and one output bus, with level, an equal-power pan law and click-free linear ramps.
class X7SendAndOutput
{
public:
    virtual ~X7SendAndOutput() = default;

    // Setting codes: 0 level, 1 pan, 2 output bus (list index), 3/4/5 send 1 on/pre/level,
    // 6..14 sends 2 to 4 the same way, 15 part sends, 16 outputs on, 17 gain A, 18 gain B.
    void set(int code, float value);
    void updateGains();
    // Mixes c channels of `channels` (from `offset`) into the sends and the output bus.
    void process(float** channels, int frames, int offset, int c);
    // Current gains take their targets at once (no ramp after a format change).
    void snapToTargets();

    X7StreamManager* streamManager = nullptr;
    bool* usedFlag = nullptr;
    bool sendsEnabled = true;
    bool outputsEnabled = true;
    bool directOutput = false;
    bool sendOn[4] = {};
    bool sendPre[4] = {};
    bool sendHeld[4] = {};
    float sendLevel[4] = {};
    // 0 none (or the work channels with a used flag), 1 the main bus, k + 1 output bus k,
    // -1 the main bus bypassing the pre-master bus.
    int outputBus = 0;
    float level = 1.0f;
    float pan = 0.5f;
    float gainA = 1.0f;
    float gainB = 1.0f;
    float rampStep = 1.0f;
    float targetLeft = 0.0f, targetCentre = 0.0f, targetRight = 0.0f;
    float targetSend[4] = {};
    float currentLeft = 0.0f, currentCentre = 0.0f, currentRight = 0.0f;
    float currentSend[4] = {};
};
