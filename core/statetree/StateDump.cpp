/*
 * Turns a branch of the state map into text, one "path<tab>display text" line per leaf, and saves
 * it through writeFileAtomically. Two walks share writeLeaf and childEntries: writeStateDump
 * follows paths that end in "/", while writeSchemeEntries follows child lists whose entries may be
 * absolute paths. Both ask hasProperty before findProperty, because looking up a missing path
 * would create it. The two file functions collect the whole text in memory and touch the file
 * once, at the end.
 */
#include "core/statetree/StateDump.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/util/AtomicFile.h"
#include "core/util/LoggingCategories.h"

#include <QTextStream>

namespace {

// "key<tab>display text", so that a dump can be read back ("key<tab>#aarrggbb" for colours).
void writeLeaf(QTextStream& stream, StateMap* stateMap, const QString& path, const QByteArray& key)
{
    vey::refptr<Translator> translator = stateMap->findProperty(key)->translator();
    // A property without a translator still gets its line, with nothing after the tab.
    stream << path << '\t' << (translator ? translator->string() : QString()) << '\n';
}

// The entries of a child list; null for a property of another type.
vey::refptr<ChildListTranslator> childEntries(Property* list)
{
    return list->type() == StateTag::ChildList ? toChildListTranslator(list)
                                               : vey::refptr<ChildListTranslator>();
}

} // namespace

bool writeStateDump(QTextStream& stream, StateMap* stateMap, const QString& path)
{
    if (!stateMap)
        return false;
    // "/a/b/" gives "/a/b"; a path without a slash stays whole, since left(-1) returns the full
    // string.
    const QString leaf = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QByteArray leafKey = leaf.toUtf8();
    if (stateMap->hasProperty(leafKey)) {
        writeLeaf(stream, stateMap, leaf, leafKey);
        return true;
    }
    const QByteArray childListKey = (path + QStringLiteral("children")).toUtf8();
    // A node without a children property is an empty branch, not a failure.
    if (!stateMap->hasProperty(childListKey))
        return true;
    vey::refptr<Property> childList = stateMap->findProperty(childListKey);
    vey::refptr<ChildListTranslator> entries = childEntries(childList.get());
    if (!entries)
        return false;
    const QStringList names = stringListFromCallback(entries.get());
    for (const QString& name : names) {
        // Child "x" of "/a/" is visited as "/a/x/". The first failing child ends the walk, and
        // lines already written stay in the stream.
        if (!writeStateDump(stream, stateMap, path + name + QLatin1Char('/')))
            return false;
    }
    return true;
}

bool writeStateDumpFile(const QString& fileName, StateMap* stateMap, const QString& path)
{
    QByteArray bytes;
    QTextStream stream(&bytes, QIODevice::WriteOnly);
    stream.setCodec("UTF-8");
    const bool written = writeStateDump(stream, stateMap, path);
    // The stream buffers its output; without the flush the last lines could be absent from bytes.
    stream.flush();
    // Saved even after a failed branch: the lines written so far are what the dump gives.
    QString error;
    if (!writeFileAtomically(fileName, bytes, &error)) {
        qCWarning(lcStateMap).noquote()
            << QStringLiteral("State dump \"%1\" not saved: %2").arg(fileName, error);
        return false;
    }
    // False here means an incomplete dump, although the file was saved.
    return written;
}

namespace {

void writeSchemeEntries(QTextStream& stream, StateMap* stateMap, const QString& node,
                        const QString& childList, int depth)
{
    // A child list naming its own node must not recurse for ever.
    if (depth > 64 || !stateMap->hasProperty(childList.toUtf8()))
        return;
    vey::refptr<Property> list = stateMap->findProperty(childList.toUtf8());
    vey::refptr<ChildListTranslator> entries = childEntries(list.get());
    if (!entries)
        return;
    for (const QString& name : stringListFromCallback(entries.get())) {
        // Below node "/s", the name "/t/c" is used as it stands and "c" becomes "/s/c".
        const QString path = name.startsWith(QLatin1Char('/')) ? name : node + QLatin1Char('/') + name;
        const QByteArray key = path.toUtf8();
        if (stateMap->hasProperty(key))
            writeLeaf(stream, stateMap, path, key);
        else
            writeSchemeEntries(stream, stateMap, path, path + QStringLiteral("/children"), depth + 1);
    }
}

} // namespace

bool saveSchemeFile(const QString& fileName, StateMap* stateMap, const QString& root)
{
    if (!stateMap)
        return false;
    QByteArray bytes;
    QTextStream stream(&bytes, QIODevice::WriteOnly);
    QString node = root;
    // Root "/s/" gives node "/s", so a relative name joins with one slash; the list key still uses
    // the root as passed, "/s/children".
    while (node.endsWith(QLatin1Char('/')))
        node.chop(1);
    writeSchemeEntries(stream, stateMap, node, root + QStringLiteral("children"), 0);
    stream.flush();
    QString error;
    if (!writeFileAtomically(fileName, bytes, &error)) {
        qCWarning(lcStateMap).noquote() << QStringLiteral("Scheme \"%1\" not saved: %2").arg(fileName, error);
        return false;
    }
    // Missing or wrongly typed child lists are skipped without a word, so true tells only that the
    // file was saved.
    return true;
}
