/*
 * Opens one ALSA PCM stream, probes its limits, configures it and starts or stops it. Control runs
 * from open(), which gets the handle and probes into m_info, to init(), which installs the
 * hardware and then the software parameters, to start() or startStream(). Both m_configured and
 * m_pcm must be set before a stream is started. The sizes asked for and the sizes granted are kept
 * apart, and the granted ones feed the software thresholds.
 */
#include "engine/host/ALSADevice.h"

#include "engine/host/AlsaPcm.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <algorithm>

namespace {

// Indexed by ALSA's own state number, from 0 for open to 8 for disconnected, so the order must
// match snd_pcm_state_t. checkState() accepts just these nine.
const char* const kStates[] = {
    "SND_PCM_STATE_OPEN",    "SND_PCM_STATE_SETUP",     "SND_PCM_STATE_PREPARED",
    "SND_PCM_STATE_RUNNING", "SND_PCM_STATE_XRUN",      "SND_PCM_STATE_DRAINING",
    "SND_PCM_STATE_PAUSED",  "SND_PCM_STATE_SUSPENDED", "SND_PCM_STATE_DISCONNECTED"};

// snd_pcm_hw_params_alloca needs a frame; this owns the space instead.
struct HwParams
{
    HwParams() { snd_pcm_hw_params_malloc(&p); }
    ~HwParams() { snd_pcm_hw_params_free(p); }
    snd_pcm_hw_params_t* p = nullptr;
};

struct SwParams
{
    SwParams() { snd_pcm_sw_params_malloc(&p); }
    ~SwParams() { snd_pcm_sw_params_free(p); }
    snd_pcm_sw_params_t* p = nullptr;
};

} // namespace

// Clears the old results first, so a reopened device doesn't mix two probes. After a throw, the
// fields not yet reached stay 0 or empty.
void ALSADeviceInfo::fill(snd_pcm_t* pcm)
{
    const char* sig = "void ALSADeviceInfo::fill(snd_pcm_t*)";
    formats.clear();
    sampleRates.clear();
    bufferSizeMin = bufferSizeMax = periodSizeMin = periodSizeMax = 0;
    channelsMin = channelsMax = 0;

    HwParams hw;
    // Loads the full range of configurations. The tests below ask about that space without
    // narrowing it, so each format and rate is judged on its own.
    int err = snd_pcm_hw_params_any(pcm, hw.p);
    if (err < 0)
        throw err;
    for (int code = 0; code <= 43; ++code) {
        if (code >= 25 && code <= 30)
            continue;
        if (snd_pcm_hw_params_test_format(pcm, hw.p, snd_pcm_format_t(code)) == 0) {
            qCInfo(lcDeviceManagerAlsa()) << sig << "Format: " << code;
            formats.push_back(code);
        }
    }
    if ((err = snd_pcm_hw_params_get_channels_min(hw.p, &channelsMin)) < 0)
        throw err;
    if ((err = snd_pcm_hw_params_get_channels_max(hw.p, &channelsMax)) < 0)
        throw err;
    // The last argument 0 asks for the exact rate. setSampleRate() accepts just what lands in this
    // list, so a rate missing here can't be chosen later.
    for (unsigned rate : {5512u, 8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 64000u, 88200u,
                          96000u, 176400u, 192000u}) {
        if (snd_pcm_hw_params_test_rate(pcm, hw.p, rate, 0) == 0) {
            qCInfo(lcDeviceManagerAlsa()) << sig << "SampleRate: " << rate;
            sampleRates.push_back(rate);
        }
    }
    snd_pcm_uframes_t v = 0;
    int dir = 0;
    if ((err = snd_pcm_hw_params_get_buffer_size_min(hw.p, &v)) < 0)
        throw err;
    bufferSizeMin = v;
    if ((err = snd_pcm_hw_params_get_buffer_size_max(hw.p, &v)) < 0)
        throw err;
    bufferSizeMax = v;
    if ((err = snd_pcm_hw_params_get_period_size_min(hw.p, &v, &dir)) < 0)
        throw err;
    periodSizeMin = v;
    if ((err = snd_pcm_hw_params_get_period_size_max(hw.p, &v, &dir)) < 0)
        throw err;
    periodSizeMax = v;
    qCInfo(lcDeviceManagerAlsa()) << sig << "channelNumberMin: " << channelsMin;
    qCInfo(lcDeviceManagerAlsa()) << sig << "channelNumberMax: " << channelsMax;
    qCInfo(lcDeviceManagerAlsa()) << sig << "periodSizeMin: " << quint64(periodSizeMin);
    qCInfo(lcDeviceManagerAlsa()) << sig << "periodSizeMax: " << quint64(periodSizeMax);
    qCInfo(lcDeviceManagerAlsa()) << sig << "bufferSizeMin: " << quint64(bufferSizeMin);
    qCInfo(lcDeviceManagerAlsa()) << sig << "bufferSizeMax: " << quint64(bufferSizeMax);
}

// Opens nothing yet. ALSA numbers playback 0 and capture 1, and flipping the lowest bit of type
// gives that number: 1 becomes 0, 0 becomes 1. The last three arguments are ignored; rate and
// sizes start from the member defaults.
ALSADevice::ALSADevice(const std::string& name, const std::string& deviceString, Type type, unsigned,
                       unsigned, unsigned)
    : m_name(name), m_deviceString(deviceString), m_stream(int(type) ^ 1)
{
    setProperty("SUBSYSTEM", std::string("ALSA"));
    qCInfo(lcDeviceManagerAlsa()) << "ALSADevice::ALSADevice(std::__cxx11::string, std::__cxx11::string, "
                                     "veyDevice::Type, unsigned int, unsigned int, unsigned int)"
                                  << name.c_str() << deviceString.c_str();
}

ALSADevice::~ALSADevice()
{
    qCInfo(lcDeviceManagerAlsa()) << "virtual ALSADevice::~ALSADevice()" << m_name.c_str();
    // Stop before close: dropping a running stream needs the handle that closePcm() gives up.
    stop();
    closePcm();
}

void ALSADevice::closePcm()
{
    if (m_pcm)
        alsaPcm().close(m_pcm);
    m_pcm = nullptr;
}

// The maximum is tested first. A range of 1 to 2 gives 2, 2 to 64 gives 8, 10 to 12 gives 12 and
// 10 to 64 gives 32. A fixed 64 also gives 32, below its minimum; ConfigureHwParams() then turns
// to the nearest count.
unsigned ALSADevice::preferredChannels(unsigned minimum, unsigned maximum)
{
    if (maximum <= EngineChannels)
        return maximum;
    if (minimum <= EngineChannels)
        return EngineChannels;
    return std::min(maximum, MaxChannels);
}

// Until the hardware is configured this is a forecast from the probed range, and 0 for a device
// that was never opened.
unsigned ALSADevice::channelCount() const
{
    return m_channels ? m_channels : preferredChannels(m_info.channelsMin, m_info.channelsMax);
}

// A fixed offer, not filtered by the probed limits; setBufferSize() does the range check, so a
// listed size can still be refused.
std::vector<unsigned> ALSADevice::supportedBufferSizes() const
{
    return {32, 48, 64, 128, 256, 450, 512, 768, 1024, 2048};
}

// Leaves the device probed but not configured, so prepare(), start() or init() has to follow. On
// false no handle is held.
bool ALSADevice::open()
{
    qCInfo(lcDeviceManagerAlsa()) << "bool ALSADevice::open()";
    m_configured = false;
    m_channels = 0;
    // A handle still held (after stop, or a failed probe) would leak and keep a hw device busy.
    closePcm();
    snd_pcm_t* pcm = nullptr;
    const int err = alsaPcm().open(&pcm, m_deviceString.c_str(), snd_pcm_stream_t(m_stream), 0);
    if (err < 0) {
        if (pcm)
            alsaPcm().close(pcm);
        qCCritical(lcDeviceManagerAlsa()) << "bool ALSADevice::open()"
                                          << "Could not open device" << m_deviceString.c_str()
                                          << m_name.c_str() << "; reason:" << snd_strerror(err);
        return false;
    }
    m_pcm = pcm;
    try {
        m_info.fill(m_pcm);
    } catch (...) {
        qCCritical(lcDeviceManagerAlsa()) << "bool ALSADevice::open()"
                                          << "Exception";
        closePcm();
        return false;
    }
    m_info.name = m_name;
    m_info.deviceString = m_deviceString;
    return true;
}

// A request of 256 frames asks for a ring of 512. The hardware step comes first because the
// software thresholds are taken from the sizes it was granted. When parameters are refused the
// handle is closed, so another init() fails until open() has run again.
bool ALSADevice::init()
{
    m_configured = false;
    try {
        if (ConfigureHwParams(m_sampleRate, unsigned(m_requestedBufferSize * 2),
                              unsigned(m_requestedBufferSize)) &&
            ConfigureSwParams()) {
            m_configured = true;
            return true;
        }
        closePcm();
        qCCritical(lcDeviceManagerAlsa()) << "bool ALSADevice::init()"
                                          << "Could not set parameters";
    } catch (...) {
        m_exception = true;
        qCCritical(lcDeviceManagerAlsa()) << "bool ALSADevice::init()"
                                          << "Exception";
    }
    return false;
}

bool ALSADevice::ConfigureHwParams(unsigned rate, unsigned ringBufferFrames, unsigned bufferFrames)
{
    const char* sig = "bool ALSADevice::ConfigureHwParams(unsigned int, unsigned int, unsigned int)";
    if (!m_pcm)
        return false;
    qCInfo(lcDeviceManagerAlsa()) << sig << "SampleRate" << rate << "bufferSize" << ringBufferFrames
                                  << "periodFrames" << bufferFrames;
    qCInfo(lcDeviceManagerAlsa()) << sig << (m_stream == SND_PCM_STREAM_CAPTURE ? "CAPTURE" : "PLAYBACK");
    m_bufferSize = bufferFrames;
    m_ringBufferSize = ringBufferFrames;

    HwParams hw;
    bool ok = true;
    // Logs a failure and carries on, so one run reports each call that failed. Once ok is false
    // the method returns false, even if hwParams() succeeds.
    auto check = [&](int err, const char* call) {
        if (err < 0) {
            qCCritical(lcDeviceManagerAlsa()) << sig << call << snd_strerror(err);
            ok = false;
        }
        return err >= 0;
    };
    check(snd_pcm_hw_params_any(m_pcm, hw.p), "snd_pcm_hw_params_any");
    check(snd_pcm_hw_params_set_access(m_pcm, hw.p, SND_PCM_ACCESS_RW_INTERLEAVED),
          "snd_pcm_hw_params_set_access");
    check(snd_pcm_hw_params_set_format(m_pcm, hw.p, SND_PCM_FORMAT_S32_LE), "snd_pcm_hw_params_set_format");
    check(snd_pcm_hw_params_set_rate(m_pcm, hw.p, rate, 0), "snd_pcm_hw_params_set_rate");
    // Channels before the sizes: plugins that limit bytes per period (pulse) can then still
    // fit the period to the channel count.
    unsigned channels = 0;
    unsigned fewest = 0;
    if (check(snd_pcm_hw_params_get_channels_max(hw.p, &channels), "snd_pcm_hw_params_get_channels_max") &&
        check(snd_pcm_hw_params_get_channels_min(hw.p, &fewest), "snd_pcm_hw_params_get_channels_min")) {
        channels = preferredChannels(fewest, channels);
        // Called without check(), because a refusal here must not clear ok while the nearest count
        // may still work.
        const int err = snd_pcm_hw_params_set_channels(m_pcm, hw.p, channels);
        if (err < 0) {
            // Plugins (pulse) may report a maximum that the chosen period does not allow;
            // take the nearest count they accept rather than no sound at all.
            qCWarning(lcDeviceManagerAlsa()) << sig << "snd_pcm_hw_params_set_channels" << snd_strerror(err);
            check(snd_pcm_hw_params_set_channels_near(m_pcm, hw.p, &channels),
                  "snd_pcm_hw_params_set_channels_near");
        }
    }
    // The near calls write back what they settled on. Asking for a ring of 512 and a period of 256
    // may give other numbers, which doesn't count as an error.
    snd_pcm_uframes_t ring = m_ringBufferSize;
    check(snd_pcm_hw_params_set_buffer_size_near(m_pcm, hw.p, &ring),
          "snd_pcm_hw_params_set_buffer_size_near");
    snd_pcm_uframes_t period = m_bufferSize;
    int dir = 0;
    check(snd_pcm_hw_params_set_period_size_near(m_pcm, hw.p, &period, &dir),
          "snd_pcm_hw_params_set_period_size_near");
    if (check(alsaPcm().hwParams(m_pcm, hw.p), "snd_pcm_hw_params") && ok) {
        snd_pcm_hw_params_get_buffer_size(hw.p, &ring);
        snd_pcm_hw_params_get_period_size(hw.p, &period, &dir);
        m_ringBufferSize = ring;
        m_bufferSize = period;
        unsigned configured = 0;
        if (snd_pcm_hw_params_get_channels(hw.p, &configured) >= 0)
            m_channels = configured;
        qCInfo(lcDeviceManagerAlsa()) << sig << "_bufferFrames" << quint64(m_ringBufferSize);
        qCInfo(lcDeviceManagerAlsa()) << sig << "_periodFrames" << quint64(m_bufferSize);
        return true;
    }
    checkState();
    qCCritical(lcDeviceManagerAlsa()) << sig << "failed";
    return false;
}

// The PCM needs its hardware parameters first. The chain stops at the first failing call, so the
// set is installed only when each value was accepted.
bool ALSADevice::ConfigureSwParams()
{
    const char* sig = "bool ALSADevice::ConfigureSwParams()";
    qCInfo(lcDeviceManagerAlsa()) << sig;
    if (!m_pcm)
        return false;
    SwParams sw;
    snd_pcm_uframes_t boundary = 0;
    // A start threshold at the boundary is above any fill level, so writing never starts the
    // stream; start() or startStream() must. With a ring of 512 and a period of 256, the stream
    // stops as an xrun once 512 frames are available, and a waiter wakes at 256.
    const bool ok = snd_pcm_sw_params_current(m_pcm, sw.p) >= 0 &&
                    snd_pcm_sw_params_get_boundary(sw.p, &boundary) >= 0 &&
                    snd_pcm_sw_params_set_start_threshold(m_pcm, sw.p, boundary) >= 0 &&
                    snd_pcm_sw_params_set_stop_threshold(m_pcm, sw.p, m_ringBufferSize) >= 0 &&
                    snd_pcm_sw_params_set_avail_min(m_pcm, sw.p, m_bufferSize) >= 0 &&
                    snd_pcm_sw_params_set_silence_threshold(m_pcm, sw.p, 0) >= 0 &&
                    snd_pcm_sw_params_set_tstamp_type(m_pcm, sw.p, SND_PCM_TSTAMP_TYPE_MONOTONIC_RAW) >= 0 &&
                    snd_pcm_sw_params_set_tstamp_mode(m_pcm, sw.p, SND_PCM_TSTAMP_ENABLE) >= 0 &&
                    snd_pcm_sw_params(m_pcm, sw.p) >= 0;
    if (!ok)
        qCCritical(lcDeviceManagerAlsa()) << sig << "failed";
    return ok;
}

bool ALSADevice::prepare()
{
    qCInfo(lcDeviceManagerAlsa()) << "bool ALSADevice::prepare()";
    // The result isn't checked here: when parameters are refused init() closes the handle, and the
    // m_pcm test catches that.
    if (!m_configured)
        init();
    if (!m_pcm) {
        qCInfo(lcDeviceManagerAlsa()) << "bool ALSADevice::prepare()"
                                      << "NO PCM";
        return false;
    }
    const int err = alsaPcm().prepare(m_pcm);
    checkState();
    return err == 0;
}

bool ALSADevice::prepareStream()
{
    return m_configured && m_pcm && alsaPcm().prepare(m_pcm) == 0;
}

bool ALSADevice::startStream()
{
    if (!m_configured || !m_pcm)
        return false;
    m_started = alsaPcm().start(m_pcm) == 0;
    return m_started;
}

// Installing hardware parameters leaves the PCM prepared, so a first start needs no prepare().
// After stop() the configuration still stands but the stream is no longer prepared, so prepare()
// or prepareStream() comes before the next start.
bool ALSADevice::start()
{
    qCInfo(lcDeviceManagerAlsa()) << "virtual bool ALSADevice::start()";
    if (!m_configured && !init())
        return false;
    if (!m_pcm) {
        qCInfo(lcDeviceManagerAlsa()) << "virtual bool ALSADevice::start()"
                                      << "NO PCM";
        return false;
    }
    m_started = alsaPcm().start(m_pcm) == 0;
    return m_started;
}

// Drops queued frames at once rather than playing them out. Handle and configuration survive, and
// clearing m_started first makes a repeated stop do nothing.
void ALSADevice::stop()
{
    qCInfo(lcDeviceManagerAlsa()) << "virtual void ALSADevice::stop()";
    if (!m_started)
        return;
    m_started = false;
    if (!m_pcm)
        return;
    const int err = alsaPcm().drop(m_pcm);
    if (err < 0)
        qCCritical(lcDeviceManagerAlsa()) << "virtual void ALSADevice::stop()"
                                          << "Could not stop device" << m_deviceString.c_str()
                                          << m_name.c_str() << "; reason:" << snd_strerror(err);
}

// False also means the rate was already set. On true the stream is configured but stopped, so the
// caller starts it again. The rate is stored before init() because init() reads it, and it stays
// stored if init() fails.
bool ALSADevice::setSampleRate(unsigned rate)
{
    qCInfo(lcDeviceManagerAlsa()) << "virtual bool ALSADevice::setSampleRate(unsigned int)"
                                  << "SampleRate" << rate;
    const auto& rates = m_info.sampleRates;
    if (rate == m_sampleRate || std::find(rates.begin(), rates.end(), rate) == rates.end())
        return false;
    m_sampleRate = rate;
    // ALSA refuses new hardware parameters on a running stream, so it is stopped first.
    stop();
    return init();
}

// Compares with the requested size, not the granted one: after asking for 256 and getting 240,
// asking for 256 again returns false without touching the stream.
bool ALSADevice::setBufferSize(unsigned frames)
{
    qCInfo(lcDeviceManagerAlsa()) << "virtual bool ALSADevice::setBufferSize(unsigned int)"
                                  << "bufferSizeFrames" << frames;
    if (frames == m_requestedBufferSize || frames < m_info.bufferSizeMin || frames > m_info.bufferSizeMax)
        return false;
    m_requestedBufferSize = frames;
    m_bufferSize = frames;
    stop();
    return init();
}

void ALSADevice::setIsDefaultDevice(bool isDefault)
{
    qDebug() << "virtual void ALSADevice::setIsDefaultDevice(bool)" << m_name.c_str()
             << m_deviceString.c_str() << "Default:" << isDefault
             << "Playback:" << (m_stream == SND_PCM_STREAM_PLAYBACK);
    m_default = isDefault;
}

// Only logs, and changes nothing; the range test guards the index into kStates.
void ALSADevice::checkState()
{
    if (!m_pcm)
        return;
    const int state = snd_pcm_state(m_pcm);
    if (state >= 0 && state <= 8)
        qCInfo(lcDeviceManagerAlsa()) << "void ALSADevice::checkState()" << kStates[state];
    else
        qCInfo(lcDeviceManagerAlsa()) << "void ALSADevice::checkState()"
                                      << "STATE NOT FOUND; STATE:" << state;
}
