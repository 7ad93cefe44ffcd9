/*
 * Judges whether an encoder is turned far enough one way and then back. OnAttachedToRootWindow
 * loads the messages that identify the encoder, and DecodeEncoderMessage turns a matching message
 * into a signed step. EvaluateMidiMessage adds the steps to one total per direction and sets the
 * test state, while OnParamValueChanged answers state changes by setting the arrow and clearing
 * the totals. The totals are atomic and the message list has a mutex.
 */
#include "UI/TestAppCommon/EncoderTestMultiLookLabel.h"

#include "QFFramework/ObjectBase/Assert.h"

using namespace QF;

namespace {
constexpr const char* kFile = "UI/TestAppCommon/EncoderTestMultiLookLabel";
}

LEncoderTestMultiLookLabel::~LEncoderTestMultiLookLabel()
{
    mArrow = nullptr;
}

QF::QFRESULT LEncoderTestMultiLookLabel::Initialize()
{
    const QFRESULT result = LMidiCommunicatingTestModuleMultiLookLabel::Initialize();
    if (result < 0)
        return result;
    mArrow = RCPtr<LMultiLookLabel>(
        dynamic_cast<LMultiLookLabel*>(FindChildByName(String("directionArrowMultiLookLabel")).Get()));
    // Does nothing if the label has no arrow child; the test itself runs without one.
    ShowArrow(true, 1);
    return result;
}

void LEncoderTestMultiLookLabel::OnAttachedToRootWindow()
{
    LMidiCommunicatingTestModuleMultiLookLabel::OnAttachedToRootWindow();
    Array<MidiMessage> messages;
    if (GetMidiInMessages(0, messages) < 0)
        AssertionFailure(kFile, 40);
    if (messages.GetCount() == 0)
        AssertionFailure(kFile, 41);
    MutexLock lock(mEncoderMutex);
    for (int32_t i = 0; i < messages.GetCount(); ++i) {
        MidiMessage message = messages[i];
        // DecodeEncoderMessage reads bytes 0 and 1 of each entry without checking its length, so
        // entries are forced to two bytes: a longer one is cut, a shorter one filled up.
        if (message.GetCount() != 2) {
            AssertionFailure(kFile, 45);
            message.SetCount(2); // new bytes are zero
        }
        mEncoderMessages.Add(message);
    }
}

void LEncoderTestMultiLookLabel::ShowArrow(bool visible, int32_t look)
{
    if (!mArrow)
        return;
    mArrow->SetVisible(visible);
    mArrow->SelectLook(look);
}

bool LEncoderTestMultiLookLabel::DecodeEncoderMessage(const MidiMessage& message, int32_t& step) const
{
    // 0xB0 in the high four bits is a MIDI control change. The low four bits are the channel,
    // which the comparison of the whole first byte below checks as well.
    if (message.GetCount() != 3 || (message.GetBytes()[0] & 0xF0) != 0xB0)
        return false;
    bool known = false;
    {
        MutexLock lock(mEncoderMutex);
        for (int32_t i = 0; i < mEncoderMessages.GetCount() && !known; ++i)
            known = mEncoderMessages[i].GetBytes()[0] == message.GetBytes()[0] &&
                    mEncoderMessages[i].GetBytes()[1] == message.GetBytes()[1];
    }
    if (!known)
        return false;
    // A value of 1 gives +1 in encoding 0 and -1 in encoding 2, and 127 gives the reverse. In
    // encoding 1 the rest value is 64, so 65 gives +1 and 63 gives -1.
    const int32_t v = message.GetBytes()[2] & 0x7F;
    switch (mEncoding.load()) {
    case 0:
        step = v <= 62 ? v : v - 128;
        return true;
    case 1:
        step = v - 64;
        return true;
    case 2:
        step = v <= 62 ? -v : 128 - v;
        return true;
    default:
        return false;
    }
}

void LEncoderTestMultiLookLabel::EvaluateMidiMessage(const MidiMessage& message)
{
    int32_t step = 0;
    if (!DecodeEncoderMessage(message, step))
        return;
    const auto count = static_cast<uint32_t>(mStepCount.load());
    const TestResult state = GetTestState();
    if (state == Untested) {
        // The first message only starts the test.
        SetTestState(Testing);
        return;
    }
    if (state != Testing)
        return;
    // First phase: positive steps add up to the count. Steps the other way are ignored until the
    // first positive one has counted; after that they fail the test.
    if (static_cast<uint32_t>(mIncrementTotal.load()) < count) {
        if (step > 0) {
            mIncrementTotal += step;
            // A message may overshoot: with a count of 20, a total of 19 and a step of 3 give 22.
            // The surplus is not credited to the way back, which starts from zero.
            if (static_cast<uint32_t>(mIncrementTotal.load()) >= count)
                ShowArrow(true, 0);
        } else if (mIncrementTotal != 0) {
            SetTestState(Failed);
        }
        return;
    }
    if (static_cast<uint32_t>(mDecrementTotal.load()) >= count)
        return;
    // Second phase, the mirror image. Positive steps are tolerated until the first negative one,
    // so the operator may run on a little past the turning point.
    if (step < 0) {
        mDecrementTotal += -step;
        if (static_cast<uint32_t>(mDecrementTotal.load()) >= count)
            SetTestState(Passed);
    } else if (mDecrementTotal != 0) {
        SetTestState(Failed);
    }
}

void LEncoderTestMultiLookLabel::OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value)
{
    if (OwnsParam(descriptor)) {
        switch (value.ToInt8()) {
        case Untested:
            ShowArrow(true, 1);
            // Only the return to Untested clears the totals, so a repeated test has to pass
            // through that state.
            mIncrementTotal = 0;
            mDecrementTotal = 0;
            break;
        case Testing:
            ShowArrow(true, 1);
            break;
        case Failed:
        case Passed:
            ShowArrow(false, 1);
            break;
        default:
            AssertionFailure(kFile, 149);
            break;
        }
    }
    LMidiCommunicatingTestModuleMultiLookLabel::OnParamValueChanged(descriptor, value);
}
