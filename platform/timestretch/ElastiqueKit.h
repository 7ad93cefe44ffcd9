#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// The time-stretch kit the deck's stretcher drives: a block of input is fed, its
// processing may be split into single steps spread over playback, and the output is
// collected separately. Frames are per channel; buffers are one float array per channel.
class ElastiqueKit
{
public:
    virtual ~ElastiqueKit();

    // The most input frames one feed may carry.
    virtual int framesPerBlock() const = 0;
    // Stretch > 1 makes the output longer than the input; pitch 1 keeps the key.
    virtual void setFactors(float stretch, float pitch) = 0;
    // Input frames the next block needs (at most framesPerBlock).
    virtual int inputFramesNeeded() = 0;
    // Frames to feed first after a reset (at most framesPerBlock).
    virtual int preFramesNeeded() = 0;
    // Feeds the first frames after a reset; output frame 0 lines up with input frame 0.
    // Returns the output frames written (at most outputCapacity).
    virtual int preProcess(const float* const* input, int frames, float* const* output,
                           int outputCapacity) = 0;
    // Feeds one block; 0 on success, else an error code.
    virtual int processData(const float* const* input, int frames) = 0;
    // Further single steps the fed block needs.
    virtual int processingSteps() = 0;
    // One single step; 0 on success.
    virtual int processStep() = 0;
    // Takes the output produced so far, at most outputCapacity frames.
    virtual int processedOutput(float* const* output, int outputCapacity) = 0;
    // Input frames whose output has been collected since the last reset, pre-process included.
    virtual int64_t consumedInput() const = 0;
    virtual void reset() = 0;
    // A reset for a voice that starts at a source frame, with the output frames a short fade
    // takes; kits that keep no notion of the source position just reset.
    virtual void restart(int /*fadeFrames*/, double /*startFrame*/) { reset(); }
    // Output frames after a reset during which the output does not yet stand for the input:
    // players cover them with a plain read of the source.
    virtual int latency() const { return 0; }
    // Input frames the kit has played through since the last reset (its position).
    virtual int64_t position() const { return consumedInput(); }
    // Whether the kit, as it runs, takes this pitch in the set-up that fits it without a click;
    // when it does not, the reader restarts it (a reset sets the kit up for the pitch it gets).
    virtual bool takesPitch(float /*pitch*/) const { return true; }
};

// The one stretch-kit layer of the player: the decks' key lock and the sampler pads both
// drive it, through this name or the older one.
using IStretchKit = ElastiqueKit;

// Creates a kit; returns 0 and sets kit on success, an error code otherwise.
using ElastiqueKitCreator = std::function<int(std::unique_ptr<ElastiqueKit>& kit, int channels,
                                              float sampleRate, int mode, float minimumCombinedFactor)>;
