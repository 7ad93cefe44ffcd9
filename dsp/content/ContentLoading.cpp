/*
 * Turns a content request into an item. load asks the cache first, then opens the file and offers
 * it to the sample reader; what is no sample becomes a sample map, a tuning table or plain bytes,
 * by its extension. A request that starts with byte 1 lists audio regions instead: renderRegions
 * parses it, has renderRegionFile add each region into one float buffer, and writes the result as
 * a wave file into the session folder. The cache mutex is held throughout, and items to be shared
 * are registered in the cache at the end.
 */
#include "dsp/content/ContentLoading.h"

#include "dsp/content/SampleFile.h"
#include "dsp/content/SampleMaps.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/content/X7WaveWriter.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7File.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

static_assert(sizeof(X7TuningTable) == 648, "the tuning table is stored as 648 bytes");

namespace {

// Bounds what is read whole into memory when a file is no sample. It also keeps the byte count
// within the int32_t that setData takes.
constexpr int64_t MaxOtherContentBytes = 10000000;
constexpr float QuietSecondsLimit = 20.0f;

struct FileCloser
{
    void operator()(X7File* f) const { delete f; }
};
using FilePtr = std::unique_ptr<X7File, FileCloser>;

// Tag of the last four characters in lower case: setting bit 0x20 turns 'S' (0x53) into 's' (0x73)
// and leaves '.' (0x2E) as it is. Four characters are taken wherever the dot is, so "a.aiff" gives
// "aiff".
uint32_t extensionOf(const std::string& path)
{
    if (path.size() < 4)
        return 0;
    const char* e = path.c_str() + path.size() - 4;
    return x7Tag({char(e[0] | 0x20), char(e[1] | 0x20), char(e[2] | 0x20), char(e[3] | 0x20), 0});
}

// True for "C:/x", false for "1:/x". p[1] is read only when p[0] is not the terminator, so an
// empty string is fine.
bool isDrivePath(const char* p)
{
    return uint8_t(p[0]) >= 0x41 && p[1] == ':';
}

// Splits the text at line feeds, each line ending at its first control character.
std::vector<std::string> linesOf(const uint8_t* bytes, int64_t size)
{
    // Control characters other than the line feed stay in the strings; renderRegions needs the
    // tabs and cuts the rest itself.
    std::vector<std::string> lines;
    int64_t start = 0;
    // Runs to size inclusive, so a last line without a line feed is kept. Empty input gives one
    // empty line, which is why renderRegions may use lines[0] unchecked.
    for (int64_t i = 0; i <= size; ++i) {
        if (i == size || bytes[i] == 10) {
            lines.emplace_back(reinterpret_cast<const char*>(bytes + start), size_t(i - start));
            start = i + 1;
        }
    }
    return lines;
}

// Cuts the text at maxChars and puts the terminator behind it, so the field needs room for
// maxChars + 1 bytes.
void copyDescription(X7TuningTable& table, const char* text, size_t maxChars)
{
    const size_t n = std::min(std::strlen(text), maxChars);
    std::memcpy(table.description, text, n);
    table.description[n] = 0;
}

// Stores each note's distance from equal temperament in semitones. "note 60=6050" gives 6050 / 100
// - 60 = 0.5, plus the base offset read so far, so a basefreq line affects only the notes after
// it.
void readTun(X7TuningTable& table, const std::vector<std::string>& lines)
{
    table.count = 128;
    double baseOffset = 0.0;
    enum
    {
        Open,
        Taken,
        Rearmed,
        Final
    } state = Open;
    int highest = -1;
    for (const std::string& line : lines) {
        const char* l = line.c_str();
        // The first comment of at least four characters becomes the description. A shorter one,
        // such as a lone ";", allows one replacement: after ";abc", ";" and ";Name" the
        // description is "Name", and later comments change nothing.
        if (l[0] == ';') {
            if (line.size() >= 4) {
                if (state == Open || state == Rearmed) {
                    copyDescription(table, l + 1, 126);
                    state = state == Open ? Taken : Final;
                }
            } else if (state != Final) {
                state = Rearmed;
            }
            continue;
        }
        float value = 0.0f;
        int note = 0;
        // The offset is in semitones: twice 8.175799 gives 12.
        if (std::strncmp(l, "basefreq", 8) == 0) {
            // A non-positive base frequency has no logarithm: the line is ignored.
            if (std::sscanf(l, "basefreq=%f", &value) == 1 && value > 0 && std::isfinite(value))
                baseOffset = 12.0 * std::log2(double(value) / 8.175799);
            continue;
        }
        if (std::sscanf(l, "note %d=%f", &note, &value) == 2 && std::isfinite(value)) {
            const double d = double(value) / 100.0 - note;
            // Checked before the store, as the note is the array index. Deviations of 100
            // semitones or more are dropped.
            if (note >= 0 && note < 128 && d > -100.0 && d < 100.0) {
                table.deviation[note] = float(d + baseOffset);
                highest = std::max(highest, note);
            }
        }
    }
    // Repeats the notes read with period h up to note 127. With h = 12, note 12 takes the value of
    // note 0, 13 that of 1, and 24 that of 12, which was filled just before, so the loop must run
    // upwards. With h = 0 or 127 the table stays as read.
    const int h = std::max(highest, 0);
    if (h < 127 && h > 0)
        for (int i = h; i < 128; ++i)
            table.deviation[i] = table.deviation[i - h];
    table.count = h;
}

// Lines starting with '!' are skipped. Of the others the first is the description, the second the
// number of degrees, and the rest fill the degrees from 1 on; degree 0 keeps the zero it was
// created with.
void readScl(X7TuningTable& table, const std::vector<std::string>& lines)
{
    int stage = 0;
    int count = 0;
    int degree = 1;
    for (const std::string& line : lines) {
        const char* l = line.c_str();
        if (l[0] == '!')
            continue;
        if (stage == 0) {
            if (table.description[0] == 0)
                copyDescription(table, l, 127);
            // An empty description line is used up as well, so the next line is still taken as the
            // count.
            stage = 1;
            continue;
        }
        if (stage == 1) {
            if (std::sscanf(l, "%d", &count) != 1)
                count = 0;
            // The table holds 128 degrees: more are not read.
            count = std::clamp(count, 0, 127);
            table.count = count;
            stage = 2;
            continue;
        }
        if (degree > count)
            break;
        float a = 0.0f, b = 0.0f;
        // One number is cents: 701.955 at degree 7 gives 0.01955. Two are a ratio: 3/2 at degree 7
        // gives 12 * log2(1.5) - 7, also about 0.01955. A line that is neither is skipped without
        // using up a degree.
        const int got = std::sscanf(l, "%f/%f", &a, &b);
        if (got == 1)
            table.deviation[degree] = a / 100.0f - float(degree);
        else if (got == 2 && a > 0 && b > 0)
            table.deviation[degree] = float(12.0 * std::log2(double(a) / double(b))) - float(degree);
        else
            continue;
        ++degree;
    }
}

// The table starts zeroed, so whatever the file does not mention has no deviation and the
// description is empty.
X7ContentItem* tuningItem(const std::string& path, const uint8_t* bytes, int64_t size, bool scala)
{
    // Item data is freed as bytes: the table lives in a byte array of its size.
    auto* bytesOfTable = new uint8_t[sizeof(X7TuningTable)]();
    auto* table = reinterpret_cast<X7TuningTable*>(bytesOfTable);
    const std::vector<std::string> lines = linesOf(bytes, size);
    scala ? readScl(*table, lines) : readTun(*table, lines);
    auto* item = new X7ContentItem(path.c_str());
    item->setData(bytesOfTable, int32_t(sizeof *table));
    return item;
}

X7ContentItem* renderRegions(X7ContentCache* cache, const std::string& request, bool share);

} // namespace

namespace content {

// Returns null when nothing could be loaded. quiet leaves out the notice about a file that cannot
// be opened and passes a length limit to the sample reader; LoadFailed is sent either way.
X7ContentItem* load(X7ContentCache* cache, const char* request, bool share, bool quiet)
{
    if (!cache || !request || !*request)
        return nullptr;
    std::string path(request);
    std::replace(path.begin(), path.end(), '\\', '/');
    // Held until the return, so two threads asking for the same file cannot both miss it in the
    // cache and load it twice. It is recursive, so a nested load on the same thread does not
    // block.
    std::lock_guard<std::recursive_mutex> lock(cache->mutex());
    if (path[0] == 0x01)
        return renderRegions(cache, path, share);

    x7DebugPrintf(X7DebugLevel::Content, "  content::load %s", path.c_str());
    X7PathHandler* handler = cache->pathHandler();
    // Done before the lookup, because the adjusted path is the cache key. A null result keeps the
    // path as it is.
    if (path[0] == '/' || isDrivePath(path.c_str())) {
        if (const char* adjusted = handler->adjustPath(path.c_str()))
            path = adjusted;
    }
    if (X7ContentItem* shared = cache->find(path.c_str(), quiet))
        return shared;

    FilePtr file(handler->openRead(path.c_str()));
    if (!file) {
        x7DebugPrintf(X7DebugLevel::Content, "Could not open file");
        if (!quiet)
            cache->notify(X7ContentListener::OpenFailed, path.c_str());
        return nullptr;
    }
    const int64_t size = file->size();
    const uint32_t extension = extensionOf(path);

    // Always returns, so that REX files are not offered to the sample reader or handed out as
    // plain bytes.
    if (extension == x7Tag(".rex") || extension == x7Tag(".rx2") || extension == x7Tag(".rcy")) {
        int64_t got = 0;
        std::unique_ptr<uint8_t[]> bytes(x7ReadWholeFile(file.get(), got, 0));
        file.reset();
        if (!bytes) {
            cache->notify(X7ContentListener::LoadFailed, path.c_str());
            return nullptr;
        }
        std::unique_ptr<SampleREX> rex(new SampleREX(path.c_str()));
        std::snprintf(rex->message, sizeof rex->message, "No REX support");
        x7DebugPrintf(X7DebugLevel::Always, "%s", rex->message);
        cache->notify(X7ContentListener::LoadFailed, path.c_str());
        return nullptr;
    }

    {
        auto* sample = new Sample(path.c_str());
        SampleFile reader;
        const bool usable = reader.load(sample, file.get(), size, quiet ? QuietSecondsLimit : 0.0f,
                                        cache->floatDataAllowed());
        // The error text decides how an unusable result is taken: with text the load has failed,
        // without it the file is no sample and the code below goes on. Beside a usable sample the
        // text is only logged.
        if (*reader.errorText())
            x7DebugPrintf(X7DebugLevel::Content, "%s", reader.errorText());
        if (usable) {
            file.reset();
            // A cut preview is not the file: a later full request must not find it.
            const bool shareThis = share && sample->framesNotLoaded == 0;
            return cache->registerItem(sample, shareThis, quiet);
        }
        X7ContentItem::release(sample);
        if (*reader.errorText()) {
            file.reset();
            cache->notify(X7ContentListener::LoadFailed, path.c_str());
            return nullptr;
        }
    }

    if (size > MaxOtherContentBytes) {
        x7DebugPrintf(X7DebugLevel::Content, "File is too big");
        return nullptr;
    }
    int64_t got = 0;
    uint8_t* bytes = x7ReadWholeFile(file.get(), got, 0);
    file.reset();
    if (!bytes) {
        if (size > 0)
            x7DebugPrintf(X7DebugLevel::Content, "Could not read file");
        return nullptr;
    }
    // Frees the bytes on each way out. Sample maps and tuning tables must not keep a pointer to
    // them after construction; only a plain item takes them over, through release().
    std::unique_ptr<uint8_t[]> owned(bytes);
    X7ContentItem* item = nullptr;
    if (extension == x7Tag(".sfz") || extension == x7Tag(".fxp")) {
        SampleMap* map = extension == x7Tag(".sfz")
                             ? static_cast<SampleMap*>(new SampleMapSFZ(
                                   path.c_str(), reinterpret_cast<const char*>(bytes), got, cache))
                             : new SampleMapHalion(path.c_str(), bytes, got, cache);
        // A map without entries is given up and never reaches the cache.
        if (map->entryCount() == 0) {
            delete map;
            return nullptr;
        }
        item = map;
    } else if (extension == x7Tag(".tun") || extension == x7Tag(".scl")) {
        item = tuningItem(path, bytes, got, extension == x7Tag(".scl"));
    } else {
        item = new X7ContentItem(path.c_str());
        item->setData(owned.release(), int32_t(got));
    }
    return cache->registerItem(item, share, quiet);
}

// Adds the mono frames first to end - 1 of a file to every stride-th float of destination. It adds
// rather than assigns, so overlapping regions mix and the caller must have set the buffer to zero.
// On failure the buffer is left unchanged.
void renderRegionFile(const char* line, int first, int end, float* destination, int stride)
{
    std::string path(line ? line : "");
    const auto control = std::find_if(path.begin(), path.end(), [](char c) { return uint8_t(c) < 32; });
    path.erase(control, path.end());
    FilePtr file(x7OpenFile(path.c_str(), 0));
    if (!file || first < 0 || end < first || !destination || stride < 1)
        return;
    const int64_t fileSize = file->size();
    SampleFileReadDataLater reader;
    Sample scratch(path.c_str());
    // Used only to learn where the samples lie and how they are stored; its result is not needed,
    // as foundData is checked below.
    reader.load(&scratch, file.get(), fileSize, 0.0f, true);
    int depth = uint8_t(scratch.bitDepth);
    int64_t start, limit;
    bool bigEndian;
    // The size decides the raw format: with end = 1000 a file under 3000 bytes cannot hold that
    // many 24-bit samples and is taken as 16-bit.
    if (!reader.foundData || (depth != 16 && depth != 24)) {
        // Not a file the reader knows: raw big-endian mono data.
        depth = fileSize < 3 * int64_t(end) ? 16 : 24;
        start = int64_t(first) * depth / 8;
        limit = fileSize;
        bigEndian = true;
    } else {
        start = reader.dataOffset + int64_t(first) * depth / 8;
        limit = reader.dataOffset + reader.dataSize;
        bigEndian = reader.swap;
    }
    const int bytesPerSample = depth / 8;
    int64_t count = int64_t(end) - first;
    const int64_t available = std::max<int64_t>(0, limit - start);
    // Only whole samples count: 301 bytes at 24 bits give 100. A start behind the data gives 0,
    // and the rest of the region stays silent.
    if (available < count * bytesPerSample) {
        std::fprintf(stderr, "The number of frames given to us by ProTools exceeds the length of the file\n"
                             "Reading as much as possible\n");
        count = available / bytesPerSample;
    }
    if (count <= 0 || !file->seek(start))
        return;
    std::vector<uint8_t> bytes(size_t(count * bytesPerSample));
    // A short read adds nothing at all.
    if (file->read(bytes.data(), int64_t(bytes.size())) != int64_t(bytes.size()))
        return;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = &bytes[size_t(i * bytesPerSample)];
        float v;
        if (depth == 16) {
            // The cast to int16_t restores the sign: bytes FF FF become -1. Scaling maps -32768 to
            // -1.0.
            const int16_t s = int16_t(bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
            v = float(s) * (1.0f / 32768.0f);
        } else {
            int32_t s = bigEndian ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[2] << 16 | p[1] << 8 | p[0]);
            // Sign extension by hand from bit 23: 0xFFFFFF becomes 16777215 - 16777216 = -1.
            if (s & 0x800000)
                s -= 0x1000000;
            v = float(s) * (1.0f / 8388608.0f);
        }
        destination[i * stride] += v;
    }
}

} // namespace content

namespace {

// start is the position in the output, first and end the range in the source file, with end
// excluded. All three count frames. channel is 1 for right, otherwise 0.
struct RegionLine
{
    int start, first, end;
    std::string file;
    int channel;
};

// A name that could leave the session folder is refused.
bool isSafeRegionName(const std::string& name)
{
    // Two dots are refused anywhere, so "take..2" fails as well.
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || c == ':' || uint8_t(c) < 32; });
}

// Returns 1 for right, 0 for left and -1 without a mark. The distances 6 and 7 assume a
// three-letter extension: "Kick.R.wav" ends in the six characters ".R.wav".
int channelOf(const std::string& file)
{
    auto marks = [&](size_t tail, const char* mark) {
        return file.size() >= tail && file.compare(file.size() - tail, std::strlen(mark), mark) == 0;
    };
    if (marks(6, ".R.") || marks(7, ".Rs."))
        return 1;
    if (marks(6, ".L.") || marks(7, ".Ls."))
        return 0;
    return -1;
}

bool fileExists(const std::string& path)
{
    std::unique_ptr<X7File> f(x7OpenFile(path.c_str(), 0));
    return bool(f);
}

// The first line holds byte 1, the sample rate, one separator and the output name; each further
// line holds start, first and end, then a tab and the source file. Returns null when no region is
// valid or no output name can be found.
X7ContentItem* renderRegions(X7ContentCache* cache, const std::string& request, bool share)
{
    std::unique_ptr<ProToolsRegion> region(new ProToolsRegion(""));
    region->cache = cache;
    const std::vector<std::string> lines =
        linesOf(reinterpret_cast<const uint8_t*>(request.data()), int64_t(request.size()));
    auto untilControl = [](const std::string& s) {
        // Byte 1 is let through because the first line begins with it.
        const auto c = std::find_if(s.begin(), s.end(), [](char ch) { return uint8_t(ch) < 32 && ch != 1; });
        return std::string(s.begin(), c);
    };
    const std::string head = untilControl(lines[0]);
    int rate = 0, used = 0;
    // %n stores the characters consumed and is not part of the result. For byte 1 followed by
    // "48000 Take" used is 5, and the name starts at index 2 + 5 = 7.
    if (std::sscanf(head.c_str() + 1, "%d%n", &rate, &used) != 1 || rate < 40000 || rate > 1000000)
        return nullptr;
    const std::string name = head.size() > size_t(2 + used) ? head.substr(size_t(2 + used)) : std::string();

    std::vector<RegionLine> regions;
    int smallest = INT32_MAX;
    bool left = false, right = false;
    for (size_t i = 1; i < lines.size(); ++i) {
        RegionLine r{};
        const std::string& text = lines[i];
        if (std::sscanf(text.c_str(), "%d %d %d", &r.start, &r.first, &r.end) != 3)
            continue;
        // Counts and offsets must not run backwards.
        if (r.first < 0 || r.end < r.first || r.start < 0)
            continue;
        const size_t tab = text.find('\t');
        if (tab == std::string::npos)
            continue;
        r.file = untilControl(text.substr(tab + 1));
        const int marked = channelOf(r.file);
        r.channel = marked == 1 ? 1 : 0;
        if (marked == 0)
            left = true;
        if (marked == 1)
            right = true;
        // Two neighbouring lines with the same range are taken as a stereo pair even without
        // marks: the second goes to the other channel. This ends once both sides have been seen;
        // later lines go by their marks alone.
        if (!regions.empty()) {
            const RegionLine& before = regions.back();
            if (before.start == r.start && before.first == r.first && before.end == r.end &&
                !(left && right)) {
                left = right = true;
                r.channel = 1 - before.channel;
            }
        }
        smallest = std::min(smallest, r.start);
        regions.push_back(r);
    }
    if (regions.empty())
        return nullptr;
    // Marks on one side only still give a mono result, and r.channel is then not used.
    const int channels = left && right ? 2 : 1;
    int64_t frames = 0;
    for (RegionLine& r : regions) {
        // Moves the earliest region to frame 0: starts 5000 and 8000 become 0 and 3000.
        r.start -= smallest;
        frames = std::max(frames, int64_t(r.start) + (int64_t(r.end) - r.first));
    }
    // An item's byte count is 32-bit: longer renders are refused like those over 1000 s.
    if (frames <= 0 || frames > int64_t(rate) * 1000 || frames * channels * 4 > INT32_MAX)
        return nullptr;

    region->sampleRate = float(rate);
    region->channels = channels;
    region->frames = int32_t(frames);
    region->bitDepth = 32;
    region->declaredBitDepth = 32;
    // The zeroes are needed because the regions are added to the buffer. region takes it over
    // before rendering, so the returns further down do not leak it.
    auto* audioBytes = new uint8_t[size_t(frames * channels) * sizeof(float)]();
    auto* audio = reinterpret_cast<float*>(audioBytes);
    region->setData(audioBytes, int32_t(frames * channels * 4));
    // The output is interleaved: a right-channel region starting at frame 100 begins at float 100
    // * 2 + 1 = 201. A source file that cannot be opened leaves silence.
    for (const RegionLine& r : regions)
        content::renderRegionFile(r.file.c_str(), r.first, r.end,
                                  audio + int64_t(r.start) * channels + (channels == 2 ? r.channel : 0),
                                  channels);

    X7PathHandler* handler = cache->pathHandler();
    std::unique_ptr<char[]> folder(handler->expandVariable("%Session"));
    if (!folder) {
        x7DebugPrintf(X7DebugLevel::Always, "Render PT regions: No session path");
        return nullptr;
    }
    std::string base(folder.get());
    if (base.empty() || base.back() != '/')
        base += '/';
    if (!isSafeRegionName(name)) {
        x7DebugPrintf(X7DebugLevel::Always, "Render PT regions: Could not create %s",
                      (base + name + ".wav").c_str());
        return nullptr;
    }
    std::string target = base + name + ".wav";
    // An existing file is not overwritten: "Take.wav" is followed by "Take.1.wav" and so on to
    // "Take.999.wav", after which the render is given up.
    if (fileExists(target)) {
        bool found = false;
        for (int n = 1; n <= 999 && !found; ++n) {
            const std::string candidate = base + name + "." + std::to_string(n) + ".wav";
            if (!fileExists(candidate)) {
                target = candidate;
                found = true;
            }
        }
        if (!found) {
            x7DebugPrintf(X7DebugLevel::Always, "Render PT regions: Could not create %s", target.c_str());
            return nullptr;
        }
    }
    region->setPath(target.c_str());
    // If the file cannot be opened the region is still returned, with its audio in memory.
    if (X7File* out = x7OpenFile(target.c_str(), 1)) {
        X7WaveWriter writer(out, true);
        const int64_t samples = frames * channels;
        if (cache->floatDataAllowed()) {
            X7WaveWriter::writeHeader(out, channels, rate, 32);
            uint8_t chunk[8] = {'d', 'a', 't', 'a'};
            // Fits 32 bits because the length was checked above. The size is stored low byte
            // first: 4000 becomes A0 0F 00 00.
            const uint32_t bytes = uint32_t(samples * 4);
            for (int i = 0; i < 4; ++i)
                chunk[4 + i] = uint8_t(bytes >> (8 * i));
            out->write(chunk, 8);
            out->write(audio, samples * 4);
        } else {
            writer.writeHeader(channels, rate);
            writer.write(audio, samples);
        }
        writer.close();
    }
    // load looks items up by the adjusted path, so the region must carry the same form. The text
    // is copied first in case adjusted points into the path being replaced.
    if (const char* adjusted = handler->adjustPath(region->path()))
        region->setPath(std::string(adjusted).c_str());
    if (!share) {
        region->cache = nullptr;
        return region.release();
    }
    ProToolsRegion* result = region.release();
    result->cache = nullptr;
    return cache->registerItem(result, true, false);
}

} // namespace
