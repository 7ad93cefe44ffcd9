/*
 * Publishes the client's folders as string properties and works out where each folder lies.
 * createLocations first creates the properties, because setLocation finds its target by name and
 * can only fill what already exists. Paths come from locate, which either makes a folder in the
 * application data folder or searches around the application folder, so setAppDataRoot has to come
 * before createLocations. The music path differs: it starts from the platform's music folder, and
 * stateChanged mirrors its existence into a two-state flag.
 */
#include "engine/preferences/LocationControl.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/util/ApplicationProperties.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/ModelNames.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <tuple>
#include <utility>

LocationControl::LocationControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "Locations", stateMap)
{
}

LocationControl::~LocationControl() = default;

vey::refptr<Property> LocationControl::createLocationProperty(const std::string& name, int flags)
{
    return createProperty(name, StateValue::makeEmptyString(), flags);
}

void LocationControl::setLocation(const std::string& name, const QString& path)
{
    // A name that yields no string translator is skipped silently, so a misspelt key leaves its
    // property unchanged.
    if (vey::refptr<StringTranslator> text = translatorCast<StringTranslator>(propertyByName(name)))
        text->setStringValue(path);
}

void LocationControl::createLocations(const QString& applicationFolder)
{
    m_locationRoot = applicationFolder;
    const QDir base(applicationFolder);
    for (const char* key : {"UserAssignmentPath", "DatabasePath", "AssignmentPath", "ConstantsPath"})
        createLocationProperty(key, Keep);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    m_musicPath = createProperty("MusicPath", StateValue::makeString(music), Keep | Observe);
    m_musicFolderFound = createProperty("MusicFolderFound", StateValue::makeTwoStateValue("No", "Yes", false),
                                        Keep | Observe | ForceDefault);
    // Called by hand because stateChanged returns early while the flag property is still null.
    // Without this call the flag would stay at "No" until the music path next changes.
    stateChanged(m_musicPath.get());
    createProperty("VstHost32Executable", StateValue::makeEmptyString(), Keep | Observe);
    createProperty("VstHost64Executable", StateValue::makeEmptyString(), Keep | Observe);
    // The sampler, drum deck and recording folders belong to the configuration without device
    // hardware only.
    const bool veyDj = configName(stateMap()) == vey::modelname::VEYDJ;
    static const char* const VeyDjKeys[] = {
        "ImportedAudioPath",    "SamplerSetsPath", "SampleMetaDataPath", "RenderedDrumLoopsPath",
        "DrumDecksPath",        "TransitionsPath", "EffectsPath",        "RenderedLoopsLocation",
        "SessionRecordingPath", "RiserPresetPath"};
    if (veyDj)
        for (const char* key : VeyDjKeys)
            createLocationProperty(key, Keep);
    vey::refptr<Property> profiles = createLocationProperty("UserProfilesLocation", Keep);
    createLocationProperty("FirmwarePath", Keep);

    if (veyDj) {
        // These paths are written on each run, so a value already in the property is replaced,
        // unlike the group below.
        const std::pair<const char*, const char*> always[] = {{"UserAssignmentPath", "UserAssignmentFiles"},
                                                              {"RenderedDrumLoopsPath", "RenderedDrumLoops"},
                                                              {"DrumDecksPath", "DrumDecks"},
                                                              {"ImportedAudioPath", "ImportedAudio"},
                                                              {"SamplerSetsPath", "SamplerSets"},
                                                              {"SampleMetaDataPath", "SampleMetaData"}};
        setLocation("TransitionsPath", locate(false, base, QStringLiteral("Transitions")));
        for (const auto& [key, folder] : always)
            setLocation(key, locate(true, base, QString::fromLatin1(folder)));
        const std::tuple<const char*, const char*, bool> whenEmpty[] = {
            {"EffectsPath", "Effects", true},
            {"RenderedLoopsLocation", "Loops", true},
            {"SessionRecordingPath", "Sessions", true},
            {"RiserPresetPath", "RiserPresets", false}};
        // A path already present wins here; the folder is looked up or created only while the text
        // is empty.
        for (const auto& [key, folder, create] : whenEmpty)
            if (StateValue::stringText(propertyByName(key)->currentValue()).isEmpty())
                setLocation(key, locate(create, base, QString::fromLatin1(folder)));
    }
    setLocation("FirmwarePath", locate(false, base, QStringLiteral("Firmware")));
    setLocation("AssignmentPath", locate(false, base, QStringLiteral("AssignmentFiles")));
    if (StateValue::stringText(profiles->currentValue()).isEmpty())
        setLocation("UserProfilesLocation", locate(true, base, QStringLiteral("UserProfiles")));
}

void LocationControl::stateChanged(Property* property)
{
    if (!property || property != m_musicPath.get() || !m_musicFolderFound)
        return;
    // A controller's bookkeeping (flashing, editability) is no new path.
    if (deckprops::isBookkeepingChange(property))
        return;
    const QString path = StateValue::stringText(property->currentValue());
    const bool found = !path.isEmpty() && QFileInfo::exists(path);
    // Writing only on a difference avoids setting the flag again when one existing path replaces
    // another.
    if (deckprops::isOn(m_musicFolderFound.get()) != found)
        deckprops::setOn(m_musicFolderFound.get(), found);
}

QString LocationControl::locate(bool create, const QDir& base, const QString& name) const
{
    if (create) {
        // m_appDataRoot must be set by now: with an empty root, QDir would resolve the name
        // against the working directory. mkdir makes a single level, so the root itself has to
        // exist already.
        QDir root(m_appDataRoot);
        if (!name.isEmpty() && !root.exists(name) && !root.mkdir(name))
            qCCritical(lcLocation, "Could not create %s/%s!", qUtf8Printable(root.path()),
                       qUtf8Printable(name));
        // cd leaves root unchanged when it fails, which is how a failed mkdir ends up returning
        // the data folder.
        root.cd(name);
        return root.path();
    }
    if (base.exists(name))
        return base.filePath(name);
    // Four levels are taken off the base path: "/a/b/c/d/e" becomes "/a", and the search goes on
    // in "/a/Apps/Tessel/AdditionalFiles/" plus the user file folder.
    const QDir raised(QDir::cleanPath(base.path() + QStringLiteral("/../../../..")));
    const QDir remap(raised.filePath(QStringLiteral("Apps/Tessel/AdditionalFiles/") + userFileFolder()));
    if (remap.exists() && remap.exists(name)) {
        const QString remapped = remap.filePath(name);
        qCInfo(lcLocation) << "Remapped:" << base.filePath(name) << "to" << remapped;
        return remapped;
    }
    // Nothing was found, so the path returned here need not exist; callers get no failure signal.
    return base.filePath(name);
}
