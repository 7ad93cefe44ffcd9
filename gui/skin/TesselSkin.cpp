#include "gui/skin/TesselSkin.h"

#include "gui/application/SkinDirectory.h"
#include "gui/skin/TesselScheme.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/thread/ThreadHop.h"
#include "translators/StringListTranslator.h"

#include <QSettings>

namespace {

const char* const SkinSetting = "Skin";
const char* const DefaultSkin = "VEYDJ";

} // namespace

TesselSkin::TesselSkin(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : StateNode(parent, "Skin", stateMap, AddToParent)
{
    const QDir inUse = skinDirectory();
    m_scheme = vey::makeRefcounted<TesselScheme>(this, inUse.path(), stateMap);
    // Only skins that can be shown are offered; the one shown is marked, also when it is shown
    // in place of a remembered choice that is gone.
    const QStringList skins = loadableSkins();
    const QString remembered =
        QSettings().value(QLatin1String(SkinSetting), QLatin1String(DefaultSkin)).toString();
    int index = skins.indexOf(inUse.dirName());
    if (index < 0)
        index = skins.indexOf(remembered);
    // Always the current list and the skin in use, whatever a state file holds.
    m_select =
        createPropertyWithOptions("Select", StateValue::fromQStringListWithIndex(index, index, skins, true),
                                  Observe, true, false, false);
    // A skin shown in place of the remembered one is marked, not remembered: the remembered one
    // may come back.
    if (index >= 0 && skins[index] != remembered)
        m_skinName = skins[index];
    // The first notice came before the handle was kept: the choice takes effect now.
    onSelect();
}

TesselSkin::~TesselSkin()
{
    if (m_select)
        m_select->removeObserver(this);
    m_select.reset();
    m_scheme.reset();
}

QDir TesselSkin::skinDirectory() const
{
    return ::skinDirectory(stateMap().get());
}

void TesselSkin::stateChanged(Property* property)
{
    if (property != m_select.get())
        return;
    // The skin choice may be written by a controller's thread; settings, schemes and the
    // reload belong to the GUI thread.
    runOnOwnThread(this, [](TesselSkin* skin) { skin->onSelect(); });
}

void TesselSkin::onSelect()
{
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_select);
    if (!list)
        return;
    const QString name = list->string();
    if (name == m_skinName)
        return;
    m_skinName = name;
    QSettings().setValue(QLatin1String(SkinSetting), name);
    if (m_scheme)
        m_scheme->loadSchemes(skinDirectory().path());
    emit skinChanged();
}
