/*
 * Keeps a list of collections and a list of categories as properties, and rewrites the entries and
 * selection of the first as outside state changes. The base class passes property changes to two
 * virtual hooks, and its subclasses write the list through setCollections. The desktop variant
 * builds the list from remembered preference flags and starts or interrupts imports when one
 * flips. The embedded variant swaps between a fixed local list and the streaming side's,
 * remembering a selection for each category key.
 */
#include "library/controllers/SidebarController.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/ConfigAccessors.h"
#include "library/controllers/IntegrationController.h"
#include "library/controllers/LibrarianControllerSupport.h"
#include "library/models/BrowserConstants.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QMetaObject>
#include <QVariantList>

namespace collection = browserconstants::collection;

SidebarController::SidebarController(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : QObject(nullptr), RefcountedStateNode(parent, std::string(), stateMap)
{
    m_collections = createProperty("Collections", StateValue::fromQStringList(QStringList()), Observe);
    m_categories = createProperty(
        "CollectionCategories",
        StateValue::fromQStringList({QString(collection::Tessel), QString(collection::Streaming)}), Observe);
    if (stateMap && isPlayerOrConsole(stateMap) && m_collections) {
        m_filter = vey::makeRefcounted<CollectionsPropertyFilter>(stateMap);
        m_collections->addFilter(m_filter.get());
    }
}

SidebarController::~SidebarController()
{
    // The filter is refcounted and another holder could keep it alive past this object, so it is
    // detached explicitly instead of relying on its destructor.
    if (m_filter)
        m_filter->detach();
}

QString SidebarController::selectedEntry(const vey::refptr<Property>& list)
{
    return librarianControllerSupport::selectedEntry(list);
}

void SidebarController::stateChanged(Property* property)
{
    if (property == m_categories.get())
        categoriesChanged();
    else if (property == m_collections.get())
        onCollectionsChanged();
}

void SidebarController::setCollections(const QStringList& entries, const QString& selected, int fallbackIndex)
{
    const vey::refptr<StringListTranslator> translator = translatorCast<StringListTranslator>(m_collections);
    if (!translator)
        return;
    // An empty name is not looked up and goes straight to the fallback. With Crates, Playlists,
    // Files and the name Playlists the index is 1; for a name not in the list, a fallback of 0
    // gives Crates, and -1 is passed on as it is.
    const int found = selected.isEmpty() ? -1 : entries.indexOf(selected);
    const int index = found >= 0 ? found : fallbackIndex;
    translator->setQStringListWithIndex(entries, index, index);
}

DesktopSidebarController::DesktopSidebarController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                                   std::function<void()> selectRoot,
                                                   IntegrationController* iTunes,
                                                   IntegrationController* serato,
                                                   IntegrationController* traktor,
                                                   IntegrationController* rekordBox)
    : SidebarController(parent, stateMap),
      m_selectRoot(std::move(selectRoot)), m_integrations{
                                               {{collection::ITunes, {}, false, iTunes, true},
                                                {collection::Serato, {}, false, serato, true},
                                                {collection::Traktor, {}, false, traktor, false},
                                                {collection::RekordBox, {}, false, rekordBox, false}}}
{
    // Paired by position with m_integrations: entry i here is the switch of program i there, so
    // both must be reordered together.
    static const char* const preferences[] = {
        "/Client/Preferences/IntegrateITunesLibrary", "/Client/Preferences/IntegrateSeratoLibrary",
        "/Client/Preferences/IntegrateTraktorLibrary", "/Client/Preferences/IntegrateRekordBoxLibrary"};
    for (std::size_t i = 0; i < m_integrations.size(); ++i) {
        Integration& integration = m_integrations[i];
        if (!stateMap)
            continue;
        integration.preference = stateMap->findProperty(QByteArray(preferences[i]));
        const vey::refptr<TwoStateTranslator> flag =
            translatorCast<TwoStateTranslator>(integration.preference);
        // Read before observing starts, so a preference that is already on counts as seen and does
        // not look like a fresh switch that would start an import.
        integration.lastSeen = flag && flag->state();
        integration.preference->addObserver(this);
    }
    setCollections(desktopCollections(), QString(), 0);
}

DesktopSidebarController::~DesktopSidebarController()
{
    // The preferences were given a plain pointer to this object, so it is withdrawn before the
    // object goes. They are null when there was no state map.
    for (Integration& integration : m_integrations)
        if (integration.preference)
            integration.preference->removeObserver(this);
}

// Built from lastSeen and not from the live preferences, so lastSeen must be updated first. Files
// comes last and its index moves: 2 with no program switched on, 4 with two.
QStringList DesktopSidebarController::desktopCollections() const
{
    QStringList entries{collection::Crates, collection::Playlists};
    for (const Integration& integration : m_integrations)
        if (integration.lastSeen)
            entries << integration.name;
    entries << collection::Files;
    return entries;
}

void DesktopSidebarController::stateChanged(Property* property)
{
    SidebarController::stateChanged(property);
    for (Integration& integration : m_integrations)
        if (integration.preference && property == integration.preference.get())
            preferenceChanged(integration);
}

void DesktopSidebarController::preferenceChanged(Integration& integration)
{
    const vey::refptr<TwoStateTranslator> flag = translatorCast<TwoStateTranslator>(integration.preference);
    const bool on = flag && flag->state();
    // A notification that leaves the flag as it was must neither rebuild the list nor touch an
    // import.
    if (on == integration.lastSeen)
        return;
    integration.lastSeen = on;
    // Read before the list is replaced, because the selection is carried over by name.
    const QString selected = selectedEntry(collections());
    const QStringList entries = desktopCollections();
    // A program's tree that was open goes back to the crates' root.
    if (selected == collection::ITunes || selected == collection::Serato || selected == collection::Traktor) {
        setCollections(entries, QString(), 0);
        if (m_selectRoot)
            m_selectRoot();
    } else {
        // Finds the old entry at its new place: Files moves from index 2 to 3 when the first
        // program is switched on.
        setCollections(entries, selected, -1);
    }
    IntegrationController* controller = integration.controller.data();
    // The list has been updated by now; only the import is skipped for programs without one, for a
    // controller that is gone, or while the state map has a deserializer.
    if (!integration.startsUpdate || !controller || (stateMap() && stateMap()->hasDeserializer()))
        return;
    if (!on || controller->isUpdatingDatabase())
        controller->interruptDatabaseUpdate();
    else
        controller->updateDatabase();
}

EmbeddedSidebarController::EmbeddedSidebarController(vey::INode* parent,
                                                     const vey::refptr<StateMap>& stateMap,
                                                     QObject* streaming)
    : SidebarController(parent, stateMap), m_streaming(streaming)
{
    updateCollections();
}

void EmbeddedSidebarController::setStreaming(QObject* streaming)
{
    // The pointer clears itself when the streaming side is destroyed; setting the same one again
    // leaves the list alone.
    if (m_streaming == streaming)
        return;
    m_streaming = streaming;
    updateCollections();
}

QStringList EmbeddedSidebarController::localCollections()
{
    return {collection::Crates, collection::Playlists, collection::Hotlist, collection::Files,
            collection::Search};
}

// A true result also guarantees that m_streaming is not null, which streamingCollections and the
// service lookup in updateCollections rely on.
bool EmbeddedSidebarController::streamingSelected() const
{
    return m_streaming && selectedEntry(collectionCategories()) == collection::Streaming;
}

QStringList EmbeddedSidebarController::streamingCollections() const
{
    QVariantList kinds;
    const QString service = m_streaming->property("currentService").toString();
    // The method is looked up by name at run time; a streaming side without it yields an empty
    // list. The direct connection runs it within this call, so kinds is filled before the loop
    // reads it.
    if (m_streaming->metaObject()->indexOfMethod("activeCollections(QString)") >= 0)
        QMetaObject::invokeMethod(m_streaming.data(), "activeCollections", Qt::DirectConnection,
                                  Q_RETURN_ARG(QVariantList, kinds), Q_ARG(QString, service));
    QStringList entries;
    // The order of the service is kept and unknown kinds are dropped: 2, 7, 1 gives search, then
    // playlists.
    for (const QVariant& kind : qAsConst(kinds)) {
        if (kind.toInt() == 1)
            entries << collection::StreamingPlaylists;
        else if (kind.toInt() == 2)
            entries << collection::StreamingSearch;
    }
    return entries;
}

void EmbeddedSidebarController::updateCollections()
{
    // Saved under the old key, so this must come before m_categoryKey changes. Leaving the local
    // library at Playlists stores Playlists under Tessel, and the return selects it again. When
    // the category stays the same, the selection just saved is the one restored below.
    m_selectionByCategory.insert(m_categoryKey, selectedEntry(collections()));
    const bool streaming = streamingSelected();
    m_categoryKey =
        streaming ? m_streaming->property("currentService").toString() : QString(collection::Tessel);
    const QStringList entries = streaming ? streamingCollections() : localCollections();
    if (!m_selectionByCategory.contains(m_categoryKey))
        m_selectionByCategory.insert(m_categoryKey, QString());
    // A category opened for the first time has an empty name stored and so starts at its first
    // entry.
    setCollections(entries, m_selectionByCategory.value(m_categoryKey), 0);
}

void EmbeddedSidebarController::backToTessel()
{
    // Moves only the category selection; the collections follow once that change reaches
    // categoriesChanged.
    if (const vey::refptr<StringListTranslator> categories =
            translatorCast<StringListTranslator>(collectionCategories()))
        categories->setString(collection::Tessel);
}

void EmbeddedSidebarController::categoriesChanged()
{
    // Emitted before the rebuild, so a directly connected listener still reads the previous
    // category's collections.
    emit collectionCategoriesChanged();
    updateCollections();
}

void EmbeddedSidebarController::onCollectionsChanged()
{
    // The flag is stored before either signal goes out, so listeners read the new value. Its own
    // signal fires only when the flag flips, while collectionsChanged follows every change.
    const bool hotList = selectedEntry(collections()) == collection::Hotlist;
    if (hotList != m_isHotList) {
        m_isHotList = hotList;
        emit isCurrentCollectionHotListChanged(hotList);
    }
    emit collectionsChanged();
}
