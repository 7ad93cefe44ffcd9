#pragma once

#include <dsp/framework/wzDSP.h>

#include <memory>
#include <string>

class SlicePlayer;
class Stretcher;
class X7ContentCache;
class X7RenderContext;
struct X7PatchVoices;

// The patch engine's audition unit: plays a sample file once so that the user hears it before
// using it, through an owned Stretcher for ordinary files and an owned SlicePlayer for REX
// files, optionally from the next bar of the transport and ducking what passes through it.
class Preview : public wzDSP
{
public:
    enum Param
    {
        Play,
        Pitch,
        Level,
        Sync,
        Duck,
        Out,
        Content,
        ParamCount
    };
    enum Chunk : uint32_t
    {
        LoadChunk = 6,
        DescriptionChunk = 8,
        PlayingChunk = 9,
        ClearLoaderFlagChunk = 10,
    };

    explicit Preview(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~Preview() override;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void tempoChanged(unsigned flags) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;
    void forwardToObserver() override;

    // Where the players find voices, files and the output buses (the patch's, when made in one).
    void attach(X7PatchVoices* voices, X7ContentCache* cache, X7RenderContext* context);

    Stretcher& stretcher() { return *m_stretcher; }
    SlicePlayer& slicePlayer() { return *m_slices; }
    bool rexMode() const { return m_rex; }
    bool playing() const { return m_applied; }
    float duckGain() const { return m_duckGain; }
    int outputBus() const { return m_bus; }
    // True for a path the slice player plays.
    static bool isRexPath(const std::string& path);

private:
    void sendNote(wzDSP& target, uint8_t status, uint8_t note, uint8_t velocity);

    bool m_request = false;
    bool m_applied = false;
    bool m_pendingStart = false;
    bool m_duck = false;
    bool m_sync = true;
    float m_duckGain = 1.0f;
    int m_bus = 0;
    int m_lastBar = 0;
    std::string m_path;
    X7RenderContext* m_context = nullptr;
    std::unique_ptr<Stretcher> m_stretcher;
    std::unique_ptr<SlicePlayer> m_slices;
    bool m_rex = false;
    uint8_t m_playingAnswer = 0;
};
