#pragma once

#include <atomic>

#include <dsp/framework/wzDSP.h>

// Second base of every effect; surround-aware effects are reached through it.
class X7Surround
{
public:
    virtual ~X7Surround() = default;
};

// The common base of the patch engine's effect units: the stream constants every unit derives
// from its stream description, and the tail countdown by which a patch skips units whose input
// has been silent longer than they ring. Its constructor runs before the unit installs its
// table; the base's own stream set-up runs there, never a unit override.
class X7Effect : public wzDSP, public X7Surround
{
public:
    // What the first step of a unit's process decided.
    enum class Tail
    {
        Run,  // sound in or still ringing: render the block, output-silent cleared
        Skip, // silent long enough and nothing moving: return without touching the buffers
        Ramp, // silent, but a value is still moving: render so that the ramp ends
    };

    static constexpr float TailSeconds = 0.2f;
    // Channel-layout bits of the block flags: the surround pair, the centre.
    static constexpr int SurroundPairLayout = 1 << 20;
    static constexpr int CentreLayout = 1 << 21;

    X7Effect(vey::INode* parent, wzStreamInfo* streamInfo);

    // A null description only stops the tail (countdown 0) and keeps everything else.
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;

    float sampleRate() const { return m_sampleRate; }
    float inverseSampleRate() const { return m_inverseRate; }
    // Per-block fraction by which a smoothed value approaches its target: 32 / rate, so that
    // the time constant is about 1/32 s whatever the block size, but at most one block.
    float smoothingStep() const { return m_smoothingStep; }
    int tailLength() const { return m_tailLength; }
    int tailCountdown() const { return m_tailCountdown; }

protected:
    // The silence step every unit's process starts with. moving: a smoothed value or a
    // switch has not reached its end yet.
    Tail beginTail(int frames, int* flags, bool moving);
    void reloadTail() { m_tailCountdown = m_tailLength; }
    void stopTail() { m_tailCountdown = 0; }
    // For units that ring longer than the base's 200 ms; the next stream set-up restores it.
    void setTailLength(int frames) { m_tailLength = frames > 0 ? frames : 0; }

    // Control side: a stored parameter asks for its derived values anew. The audio side
    // re-derives them at its next block start, so no block reads half of a new set.
    void noteParameterChange() { m_parameterChanges.fetch_add(1, std::memory_order_release); }
    // Audio side, at the block start: true once for each batch of changes since the last.
    bool takeParameterChanges()
    {
        const unsigned changes = m_parameterChanges.load(std::memory_order_acquire);
        if (changes == m_parameterChangesTaken)
            return false;
        m_parameterChangesTaken = changes;
        return true;
    }
    // Every change so far counts as taken: a stream set-up has derived everything anew.
    void markParameterChangesTaken()
    {
        m_parameterChangesTaken = m_parameterChanges.load(std::memory_order_acquire);
    }
    bool parameterChangesPending() const
    {
        return m_parameterChanges.load(std::memory_order_acquire) != m_parameterChangesTaken;
    }
    // Control side: the view reads a row again whose text follows another row (a rate shown in
    // beats once the sync is on).
    void showRow(int row)
    {
        if (wzObserver* o = observer())
            o->notify(this, 2, row, value(row), 0, 0);
    }

private:
    std::atomic<unsigned> m_parameterChanges{0};
    unsigned m_parameterChangesTaken = 0;
    float m_sampleRate = 44100.0f;
    float m_inverseRate = 1.0f / 44100.0f;
    float m_smoothingStep = 32.0f / 44100.0f;
    int m_tailLength = 8820;
    int m_tailCountdown = 0;
};
