/*
 * Copies tables of names and values into a QML context, so that QML and C++ compare the same
 * strings. Two overloads of one helper do the copying, one for the fixed arrays here and one for
 * the browser's lists; single values are set directly. Call it before loading QML that uses the
 * names, which cannot be resolved until they are set.
 */
#include "gui/application/QmlContextConstants.h"

#include "engine/preferences/PreferenceValues.h"
#include "library/models/BrowserConstants.h"

#include <QQmlContext>
#include <QVariant>

namespace {

// Two pointers to literals, so the tables need no set-up at program start.
struct Constant
{
    const char* name;
    const char* value;
};

const Constant SetFiles[] = {
    {"FileExtensionJsonDrumDeckSet", ".jdrumset"},
    {"FileExtensionDrumDeckSet", ".drumset"},
    {"FileExtensionJsonClipDeckSet", ".jclipset"},
    {"FileExtensionClipDeckSet", ".clipset"},
};

const Constant TouchDrags[] = {
    {"TouchDragListToList", "LIST_TO_LIST"},
    {"TouchDragTracksToList", "TRACKS_TO_LIST"},
    {"TouchDragReorderLists", "LISTS_REORDER"},
    {"TouchDragReorderTracks", "TRACKS_REORDER"},
};

const Constant PreferencesTabs[] = {
    {"PreferencesTabUtility", "Utility"},
    {"PreferencesTabPreferences", "Preferences"},
    {"PreferencesTabAdvance", "Advance"},
    {"PreferencesTabDebug", "Debug"},
};

// The array's size is deduced, so a table can gain a row without a count to keep in step.
template <size_t N> void set(QQmlContext* context, const Constant (&constants)[N])
{
    for (const Constant& constant : constants)
        context->setContextProperty(QString::fromLatin1(constant.name), QString::fromUtf8(constant.value));
}

// The browser's own names, from the tables its controllers compare with.
void set(QQmlContext* context, const std::vector<browserconstants::NamedConstant>& constants)
{
    for (const browserconstants::NamedConstant& constant : constants)
        context->setContextProperty(constant.contextName, constant.value);
}

} // namespace

void setQmlContextConstants(QQmlContext* context, bool playerOrConsole)
{
    if (!context)
        return;
    set(context, browserconstants::dragMimeTypes());
    set(context, browserconstants::focusAreaNames());
    set(context, SetFiles);
    set(context, browserconstants::trackTypeNames());
    set(context, browserconstants::collectionNames());
    context->setContextProperty(QStringLiteral("CollectionsViewIndex"), QVariant(0));
    set(context, TouchDrags);
    // -1 is also the row and column of an invalid QModelIndex.
    context->setContextProperty(QStringLiteral("FilterBoxInvalidModelIndex"), QVariant(-1));
    set(context, browserconstants::jobErrorKeys());
    if (playerOrConsole) {
        // The order of this list matters: 0 is the dynamic mode, 1 two decks, 2 four. value()
        // gives an empty string where the list is shorter, while at() would be out of range.
        const QStringList modes = prefvalues::layerViewModes();
        context->setContextProperty(QStringLiteral("LayerViewModeDynamic"), modes.value(0));
        context->setContextProperty(QStringLiteral("LayerViewMode2Decks"), modes.value(1));
        context->setContextProperty(QStringLiteral("LayerViewMode4Decks"), modes.value(2));
    }
    set(context, PreferencesTabs);
}
