/*
 * Connects the audio and MIDI devices to the settings in the state tree and feeds audio blocks to
 * the client. initialize builds the enumerators, the identifier and the properties, in that order,
 * because each step reads from the one before. Later, setting changes arrive in stateChanged,
 * device-list events in notify and sound in processAudio; audio-list events and the load figure
 * cross over to idleStep through atomics. The user's choices are kept as texts apart from the
 * running selections, and m_ownChanges marks selections the host makes itself, so that a fallback
 * does not replace a choice.
 */
#include "engine/host/veyHost.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "engine/host/ALSACombinedDevice.h"
#include "engine/host/ALSADevice.h"
#include "engine/host/ALSADeviceEnumerator.h"
#include "engine/host/AudioGaps.h"
#include "engine/host/MidiDeviceEnumerator.h"
#include "engine/host/veyClient.h"
#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyMidiDevice.h"
#include "translators/IntegerTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDebug>
#include <QDir>
#include <QMap>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <limits>
#include <time.h>
#include <tuple>

namespace {

// An entry this host adds to the list itself, not a device's name; choosing it plays the manager's
// default output device.
const char* const kDefaultDevice = "Default Device";
const char* const kConfigurationFile = "DeviceConfiguration.json";

// The raw monotonic clock is neither set nor slewed, so differences between two readings are real
// elapsed time.
int64_t monotonicRawNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QStringList decimalList(const std::vector<unsigned>& values)
{
    QStringList out;
    for (unsigned v : values)
        out << QString::number(v);
    return out;
}

// Writes the stored choices in place of the running selections, so that a device, rate or
// size that is missing now is not lost at quit.
class StoredChoices : public StateTransformer
{
public:
    // A path without a stored choice passes through unchanged. Otherwise the choice becomes a list
    // of one entry with index 0: a stored "96000" is written as the selected text even while the
    // running list offers just 44100 and 48000.
    State transform(const QString& path, const State& value) override
    {
        const QString stored = choices.value(path);
        if (stored.isEmpty())
            return value;
        return StateValue::makeStringList(0, 0, {stored}, 0, false);
    }
    QMap<QString, QString> choices;
};

} // namespace

veyHost::veyHost(FolderMap folders, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(nullptr, "Host", stateMap),
      m_deviceManager(vey::makeRefcounted<veyDeviceManager>(static_cast<veyDeviceCallback*>(this))),
      m_folders(std::move(folders))
{
    // Room for six channels up front, so that processAudio has to allocate on the audio thread
    // only for more channels than that.
    m_inputCopy.resize(6);
    m_outputCopy.resize(6);
    m_captureCopy.resize(6);
    // Made here, not on the audio thread's first gap.
    audioGaps();
}

veyHost::~veyHost()
{
    // Before initialize has finished, properties may be missing, and saving would write an
    // incomplete configuration.
    if (m_initialized)
        saveConfiguration();
    if (m_deviceManager) {
        // The combined device and the MIDI inputs call into this host, so they are stopped before
        // its members go. The observer comes off first, so that no list event restarts the work in
        // between.
        m_deviceManager->removeObserver(this);
        if (vey::refptr<veyCombinedDevice> combined = m_deviceManager->combinedDevice())
            combined->stop();
        for (const vey::refptr<veyDevice>& device : m_deviceManager->devices(veyDevice::MidiIn)) {
            if (auto* in = dynamic_cast<veyMidiInDevice*>(device.get()))
                in->stop();
        }
    }
    // The identifier holds a plain pointer to the manager, so it has to go first.
    m_identifier.reset();
    m_deviceManager.reset();
}

void veyHost::saveConfiguration()
{
    const QString folderPath = QString::fromStdString(folder("UserDataDir"));
    if (folderPath.isEmpty() || !QDir(folderPath).exists()) {
        qWarning() << "veyHost ( Line:" << 75 << "):"
                   << "Couldn't save configuration, folder" << folderPath << "does not exist!";
        return;
    }
    StoredChoices stored;
    // The three properties are those storedChoiceFor knows, so its result can be dereferenced
    // here. An empty choice is harmless: the transformer then writes the running value.
    for (const vey::refptr<Property>& property : {m_audioDevices, m_bufferSizes, m_sampleRates}) {
        if (property)
            stored.choices.insert(property->path(), *storedChoiceFor(property.get()));
    }
    StateSerializer(stateMap(), &stored)
        .writeToFile(QDir(folderPath).filePath(kConfigurationFile), {QStringLiteral("/Host/")},
                     m_applicationVersion);
}

// Compares the property by identity and returns the address of the matching member, so callers can
// both read and replace the choice. Null for a property that has no stored choice.
QString* veyHost::storedChoiceFor(const Property* property)
{
    if (property && property == m_audioDevices.get())
        return &m_storedDevice;
    if (property && property == m_bufferSizes.get())
        return &m_storedBufferSize;
    if (property && property == m_sampleRates.get())
        return &m_storedSampleRate;
    return nullptr;
}

// Remembers a selection as the user's choice. Without the m_ownChanges test, the fallback picked
// when a device is unplugged would overwrite the choice, and the device would not play again on
// its return.
void veyHost::keepUserChoice(Property* property)
{
    QString* stored = storedChoiceFor(property);
    if (!stored || m_ownChanges > 0)
        return;
    const QString text = selectedText(vey::refptr<Property>(property));
    // An empty text comes from an empty list, which is no choice.
    if (!text.isEmpty())
        *stored = text;
}

std::string veyHost::folder(const std::string& key) const
{
    // A missing key gives an empty string, which saveConfiguration takes as having no folder.
    auto it = m_folders.find(key);
    return it == m_folders.end() ? std::string() : it->second;
}

vey::refptr<veyCombinedDevice> veyHost::currentCombinedDevice() const
{
    return m_deviceManager ? m_deviceManager->combinedDevice() : vey::refptr<veyCombinedDevice>();
}

void veyHost::initialize(const QString& applicationVersion)
{
    const QString folderPath = QString::fromStdString(folder("UserDataDir"));
    m_applicationVersion = applicationVersion;
    // Read before the properties are made, because their stored texts are looked up along the way.
    // It may be null, which the uses below test for.
    StateDeSerializer* restorer = StateDeSerializer::fromJson(stateMap(), applicationVersion,
                                                              QDir(folderPath).filePath(kConfigurationFile));

    auto midi = vey::makeRefcounted<MidiDeviceEnumerator>(m_deviceManager->hotPlugger());
    auto alsa = vey::makeRefcounted<ALSADeviceEnumerator>();
    m_deviceManager->hotPlugger()->addObserver(alsa.get());
    // The order of adding decides the order of devices(), here ALSA before MIDI.
    m_deviceManager->addEnumerator(alsa);
    m_deviceManager->setCombinedDevice(vey::makeRefcounted<ALSACombinedDevice>(m_deviceManager->callback()));
    m_deviceManager->addEnumerator(midi);
    // Scanned before this host becomes an observer, so events from the first scan reach the
    // manager but not notify, whose identifier and properties do not exist yet.
    for (const vey::refptr<veyDeviceEnumerator>& enumerator : m_deviceManager->enumerators())
        enumerator->scanDevices();
    m_deviceManager->addObserver(this);

    // Needed before deviceNames, which returns an empty list without an identifier.
    m_identifier = std::make_unique<veyDeviceIdentifier>(m_deviceManager.get());
    m_identifier->loadKnownDevices(QString::fromStdString(folder("KnownDeviceList")));

    const QStringList names = deviceNames();
    // The names are sorted, so the default entry can stand anywhere. With an empty list indexOf
    // gives -1, which max turns into 0.
    const int defaultEntry = std::max(0, int(names.indexOf(kDefaultDevice)));
    m_audioDevices = createProperty("AudioDevices",
                                    StateValue::makeStringList(defaultEntry, defaultEntry, names, 0, false),
                                    Observe | Keep);
    // What the file holds counts even when it cannot be selected now (the device is not there).
    auto storedText = [restorer](const char* name) {
        // Looks up, for example, "/Host/AudioDevices" and takes its "string" value; empty when
        // there is no restorer or no such entry.
        return restorer ? restorer->storedJson(QStringLiteral("/Host/") + QLatin1String(name))
                              .value(QStringLiteral("string"))
                              .toString()
                        : QString();
    };
    auto storedOr = [](const QString& stored, const QString& running) {
        return stored.isEmpty() ? running : stored;
    };
    // With nothing in the file, the running selection becomes the stored choice.
    m_storedDevice = storedOr(storedText("AudioDevices"), selectedText(m_audioDevices));
    const QString runningDevice = selectedText(m_audioDevices);
    if (!runningDevice.isEmpty() && !m_storedDevice.isEmpty() && runningDevice != m_storedDevice)
        qWarning().noquote() << QStringLiteral(
                                    "Audio device \"%1\" is not available; \"%2\" plays until it returns")
                                    .arg(m_storedDevice, runningDevice);
    m_controlPanel =
        createProperty("AudioDeviceControlPanel", StateValue::makeActionTriggerValue("Off", "On"), Observe);
    // Forced, since no device has been applied yet. It comes before the format lists below, so the
    // combined device already has its device when its sizes and rates are read.
    updateAudioDeviceChanged(true);
    m_inputChannel = createProperty("AudioInputChannel", StateValue::fromQStringList({}), Observe | Keep);
    m_midiInDevices =
        createProperty("MidiInDevices", StateValue::fromQStringList({}), Observe | ForceDefault | Keep);

    vey::refptr<veyCombinedDevice> combined = currentCombinedDevice();
    const QStringList sizes = combined ? decimalList(combined->bufferSizes()) : QStringList();
    // With sizes 128, 256 and 512 and a setting of 256 this gives index 1; a setting that is not
    // offered falls back to index 0.
    const int size = std::max(0, int(sizes.indexOf(QString::number(m_bufferSizeSetting))));
    m_bufferSizes = createProperty("AudioDeviceBufferSizes",
                                   StateValue::makeStringList(size, size, sizes, 0, false), Observe | Keep);
    const QStringList rates = combined ? decimalList(combined->sampleRates()) : QStringList();
    // The device's current rate is preferred, then 44100, then the first entry. With rates 32000,
    // 44100 and 48000 and a current rate that is not listed, index 1 is taken.
    int rate = combined ? int(rates.indexOf(QString::number(combined->sampleRate()))) : -1;
    if (rate < 0)
        rate = std::max(0, int(rates.indexOf(QStringLiteral("44100"))));
    m_sampleRates = createProperty("AudioDeviceSampleRates",
                                   StateValue::makeStringList(rate, rate, rates, 0, false), Observe | Keep);
    const QStringList upRates = combined ? decimalList(combined->upSampleRates()) : QStringList();
    // Index -1 for both the selection and the default leaves no entry chosen.
    m_upSampleRates = createProperty("AudioDeviceUpSampleRates",
                                     StateValue::makeStringList(-1, -1, upRates, 0, false), Observe);
    m_inputWarning = createProperty("AudioInputWarning", StateValue::makeString(""), ForceDefault | Keep);
    m_threadLoad = createProperty(
        "AudioThreadLoad", StateValue::makeNormalizedFloat("%.0f %%", 0, 0, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f),
        ForceDefault);
    m_restart =
        createProperty("RestartCurrentAudioDevice", StateValue::makeActionTriggerValue("", ""), Observe);
    for (int kind = 0; kind < AudioGaps::KindCount; ++kind) {
        // Indexed by the gap kind, so the rows must stay in the order of AudioGaps::Kind. Within a
        // row the count comes first and the milliseconds second, the order publishGaps writes them
        // in.
        static const char* const names[AudioGaps::KindCount][2] = {
            {"AudioGapXruns", "AudioGapXrunMilliseconds"},
            {"AudioGapLateBlocks", "AudioGapLateBlockMilliseconds"},
            {"AudioGapReaderDry", "AudioGapReaderDryMilliseconds"},
        };
        for (int i = 0; i < 2; ++i)
            m_gapTotals[kind][i] = createProperty(
                names[kind][i], StateValue::makeIntegerWithDefault(0, 0, std::numeric_limits<int32_t>::max()),
                ForceDefault);
    }
    m_lastGap = createProperty("AudioGapLast", StateValue::makeString(""), ForceDefault);
    // Looked up before restorer->reset() below, and after the lists exist, because the running
    // selection is the fallback.
    m_storedBufferSize = storedOr(storedText("AudioDeviceBufferSizes"), selectedText(m_bufferSizes));
    m_storedSampleRate = storedOr(storedText("AudioDeviceSampleRates"), selectedText(m_sampleRates));
    for (const auto& [what, stored, running] :
         {std::make_tuple("buffer size", m_storedBufferSize, selectedText(m_bufferSizes)),
          std::make_tuple("sample rate", m_storedSampleRate, selectedText(m_sampleRates))}) {
        if (stored != running)
            qWarning().noquote() << QStringLiteral(
                                        "Audio %1 %2 cannot be applied now; it is kept for when the "
                                        "device offers it")
                                        .arg(QLatin1String(what), stored);
    }
    if (restorer)
        restorer->reset();
    // Restored selections reach the devices through the observers; a value restored before
    // its observer existed is applied here.
    if (combined) {
        // toUInt gives 0 for an empty or non-numeric text, and the device is then left as it is.
        if (const unsigned frames = selectedText(m_bufferSizes).toUInt())
            combined->setBufferSize(frames);
        if (const unsigned r = selectedText(m_sampleRates).toUInt())
            combined->setSampleRate(r);
    }
    // Comes after m_midiInDevices is made, as the names of the opened inputs are shown there.
    refreshMidiInputs();
    // Set last: from here on the destructor saves the configuration.
    m_initialized = true;
}

QString veyHost::selectedText(const vey::refptr<Property>& property)
{
    // Without a string list translator the text is empty, which callers read as nothing selected.
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    return list ? list->string() : QString();
}

int veyHost::selectedIndex(const vey::refptr<Property>& property)
{
    // -1 stands for having no list, so it differs from any valid index.
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    return list ? list->currentIndex() : -1;
}

QStringList veyHost::entries(const vey::refptr<Property>& property)
{
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(property);
    return list ? list->entries() : QStringList();
}

// Entries, selection and default go in as one state, so an observer does not meet the new list
// with the old index.
void veyHost::setList(const vey::refptr<Property>& property, const QStringList& list, int selected,
                      int defaultIndex)
{
    if (property)
        property->setState(StateValue::makeStringList(selected, defaultIndex, list, 0, false));
}

bool veyHost::triggerOn(const vey::refptr<Property>& property) const
{
    // A property without a two-state translator counts as off.
    vey::refptr<TwoStateTranslator> trigger = translatorCast<TwoStateTranslator>(property);
    return trigger && trigger->state();
}

void veyHost::triggerOff(const vey::refptr<Property>& property)
{
    if (vey::refptr<TwoStateTranslator> trigger = translatorCast<TwoStateTranslator>(property))
        trigger->toggle(false);
}

// Appends without clearing first, and returns the list it was given so that calls can be chained.
QStringList& intListToStringList(std::list<uint32_t>::const_iterator first,
                                 std::list<uint32_t>::const_iterator last, QStringList& out)
{
    for (; first != last; ++first)
        out << QString::number(*first);
    return out;
}

namespace {
bool isDefaultDeviceName(const QString& name)
{
    return name == QLatin1String("Audio::Default") || name == QLatin1String("Default");
}
} // namespace

// The test on b has to come first: for two default names it answers false both ways round, which
// the sort needs for a consistent order. "Default" comes before "Aux", while other names compare
// by character code, so "Zed" comes before "aux".
bool deviceNameLessThan(const QString& a, const QString& b)
{
    if (isDefaultDeviceName(b))
        return false;
    if (isDefaultDeviceName(a))
        return true;
    return a < b;
}

// The two default names keep the order they came in: neither is less than the other.
void veyHost::sortDeviceNames(QStringList& names)
{
    std::stable_sort(names.begin(), names.end(), deviceNameLessThan);
}

// Identifies again on each call, so the identifier's list afterwards matches the names returned
// here; updateAudioDeviceChanged relies on that to find a record by its name.
QStringList veyHost::deviceNames()
{
    QStringList names;
    if (!m_deviceManager || !m_identifier)
        return names;
    const auto identified = m_identifier->identify();
    // Without a single identified device even the default entry is left out.
    if (identified.empty())
        return names;
    names << kDefaultDevice;
    for (const auto& device : identified) {
        // Records that have MIDI ports but no audio part cannot be played through and are skipped.
        if (device->audioDevice())
            names << QString::fromStdString(device->name());
    }
    sortDeviceNames(names);
    return names;
}

// Turns the selected text into a playback device and makes the combined device play it. The index
// is remembered on the failing exits too, so an unforced call with the same index does not try
// again. Force is for when the same index may now mean another device, as after a list change.
void veyHost::updateAudioDeviceChanged(bool force)
{
    const int index = selectedIndex(m_audioDevices);
    if (!force && index == m_lastDeviceIndex)
        return;
    const QString text = selectedText(m_audioDevices);
    vey::refptr<veyDevice> target;
    std::string lookedFor;
    if (text == QLatin1String(kDefaultDevice)) {
        if (m_deviceManager)
            target = m_deviceManager->defaultOutputDevice();
    } else if (m_identifier) {
        // The shown name can be that of a known device, while the manager lists the device under
        // its own name. The record links the two: its name matches the selection, its audio part
        // names the device to look for.
        for (const auto& device : m_identifier->identifiedDevices()) {
            if (device->audioDevice() && QString::fromStdString(device->name()) == text) {
                lookedFor = device->audioDevice()->name();
                break;
            }
        }
        if (!lookedFor.empty() && m_deviceManager) {
            for (const vey::refptr<veyDevice>& d : m_deviceManager->devices(veyDevice::AudioOut)) {
                if (d->name() == lookedFor) {
                    if (dynamic_cast<veyAudioDevice*>(d.get()))
                        target = d;
                    // The first device of that name ends the search, even when it is no
                    // veyAudioDevice; target then stays null.
                    break;
                }
            }
        }
    }
    if (!target) {
        // Names what was asked for, also when the list is empty (no device at all).
        QString asked = lookedFor.empty() ? text : QString::fromStdString(lookedFor);
        if (asked.isEmpty())
            asked = m_storedDevice.isEmpty() ? QLatin1String(kDefaultDevice) : m_storedDevice;
        qWarning() << "void veyHost::updateAudioDeviceChanged(bool)"
                   << "Failed to fetch the audio device " << asked.toUtf8().constData()
                   << " from the device manager.";
        m_lastDeviceIndex = index;
        return;
    }
    vey::refptr<veyCombinedDevice> combined = currentCombinedDevice();
    if (!combined) {
        m_lastDeviceIndex = index;
        return;
    }
    // The wanted device is already playing, so the sound is not interrupted, even for a forced
    // call.
    if (combined->isRunning() && combined->containsDevice(target.get())) {
        m_lastDeviceIndex = index;
        return;
    }
    // Stopped first, so the set of devices does not change under a running stream.
    combined->stop();
    combined->addDevice(target, true);
    boost::any subsystem = target->property("SUBSYSTEM");
    // The pointer form gives null for a missing property or another type instead of throwing. It
    // points into subsystem, which therefore has to stay in scope.
    const std::string* kind = boost::any_cast<std::string>(&subsystem);
    if (kind && *kind == "ALSA") {
        combined->stop();
        // The capture side of the same card: the first ALSA PCM of the other direction, so a
        // MIDI port named like the card cannot take its place.
        for (const vey::refptr<veyDeviceEnumerator>& enumerator : m_deviceManager->enumerators()) {
            vey::refptr<veyDevice> match;
            for (const vey::refptr<veyDevice>& d : enumerator->devices()) {
                if (d->name() == target->name() && d->type() != target->type() &&
                    dynamic_cast<ALSADevice*>(d.get())) {
                    match = d;
                    break;
                }
            }
            if (match) {
                combined->addDevice(match, false);
                // One capture device is enough, so the remaining enumerators are not searched.
                break;
            }
        }
    }
    combined->start();
    m_lastDeviceIndex = index;
}

void veyHost::refreshDeviceLists()
{
    if (!m_deviceManager)
        return;
    // Read before the list is replaced, as the index means nothing in the new one.
    const QString current = selectedText(m_audioDevices);
    const QStringList names = deviceNames();
    // Makes the next unforced update run even if the new selection has the same index as the old
    // one, since another device may stand there now.
    m_lastDeviceIndex = -1;
    // The stored device comes first: plugged in again, it plays again.
    int selected = names.indexOf(m_storedDevice);
    // Falls back step by step: stored, running, default entry, first entry. If the stored and
    // running "B" is unplugged and the names are "A" and "Default Device", both lookups give -1
    // and index 1 is selected.
    if (selected < 0)
        selected = names.indexOf(current);
    if (selected < 0)
        selected = names.indexOf(kDefaultDevice);
    // Keeps this selection out of the stored choice. A counter rather than a flag, so that a
    // change made within another does not end the mark early.
    ++m_ownChanges;
    setList(m_audioDevices, names, std::max(selected, 0), 0);
    --m_ownChanges;
    // Comes last, because the device may just have changed and with it the sizes and rates on
    // offer.
    refreshFormatLists();
}

void veyHost::refreshFormatLists()
{
    vey::refptr<veyCombinedDevice> combined = currentCombinedDevice();
    if (!combined)
        return;
    selectStoredOr(m_bufferSizes, m_storedBufferSize, QString::number(m_bufferSizeSetting));
    selectStoredOr(m_sampleRates, m_storedSampleRate, QString::number(combined->sampleRate()));
}

// Picks the stored value if it is offered, else the running one, else the fallback, else the
// first. With 96000 stored, 48000 running and 44100 and 48000 offered, index 1 is taken; once a
// device offers 96000, that is selected again.
void veyHost::selectStoredOr(const vey::refptr<Property>& property, const QString& stored,
                             const QString& fallback)
{
    vey::refptr<veyCombinedDevice> combined = currentCombinedDevice();
    if (!property || !combined)
        return;
    // Any property other than the buffer sizes is treated as the list of sample rates.
    const QStringList offered =
        decimalList(property == m_bufferSizes ? combined->bufferSizes() : combined->sampleRates());
    int index = offered.indexOf(stored);
    if (index < 0)
        index = offered.indexOf(selectedText(property));
    if (index < 0)
        index = std::max(0, int(offered.indexOf(fallback)));
    // With nothing changed no state is set, so the device is not given the same format again.
    if (offered == entries(property) && index == selectedIndex(property))
        return;
    // The observer applies the selection to the device.
    ++m_ownChanges;
    setList(property, offered, offered.isEmpty() ? 0 : index, 0);
    --m_ownChanges;
}

void veyHost::refreshMidiInputs()
{
    if (!m_deviceManager)
        return;
    QStringList opened;
    // Names from both directions are looked up as inputs; one that is no input gives null and is
    // skipped. The same input can turn up twice this way, hence the contains test below.
    for (veyDevice::Type type : {veyDevice::MidiIn, veyDevice::MidiOut}) {
        for (const vey::refptr<veyDevice>& device : m_deviceManager->devices(type)) {
            veyMidiInDevice* in = m_deviceManager->midiInDeviceFor(device->name());
            if (!in)
                continue;
            // An input opened for this host earlier refuses a second start but still delivers.
            if (in->start(this) || in->callback() == static_cast<veyDeviceCallback*>(this)) {
                const QString name = QString::fromStdString(in->name());
                if (!opened.contains(name))
                    opened << name;
            }
        }
    }
    setList(m_midiInDevices, opened, 0, 0);
}

void veyHost::processAudio(veyDevice* device, int inputCount, float** inputs, int outputCount,
                           float** outputs, unsigned frames)
{
    // Silence comes first, so the outputs hold no leftover data when there is no client.
    for (int c = 0; c < outputCount; ++c)
        std::memset(outputs[c], 0, sizeof(float) * frames);
    // Loaded once, so the whole block goes to the same client even if another is set meanwhile.
    veyClient* client = m_client.load();
    if (!client)
        return;
    const int64_t started = monotonicRawNanoseconds();
    m_blockTimeStamp = started;
    unsigned deviceRate = 0;
    if (vey::refptr<veyCombinedDevice> combined = currentCombinedDevice()) {
        deviceRate = combined->sampleRate();
        // The rate is noted only once the client accepts it, so a refused rate is offered again
        // with the next block.
        if (deviceRate != m_clientSampleRate && client->setSampleRate(deviceRate))
            m_clientSampleRate = deviceRate;
    }
    if (frames <= LargestBlock) {
        client->processAudio(device, inputCount, inputs, outputCount, outputs, frames);
    } else {
        // Until the client takes a rate, split blocks advance by the device's rate.
        const unsigned rate = m_clientSampleRate ? m_clientSampleRate : deviceRate;
        // Calls without outputs use an array of their own, so they do not disturb the input
        // pointers of a playback block. They leave m_outputCopy untouched as well.
        std::vector<float*>& inCopy = outputCount > 0 ? m_inputCopy : m_captureCopy;
        if (inCopy.size() < size_t(inputCount))
            inCopy.resize(size_t(inputCount));
        if (m_outputCopy.size() < size_t(outputCount))
            m_outputCopy.resize(size_t(outputCount));
        // Copies the channel pointers, not the samples. The loop below moves the copies forward,
        // and the caller's arrays keep pointing to the start.
        for (int c = 0; c < inputCount; ++c)
            inCopy[size_t(c)] = inputs[c];
        for (int c = 0; c < outputCount; ++c)
            m_outputCopy[size_t(c)] = outputs[c];
        float** in = inputCount > 0 ? inCopy.data() : nullptr;
        float** out = outputCount > 0 ? m_outputCopy.data() : nullptr;
        unsigned remaining = frames;
        // Two and a half times LargestBlock gives two full parts and a half one. An exact multiple
        // ends with a full part after the loop, so the last call does not get 0 frames.
        while (remaining > LargestBlock) {
            client->processAudio(device, inputCount, in, outputCount, out, LargestBlock);
            for (int c = 0; c < inputCount; ++c)
                inCopy[size_t(c)] += LargestBlock;
            for (int c = 0; c < outputCount; ++c)
                m_outputCopy[size_t(c)] += LargestBlock;
            // Moves the time stamp to the start of the next part: 480 frames at 48000 are
            // 10,000,000 ns. A rate of 0 would divide by zero, so the stamp then stays.
            if (rate)
                m_blockTimeStamp += int64_t(LargestBlock) * 1000000000 / rate;
            remaining -= LargestBlock;
        }
        client->processAudio(device, inputCount, in, outputCount, out, remaining);
        if (rate)
            m_blockTimeStamp += int64_t(remaining) * 1000000000 / rate;
    }
    // Calls without outputs have no playback deadline, so they count neither as late nor towards
    // the load.
    if (outputCount == 0)
        return;
    // A block that took longer to render than it lasts leaves the device without music for
    // that long, unless the ring still held enough.
    const int64_t rendered = monotonicRawNanoseconds() - started;
    // Falls back to 44100 when neither rate is known, as the divisions below need a rate above 0.
    const uint32_t blockRate = m_clientSampleRate ? m_clientSampleRate : (deviceRate ? deviceRate : 44100);
    const int64_t lasts = int64_t(frames) * 1000000000 / int64_t(blockRate);
    // The excess is reported in frames: 480 frames at 48000 last 10 ms, so a block that took 12 ms
    // is 2 ms late, which is 96 frames.
    if (rendered > lasts)
        audioGaps().report(AudioGaps::LateBlock, (rendered - lasts) * int64_t(blockRate) / 1000000000,
                           blockRate);
    const float blockMilliseconds = float(frames) / 44100.0f * 1000.0f;
    // Times taken with another block size cannot be averaged with the new ones, so the sum starts
    // again.
    if (blockMilliseconds != m_blockMilliseconds) {
        m_blockMilliseconds = blockMilliseconds;
        m_accumulatedMilliseconds = 0.0f;
        m_accumulatedCount = 0;
    }
    // The number of blocks to average over: 44100 / 512 gives 86.
    const int32_t needed = int32_t(44100 / frames);
    if (m_accumulatedCount < needed) {
        m_accumulatedMilliseconds += float(rendered) / 1e6f;
        ++m_accumulatedCount;
    } else {
        // The mean render time as a share of the block's length: 2.9 ms for blocks of 11.6 ms
        // gives 0.25. The block that gets here closes the sum and is not counted in it.
        m_load = m_accumulatedMilliseconds / float(m_accumulatedCount) / m_blockMilliseconds;
        m_accumulatedMilliseconds = 0.0f;
        m_accumulatedCount = 0;
    }
}

void veyHost::processMidi(veyDevice* device, int count, const veyMidiMessage* messages)
{
    // Without a client the messages are dropped.
    if (veyClient* client = m_client.load())
        client->processMidi(device, count, messages);
}

void veyHost::notify(veyDeviceListObserverEventType event, veyObservable<veyDeviceListObserverEventType>*)
{
    switch (int(event)) {
    case AudioDeviceListChanged:
    case 1:
    case 4:
        // Just a flag: idleStep does the work, and several events before the next step lead to a
        // single refresh.
        m_deviceListChanged = true;
        break;
    case DefaultInputDeviceChanged:
        // With a named device selected, a new default changes nothing about what plays.
        if (selectedText(m_audioDevices) == QLatin1String(kDefaultDevice))
            m_applyDefaultDevice = true;
        break;
    case MidiDeviceListChanged:
        // MIDI changes are handled at once, not in idleStep. The ports are identified again first,
        // then the inputs that have appeared are opened.
        if (m_identifier)
            m_identifier->identify();
        refreshMidiInputs();
        break;
    default:
        break;
    }
}

void veyHost::idleStep()
{
    if (m_deviceManager) {
        // Cleared before the work starts, so an event that comes in meanwhile sets it again and is
        // handled in the next step.
        if (m_deviceListChanged.exchange(false)) {
            updateAudioDeviceChanged(true);
            refreshDeviceLists();
        } else if (m_applyDefaultDevice.load()) {
            // Not reached in a step that handles a list change; the flag stays set and the new
            // default is applied in the next step.
            updateAudioDeviceChanged(true);
            m_applyDefaultDevice = false;
        }
    }
    if (vey::refptr<NormalizedFloatTranslator> load =
            translatorCast<NormalizedFloatTranslator>(m_threadLoad)) {
        const float value = m_load.load();
        // Set only when it differs, so idle steps do not cause needless state changes.
        if (load->value() != value)
            load->setValue(value);
    }
    publishGaps();
}

void veyHost::publishGaps()
{
    AudioGaps& gaps = audioGaps();
    // Logged one by one as they come; the debug information shows the totals and the last.
    QString last;
    gaps.logNew(&last);
    for (int kind = 0; kind < AudioGaps::KindCount; ++kind) {
        const AudioGaps::Total total = gaps.total(AudioGaps::Kind(kind));
        // In the order of m_gapTotals: count, then milliseconds. Both are capped at the largest
        // int32, and adding 0.5 rounds to the nearest whole number: 12.6 becomes 13, 12.4 becomes
        // 12.
        const int values[2] = {
            int(std::min<int64_t>(total.count, std::numeric_limits<int32_t>::max())),
            int(std::min(total.milliseconds + 0.5, double(std::numeric_limits<int32_t>::max())))};
        for (int i = 0; i < 2; ++i) {
            if (vey::refptr<IntegerTranslator> number =
                    translatorCast<IntegerTranslator>(m_gapTotals[kind][i]))
                if (number->getUnnormalized() != values[i])
                    number->setUnnormalized(values[i]);
        }
    }
    // An empty text means no new gap was logged, and the one shown before stays.
    if (!last.isEmpty())
        if (vey::refptr<StringTranslator> text = translatorCast<StringTranslator>(m_lastGap))
            text->setString(last);
}

void veyHost::stateChanged(Property* property)
{
    // Done before the devices are touched, so the choice is kept even if the device cannot be
    // switched to it.
    keepUserChoice(property);
    vey::refptr<veyCombinedDevice> combined = currentCombinedDevice();
    if (property == m_bufferSizes.get()) {
        if (combined)
            combined->setBufferSize(selectedText(m_bufferSizes).toUInt());
    } else if (property == m_sampleRates.get()) {
        if (combined)
            combined->setSampleRate(selectedText(m_sampleRates).toUInt());
    } else if (property == m_upSampleRates.get()) {
        if (combined)
            combined->setUpSampleRate(selectedText(m_upSampleRates).toUInt());
    } else if (property == m_audioDevices.get()) {
        // Unforced: it does nothing when the index is the one applied last. refreshDeviceLists
        // sets that index to -1 to get past this.
        updateAudioDeviceChanged(false);
    } else if (property == m_inputChannel.get()) {
        if (combined) {
            // Sets the device list to its own current index. Marked as the host's change, since a
            // fallback device selected at the moment must not become the user's choice.
            ++m_ownChanges;
            if (vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_audioDevices))
                list->setCurrentIndex(list->currentIndex());
            --m_ownChanges;
            if (m_inputWarning)
                m_inputWarning->setState(StateValue::makeString(""));
        }
    } else if (property == m_controlPanel.get()) {
        if (triggerOn(m_controlPanel)) {
            // Runs on a pool thread, so a panel that blocks does not hold up the caller. The
            // lambda's own reference keeps the combined device alive until the call returns.
            if (combined)
                QThreadPool::globalInstance()->start([combined] { combined->showControlPanel(); });
            // Turned off again so that the next press is a change. Should that lead back here,
            // triggerOn is false and the action does not repeat.
            triggerOff(m_controlPanel);
        }
    } else if (property == m_restart.get()) {
        if (triggerOn(m_restart)) {
            if (combined) {
                qCritical() << "Restarting audio ...";
                // Restarts with the devices already added; the selection is not looked up again.
                combined->stop();
                combined->start();
            }
            // Also done without a combined device, as the trigger would otherwise stay on.
            triggerOff(m_restart);
        }
    }
}
