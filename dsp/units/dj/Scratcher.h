#pragma once

#include <dsp/wzDSP.h>

#include <string>

// Five public parameters, the content chunk, and 128 scratch points of three text chunks each
// (position, fade and name) computed from three template rows. The computed rows are built
// once, shared by every scratcher and never changed, so a row pointer stays valid and no
// lookup changes what another one returned.
class Scratcher : public wzDSP
{
public:
    static constexpr int PublicCount = 5;
    static constexpr int ParameterCount = 390;
    static constexpr int FirstPointRow = 6;
    static constexpr int PointRows = ParameterCount - FirstPointRow;

    explicit Scratcher(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    // The point chunks (ids 6 to 389: 6 + 3 * pattern + part) keep the bytes they are given;
    // chunks are set off the audio thread.
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;

    static constexpr int chunkId(int pattern, int part) { return FirstPointRow + 3 * pattern + part; }
    // The three built-in patterns on notes 60, 62 and 64, as a new unit gets them.
    void loadDefaultPatterns();

private:
    std::string m_chunks[PointRows];
};
