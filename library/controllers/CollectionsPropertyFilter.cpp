/*
 * Judges each request to the selector it is attached to while song editing is on. It works out the
 * list index a request asks for, looks that index up in the selector's present entries and
 * compares the text found there with the three permitted names. The edit mode property is looked
 * up when first needed and held weakly, so it may appear after the filter was made.
 */
#include "library/controllers/CollectionsPropertyFilter.h"

#include "library/models/BrowserConstants.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

CollectionsPropertyFilter::CollectionsPropertyFilter(const vey::refptr<StateMap>& stateMap)
    : m_stateMap(stateMap)
{
}

CollectionsPropertyFilter::~CollectionsPropertyFilter() = default;

vey::refptr<Property> CollectionsPropertyFilter::songEditMode()
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    vey::refptr<Property> cached = m_songEditMode.lock();
    // Asked for with hasProperty first, because looking up a missing path would create an empty
    // property there. A null result is not cached, so the next request tries again.
    if (!cached && m_stateMap && m_stateMap->hasProperty(QByteArray("/GUI/SongEditMode"))) {
        cached = m_stateMap->findProperty(QByteArray("/GUI/SongEditMode"));
        m_songEditMode = cached.get();
    }
    return cached;
}

bool CollectionsPropertyFilter::accept(int mode, const State& value)
{
    // A selection arrives as a whole list with its selected index, or as the list's select
    // command (what the selector's translator sends); any other request passes.
    int32_t index = -1;
    if (mode == Store && (value.type == StateTag::StringList || value.type == StateTag::SelectableStringList))
        index = value.readOr<int32_t>(StringListLayout::SelectedIndex, -1);
    else if (mode == Command && value.type == StringListTranslator::Select)
        index = value.readOr<int32_t>(0, -1);
    else
        return true;
    const vey::refptr<Property> editing = songEditMode();
    const vey::refptr<TwoStateTranslator> editMode = translatorCast<TwoStateTranslator>(editing);
    if (!editMode || !editMode->state())
        return true;
    const vey::refptr<StringListTranslator> selector =
        translatorCast<StringListTranslator>(attachedProperty());
    const QStringList entries = selector ? selector->entries() : QStringList();
    // Without a selector the list is empty, so any index, like the -1 of an unreadable value, ends
    // here and passes.
    if (index < 0 || index >= entries.size())
        return true;
    const QString& entry = entries.at(index);
    namespace collection = browserconstants::collection;
    return entry == collection::Crates || entry == collection::Playlists || entry == collection::Ravudedo;
}
