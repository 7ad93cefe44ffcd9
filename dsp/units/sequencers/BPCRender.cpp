// The drum deck's offline loop render: one pattern rendered faster than real time on a thread
// of its own into a seamless 24-bit stereo WAV loop in the rendered-drum-loops folder.

#include "dsp/units/sequencers/BPCSequencer.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7WaveWriter.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7Patch.h"

#include <core/thread/Thread.h>
#include <dsp/framework/wzStreamInfo.h>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxNameBytes = 100;

// One file-name component: no separators, NUL or control characters, no leading dots, capped;
// blanks are dropped or kept as the caller says.
std::string fileComponent(const std::string& name, bool dropBlanks)
{
    std::string out;
    for (unsigned char c : name) {
        if (c == ' ' && dropBlanks)
            continue;
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':')
            out.push_back('_');
        else
            out.push_back(char(c));
    }
    const size_t firstKept = out.find_first_not_of('.');
    out = firstKept == std::string::npos ? std::string() : out.substr(firstKept);
    if (out.size() > size_t(kMaxNameBytes))
        out.resize(size_t(kMaxNameBytes));
    return out;
}

// "Name(n)" with a number n of one or two digits, n >= 2: the number; else 0.
int seriesNumber(const std::string& name)
{
    if (name.size() < 3 || name.back() != ')')
        return 0;
    const size_t open = name.rfind('(');
    if (open == std::string::npos || open + 1 >= name.size() - 1 || name.size() - 2 - open > 2)
        return 0;
    int n = 0;
    for (size_t i = open + 1; i < name.size() - 1; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n >= 2 ? n : 0;
}

} // namespace

class BPCSequencer::OfflineRenderJob : public vey::Thread
{
public:
    OfflineRenderJob(BPCSequencer& sequencer, double patternBeats)
        : m_sequencer(sequencer), m_rate(sequencer.m_renderRate)
    {
        const double samplesPerBeat = m_rate * 60.0 / double(sequencer.m_renderTempo);
        loopFrames = int64_t(patternBeats * samplesPerBeat);
        tailFrames = std::max<int64_t>(1, std::min<int64_t>(int64_t(2.0 * m_rate), loopFrames - 1));
        totalFrames = loopFrames + tailFrames;
        totalBlocks = int(totalFrames / RenderBlock + 1);
    }
    ~OfflineRenderJob() override { stop(); }

    std::atomic<int> blocksDone{0};
    int totalBlocks = 0;
    // Read once the job has ended: the file's path is announced from the side that forwards the
    // sequencer's reports, since its observers live there, not on this thread.
    bool wrote = false;
    int64_t loopFrames = 0, tailFrames = 0, totalFrames = 0;

protected:
    void run() override
    {
        std::vector<float> output;
        std::vector<float> left(RenderBlock), right(RenderBlock);
        try {
            output.assign(size_t(loopFrames) * 2, 0.0f);
        } catch (const std::exception&) {
            // A loop too long for memory ends the render without a file.
            qWarning("DrumSeq: render of %lld frames failed: out of memory",
                     static_cast<long long>(loopFrames));
            m_sequencer.m_renderState.store(2);
            return;
        }
        // The children clear as many outputs as their own streams carry: the channels past the
        // stereo pair land in a spare buffer, never past this array.
        std::vector<float> spare(RenderBlock);
        float* channels[wzDSP::MaxClearedChannels] = {left.data(), right.data()};
        for (int c = 2; c < wzDSP::MaxClearedChannels; ++c)
            channels[c] = spare.data();
        float fade = 1.0f;
        const float fadeStep = 1.0f / float(tailFrames);
        float peak = 0.0f;
        for (int64_t off = 0; off < totalFrames; off += RenderBlock) {
            const int n = int(std::min<int64_t>(RenderBlock, totalFrames - off));
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            m_sequencer.renderBlock(channels, n);
            for (int k = 0; k < n; ++k) {
                const int64_t j = off + k;
                const float l = left[size_t(k)] * 0.6f, r = right[size_t(k)] * 0.6f;
                float* out;
                if (j < loopFrames) {
                    out = &output[size_t(j) * 2];
                    out[0] = l;
                    out[1] = r;
                } else {
                    // The tail folds back over the loop's start, so the loop joins seamlessly.
                    out = &output[size_t(j - loopFrames) * 2];
                    out[0] = fade * l + (1.0f - fade) * out[0];
                    out[1] = fade * r + (1.0f - fade) * out[1];
                    fade -= fadeStep;
                }
                peak = std::max(peak, std::max(std::fabs(out[0]), std::fabs(out[1])));
            }
            blocksDone.fetch_add(1);
        }
        if (peak > 1.0f)
            for (float& x : output)
                x /= peak;
        write(output);
        m_sequencer.m_renderState.store(2);
    }

private:
    void write(const std::vector<float>& output)
    {
        const std::string path = m_sequencer.renderFileName();
        if (path.empty()) {
            qWarning("DrumSeq: no folder for rendered drum loops");
            return;
        }
        X7File* file = x7OpenFile(path.c_str(), 1);
        if (!file) {
            qWarning("DrumSeq: cannot write the rendered loop %s", path.c_str());
            return;
        }
        X7WaveWriter writer(file, true);
        const bool ok = X7WaveWriter::writeHeader(file, 2, int(m_rate), 24) &&
                        writer.write(output.data(), int64_t(output.size()));
        writer.close();
        if (!ok) {
            qWarning("DrumSeq: writing the rendered loop %s failed", path.c_str());
            return;
        }
        m_sequencer.setRenderPath(path.c_str(), int(path.size() + 1));
        wrote = true;
    }

    BPCSequencer& m_sequencer;
    double m_rate;
};

void BPCSequencer::JobDeleter::operator()(OfflineRenderJob* job) const
{
    delete job;
}

BPCSequencer::~BPCSequencer()
{
    if (m_job)
        m_job->stop();
}

void BPCSequencer::startRender(int pattern)
{
    if (m_renderState.load() != 0 || !(m_patterns[pattern].flags & 1u))
        return;
    // The job thread drives the sequencer alone: a copy that the audio side still renders would
    // be stepped from two threads at once.
    if (!m_suspended.load()) {
        qWarning("DrumSeq: render of pattern %d refused: the sequencer is not suspended", pattern + 1);
        return;
    }
    // A block begun before it saw the suspension may still be running: it ends within a block's
    // time. Blocks begun later leave at once.
    const uint64_t begun = m_blocksBegun.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (m_blocksEnded.load() < begun) {
        if (std::chrono::steady_clock::now() >= deadline) {
            qWarning("DrumSeq: render of pattern %d refused: the audio side did not leave the sequencer",
                     pattern + 1);
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop();
    m_current = pattern;
    wzStreamInfo* host = streamInfo();
    auto stream = std::make_unique<wzStreamInfo>();
    const float rate = host && host->sampleRate() > 0 ? host->sampleRate() : 44100.0f;
    stream->setSampleRate(rate);
    stream->setBlockSize(RenderBlock);
    stream->setOutputChannels(2);
    stream->setTempo(host && host->tempo() > 0 ? host->tempo() : 120.0);
    stream->setStartBeat(0.0);
    stream->setBeatPosition(0.0);
    m_renderRate = rate;
    m_renderTempo = float(stream->tempo());
    m_renderStream = std::move(stream);
    setStreamInfo(m_renderStream.get());

    m_patternRequest.store(-1);
    m_pendingPattern = -1;
    m_switchStep = -1;
    m_startMode = -1;
    m_playing = true;
    for (double& position : m_lanePosition)
        position = 0.0;
    resyncLanes(false, 0.0);

    m_job.reset(new OfflineRenderJob(*this, m_patterns[pattern].lengthBeats));
    m_renderState.store(1);
    m_job->start(vey::Thread::KeepPriority);
}

void BPCSequencer::renderBlock(float** outputs, int frames)
{
    int flags = OutputSilent | ClearOutputs;
    m_blockEvents = 0;
    processBlock(frames);
    X7MidiPartArp::process(nullptr, outputs, frames, &flags, 0);
    advanceBlock(frames);
    if (m_renderStream)
        m_renderStream->advance(frames);
}

void BPCSequencer::reportRender()
{
    const int state = m_renderState.load();
    if (state == 1 && m_job && m_job->totalBlocks > 0) {
        wzDSP::setParameterValue(RenderProgressRow,
                                 float(m_job->blocksDone.load()) / float(m_job->totalBlocks));
    } else if (state == 2) {
        bool wrote = false;
        if (m_job) {
            m_job->stop();
            wrote = m_job->wrote;
        }
        m_job.reset();
        if (wrote)
            if (wzObserver* o = observer())
                o->notify(this, 5, 152, 0.0f, 0, 0);
        m_renderState.store(0);
        wzDSP::setParameterValue(RenderProgressRow, 1.0f);
    }
}

void BPCSequencer::setRenderPath(const char* path, int size)
{
    std::lock_guard<std::mutex> lock(m_renderPathLock);
    if (path && size >= 2)
        m_renderPath.assign(path, strnlen(path, size_t(size)));
    else
        m_renderPath.clear();
}

std::string BPCSequencer::renderFileName() const
{
    X7PathHandler* handler = m_renderPaths;
    if (!handler)
        if (X7Patch* owner = patch())
            if (X7ContentCache* cache = owner->contentCache())
                handler = cache->pathHandler();
    char* expanded = handler ? handler->expandRenderPath("$RenderedDrumLoops") : nullptr;
    if (!expanded)
        return std::string();
    const QString folder = QDir::cleanPath(QString::fromUtf8(expanded));
    delete[] expanded;
    if (folder.isEmpty())
        return std::string();
    QDir().mkpath(folder);

    std::string name = fileComponent(m_setName, true) + "-" + fileComponent(m_patternNames[m_current], false);
    auto pathOf = [&](const std::string& n) { return folder + "/" + QString::fromUtf8(n.c_str()) + ".wav"; };
    for (int guard = 0; QFileInfo::exists(pathOf(name)) && guard < 1000; ++guard) {
        const int n = seriesNumber(name);
        if (n > 0)
            name = name.substr(0, name.rfind('(')) + "(" + std::to_string(n + 1) + ")";
        else
            name += "(2)";
    }
    const QString path = QDir::cleanPath(pathOf(name));
    // The names come from outside: the file has to land inside the folder.
    if (!path.startsWith(folder + "/") || path.mid(folder.size() + 1).contains('/'))
        return std::string();
    return path.toStdString();
}
