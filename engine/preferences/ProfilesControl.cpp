/*
 * Keeps the list of user profiles and moves the chosen one between its file and the User node,
 * where it is edited. Row 0 stands for the profile on the current device, later rows for files in
 * the profiles folder. Property changes enter through stateChanged(); selecting another profile,
 * New and Copy first save the one being left. m_currentProfileName decides which file a save goes
 * to, so handlers set or clear it before refreshing the list. Writes pass through saveProfile(),
 * and two guards keep the class's own property writes from being taken as user input.
 */
#include "engine/preferences/ProfilesControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/preferences/PreferenceValues.h"
#include "engine/preferences/ProfilePreferencesControl.h"
#include "engine/root/TesselTimer.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/StringListTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString ProfileSuffix = QStringLiteral(".profile");
// Starts with a slash because it is appended directly to the path of a drive.
const QString DeviceProfileFile = QStringLiteral("/Halcyon Library/user.profile");

// Another player's drive, in any of the forms its path takes: "net://<player>/<drive>",
// "/net:/<player>/<drive>" or the cleaned "net:/<player>/<drive>". The network file layer
// knows it as "net://<player>/<drive>"; empty for any other path.
QString networkDrivePath(const QString& drive)
{
    for (const QLatin1String prefix : {QLatin1String("net://"), QLatin1String("/net:/"), QLatin1String("net:/")}) {
        if (drive.startsWith(prefix))
            return QStringLiteral("net://") + drive.mid(prefix.size());
    }
    return QString();
}

bool isInsideFolder(const QString& file, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // Both paths are cleaned first, so that ".." parts are resolved before the comparison. The
    // closing slash keeps "/media/usb" from matching "/media/usb2/x"; the root folder already ends
    // with one. The folder itself does not count as inside.
    const QString base = QDir::cleanPath(folder);
    return QDir::cleanPath(file).startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/'));
}

} // namespace

// Returns the name without null characters, or an empty string when it cannot be a single file
// name, as with ".." or "a/b". profileFilePath() uses the cleaned name, while onRename() refuses a
// name that cleaning would change.
QString acceptedProfileName(const QString& name)
{
    QString cleaned = name;
    cleaned.remove(QChar(0));
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String("..") ||
        cleaned.contains(QLatin1Char('/')) || cleaned.contains(QDir::separator()))
        return QString();
    return cleaned;
}

// Finds the folder on demand and remembers it once it exists. Until then each call tries again, so
// a location that becomes available later is still picked up; afterwards the location setting is
// no longer read. An empty result means there is no folder, and callers have to expect it.
QString ProfileFolder::path()
{
    if (!m_path.isEmpty() || !m_stateMap)
        return m_path;
    const QString location = QDir::toNativeSeparators(
        deckprops::text(m_stateMap->findProperty("/Client/Locations/UserProfilesLocation").get()));
    if (location.isEmpty())
        return m_path;
    // Its own folders are absolute paths: a relative one would be made wherever it was started.
    if (QDir::isRelativePath(location) || !QFileInfo(location).isNativePath()) {
        qWarning().noquote() << "Profiles folder is not a local folder:" << location;
        return m_path;
    }
    if (!QFileInfo(location).isDir() && !QDir().mkpath(location)) {
        qWarning().noquote() << "Profiles folder cannot be made:" << location;
        return m_path;
    }
    // Checked again after the attempt to make it, so that only a folder that is really there is
    // remembered.
    if (QFileInfo(location).isDir())
        m_path = location;
    return m_path;
}

QString ProfileFolder::profileFilePath(const QString& name)
{
    const QString folder = path();
    const QString accepted = acceptedProfileName(name);
    // An empty path stands for both a missing folder and a refused name; saveProfile() and
    // loadProfileSubtree() do nothing with it.
    if (folder.isEmpty() || accepted.isEmpty())
        return QString();
    return folder + QDir::separator() + accepted + ProfileSuffix;
}

QStringList ProfileFolder::profileNames()
{
    const QString folder = path();
    if (folder.isEmpty())
        return {};
    // Sorted by name without regard to case, which sets the order of the list rows after the
    // device entry.
    QStringList names =
        QDir(folder).entryList({QStringLiteral("*.profile")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (QString& name : names)
        name.remove(ProfileSuffix);
    return names;
}

QString ProfileFolder::uniqueProfileName(const QString& name)
{
    // Takes a number off the end so that it is replaced and not extended: "My Profile 3" has the
    // base "My Profile". If that file exists, the next candidates are "My Profile 1", "My Profile
    // 2" and so on.
    static const QRegularExpression numbered(QStringLiteral("(.+)( \\d+)"));
    const QRegularExpressionMatch match = numbered.match(name);
    const QString base = match.hasMatch() ? match.captured(1) : name;
    QString candidate = name;
    for (int counter = 1;; ++counter) {
        const QString file = profileFilePath(candidate);
        // No usable path also ends the loop, which could otherwise go on without finding a free
        // file. The returned name may therefore be one that no file can hold, as onCopy() checks.
        if (file.isEmpty() || !QFileInfo::exists(file))
            return candidate;
        candidate = QStringLiteral("%1 %2").arg(base).arg(counter);
    }
}

ProfilesControl::ProfilesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                 const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, "Profile", stateMap), m_folder(stateMap)
{
    m_application = makeProfilePreferencesControl("Application", this, stateMap, timer);
    m_user = makeProfilePreferencesControl("User", this, stateMap, timer);
    StateMap* map = stateMap.get();
    // Without a map only the two profile nodes exist, and the properties below stay null.
    if (!map)
        return;
    m_fillProfileOnDeviceChange =
        map->propertyVariant(QByteArray("/Configuration/FillProfileOnDeviceChange")).toBool();
    m_currentDevice = map->findProperty("/Client/Librarian/DevicesController/CurrentDevice");
    // Has to be found before the profile list is made, because deviceName() reads it for the first
    // row.
    m_currentDeviceName = map->findProperty("/Client/Librarian/DevicesController/CurrentDeviceName");
    m_currentDeviceName->addObserver(this);
    m_askToLoad = map->findProperty("/GUI/AskToLoadProfile");
    m_askToLoad->addObserver(this);
    // Spelled as the screen knows it.
    m_finishedLoading = map->findProperty("/GUI/FinshedLoadingProfile");

    m_fixedDevice = createProperty("FixedDevice", StateValue::makeEmptyString(), Observe);
    m_editDevicePath = createProperty("EditDevicePath", StateValue::makeEmptyString(), Observe);
    QStringList entries{deviceName()};
    entries += m_folder.profileNames();
    // Row 0 is the device entry even when the device has no name; deleting and renaming rely on
    // that position.
    m_profileList = createProperty("ProfileList", prefvalues::list(entries, 0), Observe | ForceDefault);
    m_new = trigger("New", true);
    m_copy = trigger("Copy", true);
    m_delete = trigger("Delete", true);
    // Rename and ShowLoadDialog are not observed: this class switches them on and has no branch
    // for them in stateChanged().
    m_rename = trigger("Rename", false);
    m_saveCurrent = trigger("SaveCurrentProfile", true);
    m_saveApplication = trigger("SaveApplicationProfile", true);
    m_loadApplication = trigger("LoadApplicationProfile", true);
    m_showLoadDialog = trigger("ShowLoadDialog", false);
    m_editProfileName = createProperty("EditProfileName", StateValue::makeEmptyString(), Observe);

    // Only the values in force are listed, and so kept between runs.
    addChildNode(m_application.get(), "Node", 0);
    // The connection is kept so that the destructor can cut it; the callback captures this, and
    // the application object can outlive the node.
    if (QCoreApplication* app = QCoreApplication::instance())
        m_quitConnection =
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { onAboutToQuit(); });
}

ProfilesControl::~ProfilesControl()
{
    // First ends the calls that could still come in: the quit signal, then the two observed
    // properties that belong to other nodes. Those are null if there was no map.
    QObject::disconnect(m_quitConnection);
    for (const vey::refptr<Property>& outside : {m_currentDeviceName, m_askToLoad})
        if (outside)
            outside->removeObserver(this);
    // Both nodes were made with this node as parent, and a reference held elsewhere could keep
    // them alive after it.
    if (m_user)
        m_user->detach(true);
    if (m_application)
        m_application->detach(true);
}

vey::refptr<Property> ProfilesControl::trigger(const char* name, bool observed)
{
    return createProperty(name, prefvalues::trigger("Idle", "Trigger"),
                          observed ? Observe | ForceDefault : ForceDefault);
}

QString ProfilesControl::deviceName() const
{
    // A fixed device name takes precedence over the current device's, and so decides the first row
    // and the suffix as well.
    if (!m_fixedDeviceName.isEmpty())
        return m_fixedDeviceName;
    return deckprops::text(m_currentDeviceName.get());
}

QString ProfilesControl::devicePath() const
{
    // The edited path wins in the same way; the current device's path is used only while it is
    // empty.
    const QString edited = deckprops::text(m_editDevicePath.get());
    return edited.isEmpty() ? deckprops::text(m_currentDevice.get()) : edited;
}

QString ProfilesControl::localDrivePath() const
{
    // A drive mounted here is a folder that is there: a relative text would be taken from the
    // program's working folder, and a drive that went must not be made again.
    const QString drive = devicePath();
    if (drive.isEmpty() || !networkDrivePath(drive).isEmpty() || QDir::isRelativePath(drive))
        return QString();
    const QFileInfo folder(drive);
    return folder.isNativePath() && folder.isDir() ? drive : QString();
}

QString ProfilesControl::deviceProfilePath() const
{
    // A drive mounted at "/media/usb" gives "/media/usb/Halcyon Library/user.profile". No device,
    // or a drive that cannot be reached, gives an empty path.
    const QString drive = devicePath();
    if (drive.isEmpty())
        return QString();
    const QString remote = networkDrivePath(drive);
    if (!remote.isEmpty()) {
        // Only the network file layer reaches another player's drive; without it the path
        // would be read as a folder "net:" of the local file system.
        const QString file = remote + DeviceProfileFile;
        return QFileInfo(file).isNativePath() ? QString() : file;
    }
    return localDrivePath().isEmpty() ? QString() : drive + DeviceProfileFile;
}

// An empty file gives false without a warning, since having no device is an ordinary case. A path
// on another player's drive is not a native path and is refused with a warning. Saving the
// Application node also replaces the User node's values, see saveToFile().
bool ProfilesControl::saveProfile(ProfilePreferencesControl* node, const QString& file)
{
    if (!node || file.isEmpty())
        return false;
    // The player writes its profiles folder and the drives mounted here; another player's
    // drive is only read.
    const QString drive = localDrivePath();
    if (!QFileInfo(file).isNativePath() || QDir::isRelativePath(file) ||
        !(isInsideFolder(file, m_folder.path()) || (!drive.isEmpty() && isInsideFolder(file, drive)))) {
        qWarning().noquote() << "Profile not written outside the profiles folder and the local drive:" << file;
        return false;
    }
    return node->saveToFile(file);
}

QString ProfilesControl::deviceSuffix() const
{
    return QStringLiteral(" (") + deviceName() + QStringLiteral(")");
}

QString ProfilesControl::stripDeviceSuffix(const QString& text) const
{
    // With a device named USB1, "Club (USB1)" has the suffix at 4 and becomes "Club". A position
    // of 0 leaves the text alone, so a text made of nothing but the suffix is not reduced to an
    // empty name.
    const int at = int(text.lastIndexOf(deviceSuffix()));
    return at >= 1 ? text.left(at) : text;
}

// Rebuilds the rows from the device name and the folder. A select of -1 stays on the current
// profile; another value is a row, held within the list.
void ProfilesControl::refreshProfileList(int select)
{
    QStringList entries{deviceName()};
    entries += m_folder.profileNames();
    int index = 0;
    if (select == -1) {
        const int current = deckprops::selectedIndex(m_profileList.get());
        const QStringList shown = deckprops::entries(m_profileList.get());
        // The shown row can carry the device suffix and then differs from the plain name; in that
        // case the profile is looked up among the new rows, and row 0 is taken if it is not there.
        if (current >= 0 && current < shown.size() && shown.at(current) == m_currentProfileName)
            index = current;
        else
            index = std::max(0, int(entries.indexOf(stripDeviceSuffix(m_currentProfileName))));
    } else {
        // With three rows, 5 becomes 2. The list has at least the device row, so the upper limit
        // is never below 0.
        index = std::max(0, std::min(select, int(entries.size()) - 1));
    }
    if (vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_profileList))
        list->setQStringListWithIndex(entries, index, 0);
}

void ProfilesControl::setCurrentProfileName(const QString& name)
{
    m_currentProfileName = name;
    m_application->setProfileName(name);
    m_user->setProfileName(name);
    // Without the guard, stateChanged() would take this write for a name typed by the user and
    // start a rename.
    m_nameWriteGuard = true;
    deckprops::setText(m_editProfileName.get(), name);
    m_nameWriteGuard = false;
}

// Writes the User node to the file the current name stands for. With no current name nothing is
// written, which handlers use by clearing the name when the values must not be saved.
void ProfilesControl::saveCurrentProfile()
{
    if (m_currentProfileName.isEmpty())
        return;
    if (m_currentProfileName == deviceName())
        saveProfile(m_user.get(), deviceProfilePath());
    else
        saveProfile(m_user.get(), m_folder.profileFilePath(m_currentProfileName));
}

void ProfilesControl::saveCurrentProfileWithDeviceCopy()
{
    if (m_currentProfileName.isEmpty())
        return;
    // The device copy is written in both cases; the check keeps a profile named like the device
    // from also being written to the folder.
    if (m_currentProfileName != deviceName())
        saveProfile(m_user.get(), m_folder.profileFilePath(m_currentProfileName));
    saveProfile(m_user.get(), deviceProfilePath());
}

void ProfilesControl::setOff(Property* property)
{
    // The change may come back to stateChanged(), where the trigger branches do nothing for a
    // property that is off.
    deckprops::setOn(property, false);
}

void ProfilesControl::stateChanged(Property* property)
{
    if (!property)
        return;
    // Announcing restored values is not user input: treated as such, it could select, save or
    // rename a profile.
    if (StateMap* map = stateMap().get(); map && map->renotifying())
        return;
    const bool on = deckprops::isOn(property);
    if (property == m_profileList.get()) {
        onProfileSelected();
    } else if (property == m_new.get()) {
        if (on)
            onNew();
    } else if (property == m_copy.get()) {
        if (on)
            onCopy();
    } else if (property == m_delete.get()) {
        if (on)
            onDelete();
    } else if (property == m_fixedDevice.get()) {
        // Compared before the new name is taken over. If the old fixed device's own profile was
        // current, it is forgotten, so that a following selection does not save its values under
        // another name.
        if (m_fixedDeviceName == m_currentProfileName)
            m_currentProfileName.clear();
        m_fixedDeviceName = deckprops::text(property);
        refreshProfileList(0);
    } else if (property == m_saveCurrent.get()) {
        if (on) {
            saveCurrentProfileWithDeviceCopy();
            setOff(property);
        }
    } else if (property == m_saveApplication.get()) {
        if (on) {
            saveProfile(m_application.get(), deviceProfilePath());
            setOff(property);
        }
    } else if (property == m_loadApplication.get()) {
        // Only the Application node is loaded; the User node keeps the profile being edited.
        if (on) {
            loadProfileSubtree(m_application.get(), deviceProfilePath());
            setOff(property);
        }
    } else if (property == m_currentDeviceName.get()) {
        // With the configuration flag set, a new device name leaves the list and the selection
        // alone.
        if (!m_fillProfileOnDeviceChange)
            refreshProfileList(0);
    } else if (property == m_editProfileName.get()) {
        if (!m_nameWriteGuard)
            onRename(deckprops::text(property));
    } else if (property == m_askToLoad.get()) {
        if (on)
            onAskToLoad();
    }
}

void ProfilesControl::onProfileSelected()
{
    // This handler writes the list itself; the guard stops such a write from starting it again and
    // also blocks onDelete() meanwhile.
    if (m_listUpdateGuard)
        return;
    m_listUpdateGuard = true;
    const QStringList shown = deckprops::entries(m_profileList.get());
    if (!shown.isEmpty()) {
        const int selected = deckprops::selectedIndex(m_profileList.get());
        const QString name =
            selected >= 0 && selected < shown.size() ? stripDeviceSuffix(shown.at(selected)) : QString();
        // The suffix is already stripped, so choosing the current profile again loads nothing and
        // only renews the rows.
        if (name != m_currentProfileName) {
            // Must come before the name changes and the new values are loaded: the User node still
            // holds the outgoing profile, and the old name still leads to its file.
            saveCurrentProfile();
            setCurrentProfileName(name);
            if (!name.isEmpty()) {
                if (name == deviceName()) {
                    const QString drive = deviceProfilePath();
                    // A device without a profile file starts from the factory settings and not
                    // from the values of the profile just left.
                    if (!drive.isEmpty() && QFileInfo::exists(drive))
                        loadProfileSubtree(m_user.get(), drive);
                    else
                        m_user->resetToDefaults();
                } else {
                    loadProfileSubtree(m_user.get(), m_folder.profileFilePath(name));
                }
            }
        }
        // The device's own entry cannot be deleted, in line with the check in onDelete().
        deckprops::setEditable(m_delete.get(), deckprops::selectedIndex(m_profileList.get()) != 0);
        refreshProfileList(-1);
        const int index = deckprops::selectedIndex(m_profileList.get());
        QStringList entries = deckprops::entries(m_profileList.get());
        // The refresh above brings back plain names, which also clears the suffix from the row
        // left. With USB1, Club and House, choosing row 2 shows "House (USB1)". The test prevents
        // a second suffix, and row 0 gets none.
        if (index > 0 && index < entries.size() && entries.at(index).indexOf(deviceSuffix()) < 1) {
            entries[index] += deviceSuffix();
            if (vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(m_profileList))
                list->setQStringListWithIndex(entries, index, 0);
        }
    }
    m_listUpdateGuard = false;
}

void ProfilesControl::onNew()
{
    // Saved first, because the reset below overwrites the User node.
    saveCurrentProfile();
    const QString name = m_folder.uniqueProfileName(QStringLiteral("My Profile"));
    m_user->resetToDefaults();
    saveProfile(m_user.get(), m_folder.profileFilePath(name));
    // Follows the reset, which empties the name, and precedes the refresh, which looks for the new
    // row by this name. The file has to exist by then, or the folder listing would lack it.
    setCurrentProfileName(name);
    refreshProfileList(-1);
    deckprops::setOn(m_rename.get(), true);
    setOff(m_new.get());
}

void ProfilesControl::onCopy()
{
    saveCurrentProfile();
    QString base = m_currentProfileName;
    // A file in the folder must not bear the device's name, since that name stands for the device
    // profile: USB1 is copied as "USB1 1", then as "USB1 2".
    if (base == deviceName())
        base += QStringLiteral(" 1");
    const QString name = m_folder.uniqueProfileName(base);
    const QString file = m_folder.profileFilePath(name);
    if (file.isEmpty()) {
        // No folder, or a name that cannot be a file: the profile stays what it was.
        qWarning().noquote() << "Profile not copied, no file can hold it:" << name;
    } else {
        saveProfile(m_user.get(), file);
        setCurrentProfileName(name);
        refreshProfileList(-1);
    }
    setOff(m_copy.get());
}

void ProfilesControl::onDelete()
{
    const int selected = deckprops::selectedIndex(m_profileList.get());
    if (!m_currentProfileName.isEmpty() && !m_listUpdateGuard && selected != 0) {
        const QString file = m_folder.profileFilePath(m_currentProfileName);
        if (!file.isEmpty() && QFileInfo::exists(file))
            QFile::remove(file);
        // Cleared before the refresh, so that the selection that follows does not write the User
        // node back to the file just removed.
        m_currentProfileName.clear();
        const int count = int(deckprops::entries(m_profileList.get()).size());
        // Moves to the row above, but to the device row only when no other is left. Of four rows,
        // deleting row 3 selects 2 and deleting row 1 selects 1, the profile that moved up; of two
        // rows, deleting row 1 selects 0.
        refreshProfileList(std::min(std::max(selected - 1, 1), count - 2));
    }
    setOff(m_delete.get());
}

void ProfilesControl::onRename(const QString& text)
{
    QString name = stripDeviceSuffix(text);
    // The device entry has no file in the folder to rename, and an empty text is ignored.
    if (name.isEmpty() || deckprops::selectedIndex(m_profileList.get()) <= 0)
        return;
    // A profile named like the device would be taken for the device's own, so USB1 becomes "USB1
    // 1" and the field is corrected under the guard.
    if (name == deviceName()) {
        name = m_folder.uniqueProfileName(name + QStringLiteral(" 1"));
        m_nameWriteGuard = true;
        deckprops::setText(m_editProfileName.get(), name);
        m_nameWriteGuard = false;
    }
    if (acceptedProfileName(name) != name) {
        // A name that cannot be a file of the folder: the field goes back to the profile's name.
        qWarning().noquote() << "Profile name refused:" << name;
        m_nameWriteGuard = true;
        deckprops::setText(m_editProfileName.get(), m_currentProfileName);
        m_nameWriteGuard = false;
        return;
    }
    const QString old = stripDeviceSuffix(m_currentProfileName);
    const QString oldFile = m_folder.profileFilePath(old);
    if (old != name && !oldFile.isEmpty() && QFileInfo::exists(oldFile)) {
        const QString newFile = m_folder.profileFilePath(name);
        // QFile::rename() does not overwrite, so a file already under the new name has to go
        // first; the renamed profile replaces it.
        if (QFileInfo::exists(newFile))
            QFile::remove(newFile);
        QFile::rename(oldFile, newFile);
    }
    // The edit field is not written here, as the text came from it. The list is refreshed last, so
    // that it reads the renamed file and finds the new name.
    m_currentProfileName = name;
    m_application->setProfileName(name);
    m_user->setProfileName(name);
    refreshProfileList(-1);
}

void ProfilesControl::onAskToLoad()
{
    // With a device, its profile file decides between asking the user and reporting that loading
    // is finished. Without one, only the trigger is reset.
    if (!deckprops::text(m_currentDevice.get()).isEmpty()) {
        if (QFileInfo::exists(deviceProfilePath()))
            deckprops::setOn(m_showLoadDialog.get(), true);
        else
            deckprops::setOn(m_finishedLoading.get(), true);
    }
    setOff(m_askToLoad.get());
}

void ProfilesControl::onAboutToQuit()
{
    // Edits stay in the User node until a save, so quitting writes the current profile to its file
    // and to the device.
    if (deckprops::selectedIndex(m_profileList.get()) != 0)
        saveCurrentProfile();
    saveCurrentProfileWithDeviceCopy();
}
