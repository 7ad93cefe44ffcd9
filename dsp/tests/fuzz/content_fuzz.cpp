// Maps, tuning tables and the files they name come from drives: content loading must take any
// bytes in any of its formats, and release everything it loaded.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7Debug.h"

#include <string>

namespace {

// Every path opens the fuzzer's bytes.
ContentTest::Bytes g_input;

class InputHandler : public X7PathHandler
{
public:
    // Whatever path is asked for, the file holds the whole of g_input, so a file named inside a
    // loaded map gets the same bytes as the map itself.
    X7File* openRead(const char*) override { return new ContentTest::MemoryFile(g_input); }
};

const char* const kExtensions[] = {"map.sfz", "zone.fxp", "scale.tun", "scale.scl", "sample.wav", "data.bin"};

QByteArray withKind(char kind, const std::string& text)
{
    // Both parts are built with explicit lengths, since kind may be 0 and the text may hold zero
    // bytes, as the second seed does.
    return QByteArray(1, kind) + QByteArray(text.data(), int(text.size()));
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    seeds.add(withKind(0, "<group> lokey=40\n<region> sample=a b 0.wav key=C4 volume=-6 // x\n<region>sample=c"));
    std::string halion(60, '\0');
    // The first tag lands at offset 60, the second at 68 and the path at 84.
    halion += "HaPa";
    halion += std::string(4, '\0') + "HaSm" + std::string(4, '\x7f') + std::string(8, '\0') + "x/Samples/y.wav";
    halion += std::string(2000, '\x01');
    seeds.add(withKind(1, halion));
    seeds.add(withKind(2, ";\n; Equal\nbasefreq=8.1758\nnote 0=0\nnote 12=1200\nnote 5=99999\n"));
    seeds.add(withKind(3, "! c\ndesc\n 3\n3/2\n100.0\n2/0\n"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    x7SetDebugSink([](const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    g_input.assign(data + 1, data + size);
    X7ContentCache cache(new InputHandler);
    // The first byte picks the format and the rest is the file: 2 gives scale.tun, and 7 wraps to
    // zone.fxp. The divisor must match the number of entries in kExtensions.
    const char* path = kExtensions[data[0] % 6];
    if (X7ContentItem* item = content::load(&cache, path, true, false)) {
        if (auto* map = dynamic_cast<SampleMap*>(item))
            map->lookup(60, 100);
        X7ContentItem::release(item);
    }
    for (int pass = 0; pass < 6; ++pass)
        cache.idle();
    // This also runs when load() returned null, so a failed load may leave nothing in the cache
    // either.
    qm25fuzz::check(cache.itemCount() == 0, "every item unloads once released");
    return 0;
}
