// Patch documents come from drives and from other players: the XML reader, the writer and the
// patch loader must take any bytes without reading past them, and what the writer makes of a
// tree must read back.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/patch/X7Xml.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

QByteArray text(const std::string& s)
{
    return QByteArray(s.data(), static_cast<int>(s.size()));
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // A document as the writer makes it, and the reader's edge cases.
    X7XmlNode root("X7Patch", nullptr, false);
    X7XmlNode::add(&root, "Version", "1.0", X7XmlNode::Attribute | X7XmlNode::Append);
    X7XmlNode* part = X7XmlNode::add(&root, "X7Part", nullptr, X7XmlNode::Append);
    X7XmlNode::add(part, "Type", "Compressor", X7XmlNode::Attribute | X7XmlNode::Append);
    X7XmlNode::add(part, "Name", "A \"quoted\" <name>", X7XmlNode::Attribute | X7XmlNode::Append);
    X7XmlNode::add(part, "Threshold", "0.25", X7XmlNode::Append);
    X7XmlNode::add(&root, "Comment", "it's & more", X7XmlNode::Append);
    std::size_t length = 0;
    std::unique_ptr<char[]> written(x7WriteXmlDocument(&root, length, "UTF-8"));
    seeds.add(QByteArray(written.get(), static_cast<int>(length)));
    seeds.add(
        text("\n <?xml version=\"1.0\"?><X7Patch><X7Part Type=\"X7Part\" Children=\"3\"/><Level>1,5</Level>"
             "<X7System Debug=\"abc\"/><KnobName3>3</KnobName3><LogoBitmap>0A1</LogoBitmap></X7Patch>"));
    seeds.add(
        text("<X7Patch><X7Part Type=\"Arpeggiator\" Children=\"9\"/><X7Part Type=\"NoSuch\"/></X7Patch>"));
    seeds.add(text("<a b='1=2' c><d>&amp;&unknown;</d><!-- x > y --><e"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    // Patch loading logs at level 0; the sink keeps the run quiet.
    x7SetDebugSink([](const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes are copied without a terminator, so reading past them is a finding.
    std::unique_ptr<char[]> bytes(new char[size ? size : 1]);
    std::memcpy(bytes.get(), data, size);

    std::unique_ptr<X7XmlNode> tree(x7ParseXmlText(bytes.get(), size, nullptr));
    if (tree && tree->name && *tree->name) {
        std::size_t length = 0;
        std::unique_ptr<char[]> written(x7WriteXmlDocument(tree.get(), length, nullptr));
        qm25fuzz::check(written != nullptr, "a named root is written");
        std::unique_ptr<X7XmlNode> again(x7ParseDocument(written.get(), length));
        qm25fuzz::check(again && again->name, "the written text reads back");
    }

    static X7Instance instance;
    if (X7Patch* patch = instance.loadPatch(bytes.get(), static_cast<int>(size)))
        patch->release();
    x7SetDebugMask(0);
    return 0;
}
