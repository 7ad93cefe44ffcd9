/*
 * Binds a deck's pads to the paths they press and light. Everything is driven by notifications: a
 * new deck type replaces the list of views, the view property then announces its selection, and
 * viewChanged settles the slicer and the old view's loops before applyView retargets the pads.
 * m_currentType and m_currentView hold what was handled last, which lets repeated notifications
 * end early. BPM editing, the pad lock preference and the slicer's fixed state do not bind pads
 * themselves; they select a view and let the same path do the work.
 */
#include "engine/root/DeckPadControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/root/DeckControl.h"
#include "engine/root/PadModeTables.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"

using namespace deckprops;

namespace {

// Indexed by the role values of padtables, so the order must follow those values and not the order
// in which the DeckPad constructor creates the redirects.
const char* const RoleNames[padtables::RoleCount] = {"Action", "ShiftAction", "State",
                                                     "Flash",  "Label",       "Color",
                                                     "Icon",   "BackgroundActive", "Rejected"};

// False for a null pointer too, so callers use it as the null check before they read or write a
// property.
bool hasTranslator(const Property* property)
{
    return property && property->translator();
}

// Both names count as the slicer. A move between them keeps the slicer running and changes just
// its fixed state.
bool isSlicerView(const QString& name)
{
    return name == QLatin1String("SLICER") || name == QLatin1String("FIXED");
}

// An unknown type or an index outside the list gives an empty name. That is the case for view -1,
// before any view was applied, and an empty name matches no branch of endLoopsOfView.
QString viewName(int type, int view)
{
    const padtables::DeckTypePadModes* modes = padtables::deckTypePadModes(type);
    if (!modes || view < 0 || view >= modes->modeNames.size())
        return QString();
    return modes->modeNames.at(view);
}

} // namespace

DeckPad::DeckPad(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
                 int padIndex)
    : RefcountedStateNode(parent, name, stateMap), m_padIndex(padIndex)
{
    m_realPadIndex = createProperty("RealPadIndex", StateValue::makeIntegerWithDefault(0, 0, 16), ForceDefault);
    // Without a state map the redirects stay null, and applyView skips them.
    if (!stateMap)
        return;
    // Created in the order the screen's pad items look them up.
    for (int role : {padtables::Action, padtables::ShiftAction, padtables::Label, padtables::State,
                     padtables::Flash, padtables::Color, padtables::Icon, padtables::BackgroundActive,
                     padtables::Rejected})
        m_redirects[size_t(role)] = stateMap->redirectProperty(propertyPath(RoleNames[role]));
}

DeckPadControl::DeckPadControl(DeckControl* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                               const std::string& name)
    : RefcountedStateNode(parent, name, stateMap), m_parent(parent), m_deckIndex(deckIndex)
{
    const int count = int(padtables::padCount());
    for (int n = 1; n <= count; ++n) {
        // Names count from 1 and indexes from 0: "Pad1" has pad index 0.
        auto pad = vey::makeRefcounted<DeckPad>(this, "Pad" + std::to_string(n), stateMap, n - 1);
        addChild(pad.get());
        m_pads.push_back(pad);
    }
    // The view's notifications reach the control on the idle thread, whoever selects it.
    m_view = createProperty("View", StateValue::fromQStringListWithIndex(0, 0, {}, false),
                            Observe | ForceDefault | Deferred);
    const QString deck = QString::number(deckIndex + 1);
    m_editBpm = lookUp(QStringLiteral("/GUI/TrackDeckEditBPM") + deck, true);
    if (parent) {
        // The type property comes from the parent and not through lookUp, so the observer is added
        // and recorded by hand for the destructor to remove.
        m_deckType = parent->propertyByName("Type");
        if (m_deckType) {
            m_deckType->addObserver(this);
            m_observed.push_back(m_deckType.get());
        }
    }
    m_padLockPreference = lookUp(QStringLiteral("/Client/Preferences/Profile/Application/PadLock"), true);
    const QString track = QStringLiteral("/Engine/Deck%1/Track/").arg(deck);
    // Read and written here but not observed. The fixed state on the next line is observed,
    // because switching it on elsewhere has to bring up the "FIXED" view.
    m_slicerActive = lookUp(track + QStringLiteral("Slicer/Active"), false);
    m_slicerFixed = lookUp(track + QStringLiteral("Slicer/Fixed"), true);
    m_loopRegionCancel = lookUp(track + QStringLiteral("LoopRegionCancel"), false);
    m_loopInState = lookUp(track + QStringLiteral("LoopInState"), false);
    m_deleteLoopIn = lookUp(track + QStringLiteral("DeleteLoopIn"), false);
    // The pads stay unbound until the deck's type is first announced.
}

// The plain pointers in m_observed are still good here, as the member references to the same
// properties are released only after this body. The pads are detached because other holders may
// keep them longer than their parent.
DeckPadControl::~DeckPadControl()
{
    for (Property* p : m_observed)
        p->removeObserver(this);
    for (const auto& pad : m_pads)
        pad->detach(false);
}

// Gives null without a map or when nothing is found. m_observed does not own what it records, so
// the caller has to store the returned reference when it asks for observation.
vey::refptr<Property> DeckPadControl::lookUp(const QString& path, bool observe)
{
    StateMap* map = stateMap().get();
    if (!map)
        return {};
    vey::refptr<Property> p = map->findProperty(path);
    if (p && observe) {
        p->addObserver(this);
        m_observed.push_back(p.get());
    }
    return p;
}

bool DeckPadControl::isSlicerActive() const
{
    return hasTranslator(m_slicerActive.get()) && isOn(m_slicerActive.get());
}

void DeckPadControl::setSlicerActive(bool on)
{
    if (hasTranslator(m_slicerActive.get()))
        setOn(m_slicerActive.get(), on);
}

void DeckPadControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (property == m_deckType.get()) {
        deckTypeChanged();
    } else if (property == m_view.get()) {
        viewChanged();
    } else if (property == m_editBpm.get()) {
        if (!hasTranslator(property) || !hasTranslator(m_view.get()))
            return;
        // The pads show the first view, fixed, while the deck's BPM is being edited.
        if (isOn(property)) {
            // The first view is selected before the property is closed to editing. The end of BPM
            // editing opens it again but does not bring back the view shown earlier.
            selectFirstView();
            if (editable(m_view.get()))
                setEditable(m_view.get(), false);
        } else if (!editable(m_view.get())) {
            setEditable(m_view.get(), true);
        }
    } else if (property == m_padLockPreference.get()) {
        const bool locked = isOn(property);
        // m_padLock starts as false, so a first notification with the preference off does nothing.
        // Later changes select the first view in both directions, on and off.
        if (locked == m_padLock)
            return;
        m_padLock = locked;
        selectFirstView();
    } else if (property == m_slicerFixed.get()) {
        // The text test ends the circle: selecting "FIXED" makes viewChanged switch the fixed
        // state on, which can notify this branch again. Switching the state off selects no view
        // here.
        if (hasTranslator(m_view.get()) && displayText(m_view.get()) != QLatin1String("FIXED") &&
            hasTranslator(property) && isOn(property))
            selectText(m_view.get(), QStringLiteral("FIXED"));
    }
}

void DeckPadControl::selectFirstView()
{
    if (hasTranslator(m_view.get()))
        setSelectedIndex(m_view.get(), 0);
}

void DeckPadControl::deckTypeChanged()
{
    const int type = selectedIndex(m_deckType.get());
    if (type == m_currentType)
        return;
    // Forgetting the view makes the first view of the new list count as a change. With view 0
    // selected before and after, viewChanged would otherwise see 0 == 0, return, and leave the
    // pads bound for the old type.
    m_currentView = -1;
    m_currentType = type;
    if (!hasTranslator(m_view.get()))
        return;
    const padtables::DeckTypePadModes* modes = padtables::deckTypePadModes(type);
    // The new list selects its first view, which the view's own notification applies.
    m_view->setState(StateValue::fromQStringListWithIndex(0, 0, modes ? modes->modeNames : QStringList(), false));
}

void DeckPadControl::viewChanged()
{
    const int view = selectedIndex(m_view.get());
    if (view == m_currentView)
        return;
    const QString oldName = viewName(m_currentType, m_currentView);
    const QString newName = viewName(m_currentType, view);
    // Set before the slicer is switched on below, so that it starts in the right mode. It also
    // covers the move between the two slicer views.
    if (isSlicerView(newName) && hasTranslator(m_slicerFixed.get()))
        setOn(m_slicerFixed.get(), newName == QLatin1String("FIXED"));
    // From "LOOPS" to "SLICER" the loops end and the slicer starts; from "SLICER" to "LOOPS" the
    // slicer stops. "SLICER" to "FIXED" passes neither inner test, and "LOOPS" to "ROLL" touches
    // no slicer state.
    if (isSlicerView(oldName)) {
        if (isSlicerActive() && !isSlicerView(newName))
            setSlicerActive(false);
    } else if (isSlicerView(newName)) {
        endLoopsOfView(oldName);
        if (!isSlicerActive())
            setSlicerActive(true);
    }
    // Must be recorded before applyView, which looks up the descriptor by m_currentView.
    m_currentView = view;
    applyView();
}

// The slicer takes the pads over: what the view left behind was playing must not go on
// underneath it.
void DeckPadControl::endLoopsOfView(const QString& left)
{
    if (left == QLatin1String("LOOPS")) {
        if (hasTranslator(m_loopRegionCancel.get()))
            setOn(m_loopRegionCancel.get(), true);
    } else if (left == QLatin1String("MANUAL")) {
        // The delete trigger is used only while the loop-in state is on; with no such state there
        // is nothing to remove.
        if (hasTranslator(m_loopInState.get()) && isOn(m_loopInState.get()) &&
            hasTranslator(m_deleteLoopIn.get()))
            setOn(m_deleteLoopIn.get(), true);
    } else if (left == QLatin1String("ROLL")) {
        StateMap* map = stateMap().get();
        if (!map)
            return;
        // On the first deck the paths run from "/Engine/Deck1/Track/Loop/QuickLoop1" to
        // "QuickLoop8". Only those that are on are written, so idle ones are left untouched.
        for (int k = 1; k <= 8; ++k) {
            const QByteArray path = QStringLiteral("/Engine/Deck%1/Track/Loop/QuickLoop%2")
                                        .arg(m_deckIndex + 1)
                                        .arg(k)
                                        .toUtf8();
            if (!map->hasProperty(path))
                continue;
            vey::refptr<Property> roll = map->findProperty(path);
            if (hasTranslator(roll.get()) && isOn(roll.get()))
                setOn(roll.get(), false);
        }
    }
}

void DeckPadControl::applyView()
{
    const padtables::PadModeDescriptor* descriptor = padtables::padModeDescriptor(m_currentType, m_currentView);
    for (const auto& pad : m_pads) {
        // The pad index counts from 0 but the deck number from 1, as the deck number goes into
        // property paths.
        const padtables::PadBinding binding = padtables::bindPad(descriptor, pad->padIndex(), m_deckIndex + 1);
        // Each role is retargeted, including those the new view may not use, so that no pad keeps
        // a path of the view before.
        for (int role = 0; role < padtables::RoleCount; ++role)
            if (const auto& redirect = pad->redirects()[size_t(role)])
                redirect->setTarget(binding.paths[size_t(role)]);
        setInteger(pad->realPadIndex(), binding.realPadIndex);
    }
}
