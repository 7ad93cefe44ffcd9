/*
 * Judges a MIDI control by the values it sends while it is moved through its range.
 * EvaluateMidiMessage picks a handler by the number of expected messages per value and by whether
 * the control is circular. The handlers let StartOrReject start the test or refuse the message,
 * then collect values in mRecordedValues until the movement can be judged. Linear controls must
 * sweep from one end to the other without turning back; circular ones need a full forward turn,
 * then enough backward steps. mCircularMutex guards the recorded values, and a return to untested
 * clears them for the next run.
 */
#include "UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"

#include "QFFramework/ControlBase/ControlDescriptor.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Debug/DebugTracer.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace QF {

namespace {

bool ReadFlag(const RCPtr<LControlDescriptor>& descriptor, const char* name)
{
    String text;
    // A missing descriptor, parameter set or name reads as false, as does any text other than
    // "true" in upper or lower case.
    if (!descriptor || !descriptor->mCreateParamsRCPtr || !descriptor->mCreateParamsRCPtr->Lookup(name, text))
        return false;
    std::string lower = text.GetCString();
    // The unsigned char parameter matters: tolower is undefined for negative character values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower == "true";
}

// The message cut, or padded with zero bytes, to the prefix's length.
bool HasPrefix(const MidiMessage& message, const MidiMessage& prefix)
{
    const int32_t length = prefix.GetCount();
    for (int32_t i = 0; i < length; ++i) {
        // A missing byte counts as 0, so a two-byte message can match a three-byte prefix that
        // ends in 0. An empty prefix matches any message.
        const signed char byte = i < message.GetCount() ? message.GetData()[i] : 0;
        if (byte != prefix.GetData()[i])
            return false;
    }
    return true;
}

bool NeverIncreases(const std::vector<uint16_t>& values)
{
    // Equal neighbours are allowed, and a list of fewer than two values passes.
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] > values[i - 1])
            return false;
    return true;
}

bool NeverDecreases(const std::vector<uint16_t>& values)
{
    for (size_t i = 1; i < values.size(); ++i)
        if (values[i] < values[i - 1])
            return false;
    return true;
}

uint8_t LastByte(const MidiMessage& message)
{
    return message.GetCount() > 0 ? message.GetBytes()[message.GetCount() - 1] : 0;
}

} // namespace

LAbsoluteControllerTestMultiLookLabel::~LAbsoluteControllerTestMultiLookLabel()
{
    mArrow = nullptr;
}

QFRESULT LAbsoluteControllerTestMultiLookLabel::Initialize()
{
    const QFRESULT result = LMidiCommunicatingTestModuleMultiLookLabel::Initialize();
    if (result < 0)
        return result;
    // The arrow is optional; ShowArrow does nothing without it.
    mArrow = RCPtr<LMultiLookLabel>(
        dynamic_cast<LMultiLookLabel*>(FindChildByName(String("directionArrowMultiLookLabel")).Get()));
    ShowArrow(true, 0);
    mIsCircular = ReadFlag(GetDescriptor(), "IS_CIRCULAR");
    mIsReversePolarity = ReadFlag(GetDescriptor(), "IS_REVERSE_POLARITY_TEST");
    return 0;
}

void LAbsoluteControllerTestMultiLookLabel::ShowArrow(bool visible, int32_t look)
{
    if (!mArrow)
        return;
    // A negative look changes only the visibility.
    if (look >= 0)
        mArrow->SelectLook(look);
    mArrow->SetVisible(visible);
}

void LAbsoluteControllerTestMultiLookLabel::OnParamValueChanged(const ParamDescriptor& descriptor,
                                                                const Variant& value)
{
    if (OwnsParam(descriptor)) {
        const int8_t state = value.ToInt8();
        if (state != Untested) {
            // The arrow guides the operator, so it disappears once the test has passed or failed.
            if (mArrow)
                mArrow->SetVisible(state == Testing);
        } else if (mArrow) {
            MutexLock lock(mCircularMutex);
            mRecordedValues.clear();
            ShowArrow(true, 0);
        }
    }
    LMidiCommunicatingTestModuleMultiLookLabel::OnParamValueChanged(descriptor, value);
}

void LAbsoluteControllerTestMultiLookLabel::EvaluateMidiMessage(const MidiMessage& message)
{
    // One step means a single message carries the whole value; two steps mean the value is split
    // over a pair of messages.
    switch (GetMidiInStepCount()) {
    case 1:
        mIsCircular ? HandleCircularSingleValue(message) : HandleSingleValue(message);
        break;
    case 2:
        mIsCircular ? HandleCircularValuePair(message) : HandleValuePair(message);
        break;
    default: // nothing to compare with
        break;
    }
}

bool LAbsoluteControllerTestMultiLookLabel::MatchesFirstStep(const MidiMessage& message) const
{
    Array<MidiMessage> prefixes;
    // If the expected messages cannot be had, the message counts as foreign, which fails a running
    // test.
    if (GetMidiInMessages(0, prefixes) < 0)
        return false;
    for (int32_t i = 0; i < prefixes.GetCount(); ++i)
        if (HasPrefix(message, prefixes[i]))
            return true;
    return false;
}

bool LAbsoluteControllerTestMultiLookLabel::FindMessageStep(const MidiMessage& message, int32_t& step) const
{
    if (GetMidiInStepCount() != 2)
        return false;
    // Step 0 is tried first, so a prefix listed in both steps counts as step 0. The output stays
    // unchanged when nothing matches.
    for (int32_t s = 0; s < 2; ++s) {
        Array<MidiMessage> prefixes;
        GetMidiInMessages(s, prefixes);
        for (int32_t i = 0; i < prefixes.GetCount(); ++i)
            if (HasPrefix(message, prefixes[i])) {
                step = s;
                return true;
            }
    }
    return false;
}

bool LAbsoluteControllerTestMultiLookLabel::StartOrReject(bool belongs, bool circular)
{
    if (!belongs) {
        // Another control moved while this one is under test.
        if (GetTestState() == Testing)
            SetTestState(Failed);
        return false;
    }
    if (GetTestState() == Untested) {
        SetTestState(Testing);
        mRecordedValues.clear();
        if (circular)
            mForwardCircleDone = false;
        ShowArrow(true, 0);
    }
    // After a pass or a failure this stays false, so further movement cannot change the result
    // until the state is untested again. Callers hold mCircularMutex.
    return GetTestState() == Testing;
}

QFRESULT LAbsoluteControllerTestMultiLookLabel::HandleSingleValue(const MidiMessage& message)
{
    MutexLock lock(mCircularMutex);
    if (!StartOrReject(MatchesFirstStep(message), false))
        return 0;
    const uint8_t value = LastByte(message);
    if (mRecordedValues.empty()) {
        // The sweep starts only once the control reached its upper end.
        if (value == 127) {
            mRecordedValues.push_back(127);
            ShowArrow(true, 1);
        }
    } else if (value == 0) {
        // The verdict falls only at 0: 127, 90, 90, 40, 0 passes, while 127, 40, 41, 0 fails when
        // the 0 arrives. The final 0 needs no recording, since it cannot be an increase.
        SetTestState(NeverIncreases(mRecordedValues) ? Passed : Failed);
    } else {
        mRecordedValues.push_back(value);
    }
    return 0;
}

QFRESULT LAbsoluteControllerTestMultiLookLabel::HandleValuePair(const MidiMessage& message)
{
    MutexLock lock(mCircularMutex);
    int32_t step = -1;
    const bool belongs = FindMessageStep(message, step);
    if (!StartOrReject(belongs, false))
        return 0;
    const uint8_t value = LastByte(message);
    // The first message of a pair is only stored; the second completes the value and is judged.
    if (step == 0) {
        mPairFirstValue = value;
        return 0;
    }
    // Reverse polarity swaps the ends, so the sweep must rise from 0 0 to 127 127 instead of
    // falling.
    const uint8_t start = mIsReversePolarity ? 0 : 127;
    const uint8_t end = mIsReversePolarity ? 127 : 0;
    if (mRecordedValues.empty()) {
        if (value == start && mPairFirstValue == start) {
            // 16256 is 127 * 127 + 127, the same scale as the values recorded below, so the first
            // comparison is valid.
            mRecordedValues.push_back(mIsReversePolarity ? 0 : 16256);
            ShowArrow(true, 1);
        }
    } else if (value == end && mPairFirstValue == end) {
        const bool valid = mIsReversePolarity
                               ? (mRecordedValues.size() < 2 || NeverDecreases(mRecordedValues))
                               : NeverIncreases(mRecordedValues);
        SetTestState(valid ? Passed : Failed);
    } else {
        // 127, not 128: the top pair 127 127 gives the recorded start value.
        mRecordedValues.push_back(static_cast<uint16_t>(127 * mPairFirstValue + value));
    }
    return 0;
}

QFRESULT LAbsoluteControllerTestMultiLookLabel::HandleCircularSingleValue(const MidiMessage&)
{
    return static_cast<QFRESULT>(0x80000001u);
}

QFRESULT LAbsoluteControllerTestMultiLookLabel::HandleCircularValuePair(const MidiMessage& message)
{
    MutexLock lock(mCircularMutex);
    int32_t step = -1;
    if (!FindMessageStep(message, step)) {
        StartOrReject(false, true);
        return 0;
    }
    // The value is the third byte of the message; a shorter message counts as 0.
    const uint8_t byte = message.GetCount() > 2 ? message.GetBytes()[2] : 0;
    if (step == 0) {
        mPairFirstValue = byte;
        return 0;
    }
    // Unlike the linear pair this is a true 14-bit position from 0 to 16383: 64 and 5 give 8197.
    // AnalyseTravel relies on that range to detect wraps.
    const auto position = static_cast<uint16_t>((128 * mPairFirstValue + byte) & 0x3FFF);
    if (!StartOrReject(true, true))
        return 0;
    mRecordedValues.push_back(position);
    // The whole list is analysed again for each position, so the counts run from the start of the
    // current phase.
    const TravelAnalysis travel = AnalyseTravel(mRecordedValues, mFullCircleTravel);
    if (mForwardCircleDone) {
        // At least 128 backward steps are needed. They are counted as moves, whatever their size,
        // and forward moves in between do not reset them.
        if (travel.backwardSteps > 127) {
            gDebugTracer.TraceLine(-1, "BackwardMovementTestPassed");
            SetTestState(Passed);
        }
    } else if (travel.fullForwardCircle) {
        gDebugTracer.TraceLine(-1, "FullCircleForwardRotationTestPassed");
        // Cleared so that the backward phase does not count steps made during the forward turn.
        mRecordedValues.clear();
        mForwardCircleDone = true;
        ShowArrow(true, 1);
    }
    return 0;
}

LAbsoluteControllerTestMultiLookLabel::TravelAnalysis
LAbsoluteControllerTestMultiLookLabel::AnalyseTravel(const std::vector<uint16_t>& positions,
                                                     int32_t fullCircleTravel)
{
    TravelAnalysis travel;
    if (positions.size() < 2)
        return travel;
    // The target may lie beyond 16383. From 10000 with a travel of 16000 it is 26000, which is
    // reached after one forward wrap at 26000 % 16384 = 9616.
    const int32_t target = positions.front() + fullCircleTravel;
    for (size_t i = 1; i < positions.size(); ++i) {
        const auto d = static_cast<int16_t>(positions[i] - positions[i - 1]);
        if (d >= 8192) {
            // A jump up by half the range or more went backwards across 0.
            ++travel.backwardWraps;
            // A wrap is also a step: 5 to 16380 is a difference of 16375 and counts as one move
            // backwards, while 16380 to 5 counts as one forwards.
            ++travel.backwardSteps;
        } else if (d <= -8192) {
            ++travel.forwardWraps;
            ++travel.forwardSteps;
        } else if (d > 0) {
            ++travel.forwardSteps;
        } else if (d < 0) {
            ++travel.backwardSteps;
        }
        const int32_t p = positions[i];
        // Wraps are compared as a balance, so swinging back and forth across 0 does not pass for a
        // turn. With more backward than forward wraps, no position completes the circle.
        if ((travel.forwardWraps == travel.backwardWraps && p >= target) ||
            (travel.forwardWraps > travel.backwardWraps && p >= target % 16384))
            travel.fullForwardCircle = true;
    }
    return travel;
}

} // namespace QF
