// Assignment scripts from a drive or a user folder as the controller side reads them: both
// passes of the grammar, then the writer over what was read.

#include "core/tests/fuzz/FuzzSupport.h"

#include "assignments/QmlWriter.h"
#include "assignments/Serializer.h"

#include <string>

namespace {

// Takes arbitrary bytes as script text and parses them; a document that parses is written back
// out, and a refused one must give a bounded error text. The seeds are two hand-written scripts,
// and for each that parses, its rewritten form as well, so the parser is also started on the
// writer's own output.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const char* const texts[] = {
        "import QtQuick 2.0\nimport \"Helpers.js\"\nMidiAssignment {\n"
        "  // pads\n  NoteAssignment { channel: 0; note: 36 /* kick */ }\n"
        "  property var range: [0, 127, [1, 2]]\n"
        "  readonly property int count: (1 + 2) * 3\n"
        "  function onNote(ch, value, stamp) { if (value > 0) { deck.play(\"/Deck1/Play\") } }\n"
        "  NumberAnimation on x { duration: 10 }\n"
        "  target: Item { x: 1 }\n}\n",
        "Item {\n  text: \"a // not a comment\"\n  list: [ Item { }, 2, ]\n}\n",
    };
    for (const char* text : texts) {
        seeds.add(QByteArray(text));
        veyAssignments::Serializer serializer;
        std::string error;
        if (serializer.parse(text, error))
            seeds.add(QByteArray::fromStdString(veyAssignments::QmlWriter::toString(serializer.document())));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The size is passed on because the input has no closing zero and may hold zero bytes itself.
    const std::string text(reinterpret_cast<const char*>(data), size);
    veyAssignments::Serializer serializer;
    std::string error;
    // The document is written only after a successful parse. The bound on a refusal allows one
    // extra character, so an empty input may still give an error of length 1.
    if (serializer.parse(text, error))
        (void)veyAssignments::QmlWriter::toString(serializer.document());
    else
        qm25fuzz::check(error.size() <= text.size() + 1, "the error text is a tail of the input");
    return 0;
}
