#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class SimpleDrumSequencer;

// Called with 1 before and 0 after a bulk change of a model.
using PatternModelListener = void (*)(void* context, int begin);

// One cell of a pattern grid as an editor draws it.
struct PatternNote
{
    float start = 0.0f;  // beats
    float length = 0.0f; // beats
    int32_t on = 0;
    std::vector<float> values;
};

struct PatternLaneInfo
{
    float scale = 1.0f;
    float stepLength = 0.0f;
    int32_t reserved[3] = {};
    int32_t hasSteps = 0;
};

struct PatternRecord
{
    int32_t value = 0;
    std::vector<float> values;
};

// The grid of a sequencer's current pattern for an editor. Operations a model does not
// override answer constants.
class AbstractPatternDataModel
{
public:
    virtual ~AbstractPatternDataModel() = default;
    virtual void addListener(PatternModelListener callback, void* context);
    virtual void removeListener(PatternModelListener callback, void* context);
    virtual void markGridDirty() {}
    virtual void markPlayheadDirty() {}
    virtual int laneCount() { return 0; }
    virtual PatternLaneInfo laneInfo(int) { return {}; }
    virtual int numSteps() { return 0; }
    virtual int noteQuery() { return -1; }
    virtual PatternNote noteAt(int, int) { return {}; }
    virtual PatternNote playhead(int) { return {}; }
    virtual PatternRecord patternRecord() const { return {}; }
    virtual int currentPattern() const { return 0; }
    virtual int setLevel(int, int, int, float) { return 0; }
    virtual int setStep(int, int, int, int) { return 0; }

protected:
    void notifyListeners(int begin) const;
    struct Listener
    {
        PatternModelListener callback;
        void* context;
    };
    std::vector<Listener> m_listeners;
};

// The pattern bank of a sequencer for an editor: selection, load, store, clear, pad names.
class AbstractMultiPatternModel
{
public:
    virtual ~AbstractMultiPatternModel() = default;
    virtual void addListener(PatternModelListener callback, void* context);
    virtual void removeListener(PatternModelListener callback, void* context);
    virtual void notifyEnd();
    virtual void notifyBegin();
    virtual const int32_t* usedPatterns(int& count)
    {
        count = 0;
        return nullptr;
    }
    virtual int currentPattern() const { return 0; }
    virtual const char* padName(int) { return ""; }
    virtual int selectPad(int, int) { return 0; }
    virtual int padQuery() { return 0; }
    virtual void loadPattern(int) {}
    virtual void storePattern(int) {}
    virtual void clearPattern(int) {}

protected:
    struct Listener
    {
        PatternModelListener callback;
        void* context;
    };
    std::vector<Listener> m_listeners;
};

// The current pattern of the simple drum sequencer as a grid of 10 lanes by up to 16 steps.
// Control side only; caches refresh lazily once marked dirty.
class SimpleDrumSeqPatternModel : public AbstractPatternDataModel
{
public:
    static constexpr int Lanes = 10;
    static constexpr int Steps = 16;

    explicit SimpleDrumSeqPatternModel(SimpleDrumSequencer& sequencer);

    void markGridDirty() override { m_gridDirty.store(true); }
    void markPlayheadDirty() override { m_playheadDirty.store(true); }
    int laneCount() override;
    PatternLaneInfo laneInfo(int lane) override;
    int numSteps() override;
    PatternNote noteAt(int lane, int step) override;
    PatternNote playhead(int lane) override;
    PatternRecord patternRecord() const override { return m_record; }
    int currentPattern() const override;
    int setLevel(int lane, int step, int flag, float value) override;
    int setStep(int lane, int step, int mode, int on) override;

private:
    void refreshGrid();
    void refreshPlayhead();

    SimpleDrumSequencer& m_sequencer;
    std::atomic<bool> m_gridDirty{true};
    std::atomic<bool> m_playheadDirty{true};
    int m_steps = 16;
    int m_cachedPattern = -1;
    PatternNote m_grid[Lanes][Steps];
    PatternLaneInfo m_lanes[Lanes];
    PatternNote m_playheads[Lanes];
    PatternRecord m_record;
};

// The simple drum sequencer's pattern bank for an editor.
class SimpleDrumSeqMultiPatternModel : public AbstractMultiPatternModel
{
public:
    explicit SimpleDrumSeqMultiPatternModel(SimpleDrumSequencer& sequencer);

    const int32_t* usedPatterns(int& count) override;
    int currentPattern() const override;
    const char* padName(int index) override;
    int selectPad(int index, int flags) override;
    void loadPattern(int slot) override;
    void storePattern(int slot) override;
    void clearPattern(int slot) override;

private:
    SimpleDrumSequencer& m_sequencer;
    char m_name[16] = {};
    int32_t m_used[16] = {};
};
