/*
 * Translates between the framework's audio device calls and JUCE's, in both directions. The type
 * half has a JUCE device manager fill in the JUCE device types once, at construction, and finds
 * one of them by name for each request to list or create devices. The device half passes calls on
 * to the JUCE device it owns, converting strings, arrays and channel sets on the way, and hands
 * JUCE's callbacks to the receiver given to Start.
 */
#include "QFFramework/MidiAndAudio/Audio/JuceAudioDevice.h"

namespace QF {

namespace {

String ToString(const juce::String& text)
{
    return String(text.toRawUTF8());
}

juce::String ToJuce(const String& text)
{
    return juce::String::fromUTF8(text.GetCString());
}

StringArrayT ToStrings(const juce::StringArray& names)
{
    StringArrayT out;
    for (const juce::String& name : names)
        out.Add(ToString(name));
    return out;
}

// Bit n of the mask becomes channel n of the set: mask 0x5 gives channels 0 and 2. The shifted one
// must be 64 bits wide, because shifting a plain int by 32 or more is undefined.
juce::BigInteger ToChannelSet(uint64_t mask)
{
    juce::BigInteger set;
    for (int bit = 0; bit < 64; ++bit)
        if (mask & (uint64_t(1) << bit))
            set.setBit(bit);
    return set;
}

// Masks are 64-bit: a device with more channels reports the first 64.
uint64_t ToMask(const juce::BigInteger& set)
{
    // A set shorter than 64 bits needs no length check: JUCE reads a bit above the highest one as
    // false.
    uint64_t mask = 0;
    for (int bit = 0; bit < 64; ++bit)
        if (set[bit])
            mask |= uint64_t(1) << bit;
    return mask;
}

} // namespace

// --- device type ------------------------------------------------------------------

JuceAudioIODeviceType::JuceAudioIODeviceType()
    : JuceAudioIODeviceType(std::make_unique<juce::AudioDeviceManager>())
{
}

JuceAudioIODeviceType::JuceAudioIODeviceType(std::unique_ptr<juce::AudioDeviceManager> manager)
    : AudioIODeviceType(String("JuceAudio")), mRecord(std::make_unique<Record>())
{
    mRecord->mDeviceManager = std::move(manager);
    mRecord->mJuceTypes.clear();
    // The array owns the types that are added to it, so they live as long as the record does.
    mRecord->mDeviceManager->createAudioDeviceTypes(mRecord->mJuceTypes);
}

JuceAudioIODeviceType::~JuceAudioIODeviceType()
{
    mRecord->mDeviceManager.reset();
    mRecord->mJuceTypes.clear(); // last first
}

juce::String JuceAudioIODeviceType::GetJuceTypeName(int32_t type)
{
    return juce::String(LAudioDevice::GetTypeName(type));
}

// The comparison is exact, case included. GetDevices turns -1 into an empty list and CreateDevice
// turns it into null.
int JuceAudioIODeviceType::FindJuceTypeIndex(const juce::String& name) const
{
    for (int i = 0; i < mRecord->mJuceTypes.size(); ++i)
        if (mRecord->mJuceTypes[i]->getTypeName() == name)
            return i;
    return -1;
}

void JuceAudioIODeviceType::ScanForDevices()
{
    for (juce::AudioIODeviceType* type : mRecord->mJuceTypes)
        type->scanForDevices();
}

void JuceAudioIODeviceType::GetDevices(int32_t type, IArray<AudioDeviceID>& out, int capability)
{
    // Emptied before the lookup, so that a type this build lacks leaves no old entries behind.
    out.RemoveAll();
    const int index = FindJuceTypeIndex(GetJuceTypeName(type));
    if (index < 0)
        return;
    juce::AudioIODeviceType* juceType = mRecord->mJuceTypes[index];
    // JUCE wants a scan before a type is asked for names or devices; scanning on each request also
    // picks up devices plugged in since the last one.
    juceType->scanForDevices();
    StringArrayT names;
    // JUCE's flag asks for inputs, so the first list is the input names and the second the output
    // names.
    SelectDeviceNames(ToStrings(juceType->getDeviceNames(true)), ToStrings(juceType->getDeviceNames(false)),
                      capability, names);
    for (int32_t i = 0; i < names.GetCount(); ++i)
        out.Add(AudioDeviceID{names[i], type});
}

// Nothing here keeps the new wrapper, so the caller has to delete it, and the JUCE device goes
// with it.
AudioIODevice* JuceAudioIODeviceType::CreateDevice(const AudioDeviceID& id)
{
    const int index = FindJuceTypeIndex(GetJuceTypeName(id.mType));
    if (index < 0)
        return nullptr;
    juce::AudioIODeviceType* juceType = mRecord->mJuceTypes[index];
    juceType->scanForDevices();
    const juce::String name = ToJuce(id.mName);
    // JUCE takes the output name first and the input name second; one name for both asks for the
    // same device in both directions.
    juce::AudioIODevice* device = juceType->createDevice(name, name);
    return device ? new JuceAudioIODevice(device) : nullptr;
}

// --- device -----------------------------------------------------------------------

JuceAudioIODevice::~JuceAudioIODevice()
{
    delete mDevice;
}

StringArrayT JuceAudioIODevice::GetOutputChannelNames()
{
    return ToStrings(mDevice->getOutputChannelNames());
}

StringArrayT JuceAudioIODevice::GetInputChannelNames()
{
    return ToStrings(mDevice->getInputChannelNames());
}

Array<double> JuceAudioIODevice::GetAvailableSampleRates()
{
    Array<double> out;
    for (double rate : mDevice->getAvailableSampleRates())
        out.Add(rate);
    return out;
}

Array<int> JuceAudioIODevice::GetAvailableBufferSizes()
{
    Array<int> out;
    for (int size : mDevice->getAvailableBufferSizes())
        out.Add(size);
    return out;
}

// An empty result means success, as with JUCE's own open; otherwise it is the error text. Outputs
// 0x3, for example, asks for the first two output channels.
String JuceAudioIODevice::Open(const uint64_t& inputs, const uint64_t& outputs, double sampleRate,
                               int bufferSize)
{
    return ToString(mDevice->open(ToChannelSet(inputs), ToChannelSet(outputs), sampleRate, bufferSize));
}

void JuceAudioIODevice::Start(QF::AudioIODeviceCallback* callback)
{
    // Stored before the start, because JUCE may call audioDeviceAboutToStart from within start,
    // and that call has to find the receiver.
    mCallback = callback;
    mDevice->start(this);
}

String JuceAudioIODevice::GetLastError()
{
    return ToString(mDevice->getLastError());
}

uint64_t JuceAudioIODevice::GetActiveOutputChannels()
{
    return ToMask(mDevice->getActiveOutputChannels());
}

uint64_t JuceAudioIODevice::GetActiveInputChannels()
{
    return ToMask(mDevice->getActiveInputChannels());
}

// Called by JUCE for each block of audio. The casts only drop const from the pointer arrays: the
// receiver works directly on JUCE's buffers, with no copy, and what it writes to the outputs is
// what JUCE plays.
void JuceAudioIODevice::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                         float* const* outputs, int numOutputs, int numFrames,
                                                         const juce::AudioIODeviceCallbackContext&)
{
    if (mCallback)
        mCallback->AudioDeviceIOCallback(const_cast<const float**>(inputs), numInputs,
                                         const_cast<float**>(outputs), numOutputs, numFrames);
}

void JuceAudioIODevice::audioDeviceAboutToStart(juce::AudioIODevice*)
{
    // The receiver knows devices by the framework's interface: this wrapper.
    if (mCallback)
        mCallback->AudioDeviceAboutToStart(this);
}

void JuceAudioIODevice::audioDeviceStopped()
{
    if (mCallback)
        mCallback->AudioDeviceStopped();
}

void JuceAudioIODevice::audioDeviceError(const juce::String& message)
{
    if (mCallback)
        mCallback->AudioDeviceError(ToString(message));
}

} // namespace QF
