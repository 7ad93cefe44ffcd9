#pragma once

// Float channel buffers into a standard RIFF/WAVE file.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/Buffer.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <memory>

namespace QF {

class LWaveFileWriter : public virtual LRefCountedObject
{
public:
    static RCPtr<LWaveFileWriter> Create();
    ~LWaveFileWriter() override;
    LWaveFileWriter(const LWaveFileWriter&) = delete;
    LWaveFileWriter& operator=(const LWaveFileWriter&) = delete;

    // Replaces a file already at the path; 0 or QF_E_FAIL (nothing left open).
    QFRESULT Open(const String& path, uint32_t channels, int32_t bitsPerSample, double sampleRate);
    QFRESULT Write(const float* const* channels, int32_t channelCount, int32_t startSample, int32_t frames);
    QFRESULT WriteBuffers(const IArray<RCPtr<LIBuffer>>& buffers, int32_t startSample, int32_t frames);
    QFRESULT Close();
    bool IsOpen() const;

private:
    LWaveFileWriter();
    struct State;
    std::unique_ptr<State> mState;
};

} // namespace QF
