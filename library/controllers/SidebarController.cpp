#include "library/controllers/SidebarController.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/StringListTranslator.h"
#include "core/util/ConfigAccessors.h"

namespace {

const QString kTessel = QStringLiteral("Tessel");
const QString kStreaming = QStringLiteral("Streaming");

} // namespace

SidebarController::SidebarController(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : QObject(nullptr), RefcountedStateNode(parent, std::string(), stateMap)
{
    m_collections = createProperty("Collections", StateValue::fromQStringList(QStringList()), Observe);
    m_categories =
        createProperty("CollectionCategories", StateValue::fromQStringList({kTessel, kStreaming}), Observe);
    if (stateMap && isPlayerOrConsole(stateMap) && m_collections) {
        m_filter = vey::makeRefcounted<CollectionsPropertyFilter>(stateMap);
        m_collections->addFilter(m_filter.get());
    }
}

SidebarController::~SidebarController()
{
    if (m_filter)
        m_filter->detach();
}

QString SidebarController::selectedEntry(const vey::refptr<Property>& list)
{
    const vey::refptr<StringListTranslator> translator = translatorCast<StringListTranslator>(list);
    if (!translator)
        return QString();
    const QStringList entries = translator->entries();
    const int index = translator->currentIndex();
    return index >= 0 && index < entries.size() ? entries.at(index) : QString();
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
    const int found = entries.indexOf(selected);
    const int index = found >= 0 ? found : fallbackIndex;
    translator->setQStringListWithIndex(entries, index, index);
}

EmbeddedSidebarController::EmbeddedSidebarController(vey::INode* parent,
                                                     const vey::refptr<StateMap>& stateMap,
                                                     QObject* streaming)
    : SidebarController(parent, stateMap), m_streaming(streaming)
{
    updateCollections();
}

QStringList EmbeddedSidebarController::localCollections()
{
    return {QStringLiteral("Crates"), QStringLiteral("Playlists"), QStringLiteral("Hotlist"),
            QStringLiteral("Files"), QStringLiteral("Search")};
}

bool EmbeddedSidebarController::streamingSelected() const
{
    return m_streaming && selectedEntry(collectionCategories()) == kStreaming;
}

void EmbeddedSidebarController::updateCollections()
{
    m_selectionByCategory.insert(m_categoryKey, selectedEntry(collections()));
    m_categoryKey = streamingSelected() ? m_streaming->property("currentService").toString() : kTessel;
    // The streaming services' own collections are listed by their side; none is active here
    // without a provider model.
    const QStringList entries = streamingSelected() ? QStringList() : localCollections();
    if (!m_selectionByCategory.contains(m_categoryKey))
        m_selectionByCategory.insert(m_categoryKey, QString());
    setCollections(entries, m_selectionByCategory.value(m_categoryKey), 0);
}

void EmbeddedSidebarController::backToTessel()
{
    if (const vey::refptr<StringListTranslator> categories =
            translatorCast<StringListTranslator>(collectionCategories()))
        categories->setString(kTessel);
}

void EmbeddedSidebarController::categoriesChanged()
{
    emit collectionCategoriesChanged();
    updateCollections();
}

void EmbeddedSidebarController::onCollectionsChanged()
{
    const bool hotList = selectedEntry(collections()) == QLatin1String("Hotlist");
    if (hotList != m_isHotList) {
        m_isHotList = hotList;
        emit isCurrentCollectionHotListChanged(hotList);
    }
    emit collectionsChanged();
}
