#include "gui/skin/TesselScheme.h"

#include "gui/application/SchemeFile.h"
#include "core/statetree/StateDump.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/LoggingCategories.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QSettings>

// The built-in scheme sits in this static library; nothing else would pull its resource in.
static void initSchemeResource()
{
    Q_INIT_RESOURCE(scheme);
}

namespace {

const char* const SchemeSetting = "Scheme";
const char* const ColourPattern = "#[0-9a-fA-F]{6,8}";

QString rememberedScheme()
{
    return QSettings()
        .value(QLatin1String(SchemeSetting), QLatin1String(TesselScheme::DefaultName))
        .toString();
}

QString stringOf(const vey::refptr<Property>& property)
{
    return property ? StateValue::stringText(property->currentValue()) : QString();
}

} // namespace

TesselScheme::TesselScheme(vey::INode* skinNode, const QString& skinFolder,
                           const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(skinNode, "Scheme", stateMap), m_skinFolder(skinFolder)
{
    initSchemeResource();
    m_select = createProperty("Select", StateValue::fromQStringListWithIndex(0, 0, {}, false),
                              Observe | ForceDefault);
    const int listed = Observe | ForceDefault | Keep;
    m_save = createProperty("Save", StateValue::makeEmptyString(), listed);
    m_new = createProperty("New", StateValue::makeEmptyString(), listed);
    m_duplicate = createProperty("Duplicate", StateValue::makeEmptyString(), listed);
    m_delete = createProperty("Delete", StateValue::makeActionTriggerValue("", ""), listed);
    m_applyChange = createProperty("ApplyChange", StateValue::makeActionTriggerValue("", ""), listed);
    m_colorList = createProperty("ColorList", StateValue::fromQStringList({}), ForceDefault);

    // Colours that a scheme file may leave out still need a value.
    const State light = StateValue::makeColor(QColor(192, 192, 192, 255));
    const State dark = StateValue::makeColor(QColor(128, 128, 128, 255));
    auto set = [&](const QString& path, const State& colour) {
        stateMap->findProperty(path.toUtf8())->setState(colour);
    };
    for (int i = 1; i <= 8; ++i) {
        set(QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(i), light);
        set(QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/Color%1").arg(i), light);
    }
    for (int i = 1; i <= 4; ++i)
        set(QStringLiteral("/Scheme/Decks/ClipDeck/ClipArea/Clip/Color%1").arg(i), light);
    set(QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/Muted"), dark);
    set(QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/Pattern"), dark);
    set(QStringLiteral("/Scheme/Decks/DrumDeck/PadArea/Pad/PatternActive"), light);

    loadSchemes(QString());
}

TesselScheme::~TesselScheme()
{
    for (const vey::refptr<Property>& p : {m_select, m_save, m_new, m_duplicate, m_delete, m_applyChange})
        if (p)
            p->removeObserver(this);
}

bool TesselScheme::isSafeSchemeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString TesselScheme::schemeFilePath(const QString& name) const
{
    return m_skinFolder + QStringLiteral("/Schemes/") + name + QStringLiteral(".scheme");
}

QString TesselScheme::selectedName() const
{
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_select);
    return list ? list->string() : QString();
}

void TesselScheme::loadSchemes(const QString& folder)
{
    if (!folder.isEmpty())
        m_skinFolder = folder;
    if (m_skinFolder.isEmpty())
        return;
    m_names.clear();
    const QStringList files = QDir(m_skinFolder + QStringLiteral("/Schemes"))
                                  .entryList({QStringLiteral("*.scheme")}, QDir::Files | QDir::NoDotAndDotDot,
                                             QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files)
        m_names << file.left(file.size() - 7);
    if (m_names.isEmpty()) {
        qCWarning(lcGui) << "Could not find any scheme file";
        return;
    }
    int index = m_names.indexOf(rememberedScheme());
    if (index < 0)
        index = m_names.indexOf(QLatin1String(DefaultName));
    if (index < 0)
        return;
    m_select->setState(StateValue::fromQStringListWithIndex(index, index, m_names, false));
}

void TesselScheme::stateChanged(Property* property)
{
    // Deliveries while the properties are being made find no handle yet and are ignored.
    if (!property)
        return;
    if (property == m_select.get())
        onSelect();
    else if (property == m_save.get())
        onSave();
    else if (property == m_new.get())
        onNew();
    else if (property == m_duplicate.get())
        onDuplicate();
    else if (property == m_delete.get())
        onDelete();
    else if (property == m_applyChange.get())
        onApplyChange();
}

void TesselScheme::setActionsEditable(bool editable)
{
    for (const vey::refptr<Property>& p : {m_delete, m_applyChange}) {
        const vey::refptr<TwoStateTranslator> trigger = translatorCast<TwoStateTranslator>(p);
        if (trigger && trigger->editable() != editable)
            trigger->setEditable(editable);
    }
}

void TesselScheme::onSelect()
{
    const QString selected = selectedName();
    // An empty list selects nothing: the remembered scheme must survive it.
    if (selected.isEmpty()) {
        if (m_names.isEmpty())
            qCWarning(lcGui) << "Could not find any scheme file";
        return;
    }
    QSettings().setValue(QLatin1String(SchemeSetting), selected);
    setActionsEditable(selected != QLatin1String(DefaultName));
    if (m_names.isEmpty()) {
        qCWarning(lcGui) << "Could not find any scheme file";
        return;
    }
    QString file = schemeFilePath(rememberedScheme());
    if (!QFile::exists(file))
        file = QLatin1String(BuiltInDefault);
    StateMap* map = stateMap().get();
    if (!readSchemeFile(file, map, QString(), m_colorList.get(), QLatin1String(ColourPattern))) {
        qCWarning(lcGui) << "Scheme file could not be loaded from:" << file;
        return;
    }
    const vey::refptr<Property> keys = map->findProperty(QByteArray("/Temp/SchemeChildren"));
    readSchemeFile(file, map, QString(), keys.get(), QStringLiteral(".*"));
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(keys);
    map->findProperty(QByteArray("/Scheme/children"))
        ->setState(StateValue::makeChildList(list ? list->entries() : QStringList()));
}

void TesselScheme::saveScheme(const QString& fileName)
{
    // A folder that cannot be written leaves things as they are, as the skin expects.
    saveSchemeFile(fileName, stateMap().get(), QStringLiteral("/Scheme/"));
}

void TesselScheme::onSave()
{
    const QString path = stringOf(m_save);
    if (path.isEmpty())
        return;
    saveScheme(path);
    loadSchemes(QString());
}

void TesselScheme::onNew()
{
    const QString name = stringOf(m_new);
    if (name.isEmpty() || name == QLatin1String(DefaultName))
        return;
    if (!isSafeSchemeName(name)) {
        qCWarning(lcGui) << "Refused scheme name:" << name;
        return;
    }
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_select);
    if (!list)
        return;
    const QStringList entries = list->entries();
    const int index = entries.indexOf(QLatin1String(DefaultName));
    if (index < 0)
        return;
    if (list->currentIndex() != index)
        m_select->setState(StateValue::fromQStringListWithIndex(index, index, entries, false));
    m_duplicate->setState(StateValue::makeString(name));
    m_new->setState(StateValue::makeEmptyString());
}

void TesselScheme::onDuplicate()
{
    const QString text = stringOf(m_duplicate);
    if (text.isEmpty() || text == QLatin1String(DefaultName))
        return;
    QString fileName = text;
    QString name = text;
    if (text.endsWith(QLatin1String(".scheme")))
        name = text.left(text.lastIndexOf(QLatin1String(".scheme")));
    else
        fileName = text + QStringLiteral(".scheme");
    // The name comes from any state writer: it must not lead out of the skin's folder.
    if (!isSafeSchemeName(name) || name == QLatin1String(DefaultName)) {
        qCWarning(lcGui) << "Refused scheme name:" << text;
        return;
    }
    saveScheme(m_skinFolder + QStringLiteral("/Schemes/") + fileName);
    QSettings().setValue(QLatin1String(SchemeSetting), name);
    loadSchemes(QString());
    m_duplicate->setState(StateValue::makeEmptyString());
}

QString TesselScheme::triggeredSchemeName(const vey::refptr<Property>& trigger)
{
    const vey::refptr<TwoStateTranslator> action = translatorCast<TwoStateTranslator>(trigger);
    if (!action || !action->state())
        return QString();
    // Set back even when refused, or the next press would change nothing.
    action->toggle(false);
    const QString name = selectedName();
    if (!action->editable() || name == QLatin1String(DefaultName))
        return QString();
    return name;
}

void TesselScheme::onDelete()
{
    const QString name = triggeredSchemeName(m_delete);
    if (name.isEmpty())
        return;
    const QString file = schemeFilePath(name);
    if (QFile::exists(file) && QFile::remove(file))
        loadSchemes(QString());
}

void TesselScheme::onApplyChange()
{
    const QString name = triggeredSchemeName(m_applyChange);
    if (!name.isEmpty())
        saveScheme(schemeFilePath(name));
}
