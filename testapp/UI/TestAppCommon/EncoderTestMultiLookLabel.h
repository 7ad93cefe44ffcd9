#pragma once

// The label of a relative encoder: turned one way until the step count is
// reached, then the other way for as many steps.

#include "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"
#include "UI/TestAppCommon/MultiLookLabel.h"

#include <cstdint>

class LEncoderTestMultiLookLabel : public QF::LMidiCommunicatingTestModuleMultiLookLabel
{
public:
    using QF::LMidiCommunicatingTestModuleMultiLookLabel::LMidiCommunicatingTestModuleMultiLookLabel;
    ~LEncoderTestMultiLookLabel() override;

    QF::QFRESULT Initialize() override;
    void OnAttachedToRootWindow() override;
    void OnParamValueChanged(const QF::ParamDescriptor& descriptor, const QF::Variant& value) override;

    // 0 gives the default, 20.
    void SetStepCount(int32_t count) { mStepCount = count == 0 ? 20 : count; }
    int32_t GetStepCount() const { return mStepCount; }
    // 0: two's complement, 1: offset 64, 2: inverted two's complement.
    void SetEncoding(int32_t encoding) { mEncoding = encoding; }
    // False for anything but a control change of a known encoder.
    bool DecodeEncoderMessage(const QF::MidiMessage& message, int32_t& step) const;
    void ShowArrow(bool visible, int32_t look);

protected:
    void EvaluateMidiMessage(const QF::MidiMessage& message) override;

private:
    QF::RCPtr<QF::LMultiLookLabel> mArrow;
    std::atomic<int32_t> mStepCount{20};
    mutable QF::Mutex mEncoderMutex; // the list, read on the delivery thread
    QF::Array<QF::MidiMessage> mEncoderMessages;
    std::atomic<int32_t> mIncrementTotal{0};
    std::atomic<int32_t> mDecrementTotal{0};
    std::atomic<int32_t> mEncoding{0};
};
