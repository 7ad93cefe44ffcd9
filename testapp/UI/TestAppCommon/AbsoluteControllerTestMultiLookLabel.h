#pragma once

// The label of a control that reports an absolute position (fader, knob,
// pot, platter): the operator sweeps it from one end to the other in the
// direction the arrow shows, or turns a circular one a full circle forwards
// and then backwards.

#include "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"
#include "UI/TestAppCommon/MultiLookLabel.h"

#include <cstdint>
#include <vector>

namespace QF {

class LAbsoluteControllerTestMultiLookLabel : public LMidiCommunicatingTestModuleMultiLookLabel
{
public:
    using LMidiCommunicatingTestModuleMultiLookLabel::LMidiCommunicatingTestModuleMultiLookLabel;
    ~LAbsoluteControllerTestMultiLookLabel() override;

    QFRESULT Initialize() override;
    void OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value) override;

    bool IsCircular() const { return mIsCircular; }
    bool IsReversePolarity() const { return mIsReversePolarity; }
    void SetFullCircleTravel(int32_t travel) { mFullCircleTravel = travel; }

    struct TravelAnalysis
    {
        int32_t forwardWraps = 0, backwardWraps = 0, forwardSteps = 0, backwardSteps = 0;
        bool fullForwardCircle = false;
    };
    // Of 14-bit positions of a counter that wraps at 16384.
    static TravelAnalysis AnalyseTravel(const std::vector<uint16_t>& positions, int32_t fullCircleTravel);

protected:
    void EvaluateMidiMessage(const MidiMessage& message) override;
    virtual bool MatchesFirstStep(const MidiMessage& message) const;
    virtual QFRESULT HandleSingleValue(const MidiMessage& message);
    virtual QFRESULT HandleValuePair(const MidiMessage& message);
    // Not supported: 0x80000001.
    virtual QFRESULT HandleCircularSingleValue(const MidiMessage& message);
    virtual QFRESULT HandleCircularValuePair(const MidiMessage& message);
    virtual bool FindMessageStep(const MidiMessage& message, int32_t& step) const;

private:
    // False when the message is no part of the control's test (foreign, or
    // the test is not running after the start rule).
    bool StartOrReject(bool belongs, bool circular);
    void ShowArrow(bool visible, int32_t look);

    RCPtr<LMultiLookLabel> mArrow;
    std::vector<uint16_t> mRecordedValues;
    uint8_t mPairFirstValue = 0;
    bool mForwardCircleDone = false;
    Mutex mCircularMutex;
    bool mIsCircular = false;
    bool mIsReversePolarity = false;
    int32_t mFullCircleTravel = 3600;
};

} // namespace QF
