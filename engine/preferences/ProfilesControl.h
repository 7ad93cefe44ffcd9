#pragma once

#include "core/statetree/StateNode.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

class ProfilePreferencesControl;
class TesselTimer;

// The user profiles folder: "/Client/Locations/UserProfilesLocation", made on first use.
class ProfileFolder
{
public:
    explicit ProfileFolder(const vey::refptr<StateMap>& stateMap) : m_stateMap(stateMap) {}

    // Empty when there is no location or the folder cannot be made (tried again next time).
    QString path();
    // Empty for a name that cannot be a file of the folder.
    QString profileFilePath(const QString& name);
    QStringList profileNames();
    // The name, or its base followed by the first free number.
    QString uniqueProfileName(const QString& name);

private:
    vey::refptr<StateMap> m_stateMap;
    QString m_path;
};

// A name the DJ gave, fit to name a file in the profiles folder: without NUL characters, and
// empty when it is empty, "." or ".." or holds a path separator.
QString acceptedProfileName(const QString& name);

// "/Client/Preferences/Profile": the two profile nodes, "Application" (the values in force,
// the only one kept in the client state) and "User" (the profile the GUI edits), the list of
// stored profiles and the commands the profile screen sends. Profiles are files in the user
// profiles folder, and "user.profile" in the library folder of the current drive.
class ProfilesControl : public RefcountedStateNode
{
public:
    ProfilesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                    const vey::refptr<TesselTimer>& timer);
    ~ProfilesControl() override;

    const vey::refptr<ProfilePreferencesControl>& application() const { return m_application; }
    const vey::refptr<ProfilePreferencesControl>& user() const { return m_user; }

    void stateChanged(Property* property) override;
    // Keeps the profile in use, in its file and on the drive.
    void onAboutToQuit();

    QString deviceName() const;
    // The drive's "user.profile": in a drive mounted here, or on another player's drive as the
    // network file layer reaches it; empty without a drive, for a drive that is not there, and
    // for another player's drive when nothing here shares files.
    QString deviceProfilePath() const;
    QString currentProfileName() const { return m_currentProfileName; }

private:
    vey::refptr<Property> trigger(const char* name, bool observed);
    QString stripDeviceSuffix(const QString& text) const;
    // "EditDevicePath", else "CurrentDevice".
    QString devicePath() const;
    // The drive path when it is a folder of the local file system; empty otherwise.
    QString localDrivePath() const;
    // Writes the node's profile when the file lies in the profiles folder or on the local drive.
    bool saveProfile(ProfilePreferencesControl* node, const QString& file);
    QString deviceSuffix() const;
    void refreshProfileList(int select);
    void setCurrentProfileName(const QString& name);
    void saveCurrentProfile();
    void saveCurrentProfileWithDeviceCopy();
    void onProfileSelected();
    void onNew();
    void onCopy();
    void onDelete();
    void onRename(const QString& text);
    void onAskToLoad();
    void setOff(Property* property);

    vey::refptr<ProfilePreferencesControl> m_application;
    vey::refptr<ProfilePreferencesControl> m_user;
    ProfileFolder m_folder;
    bool m_fillProfileOnDeviceChange = false;
    QString m_fixedDeviceName;
    QString m_currentProfileName;
    bool m_listUpdateGuard = false;
    bool m_nameWriteGuard = false;

    vey::refptr<Property> m_currentDevice;
    vey::refptr<Property> m_currentDeviceName;
    vey::refptr<Property> m_askToLoad;
    vey::refptr<Property> m_finishedLoading;
    vey::refptr<Property> m_fixedDevice;
    vey::refptr<Property> m_editDevicePath;
    vey::refptr<Property> m_profileList;
    vey::refptr<Property> m_new;
    vey::refptr<Property> m_copy;
    vey::refptr<Property> m_delete;
    vey::refptr<Property> m_rename;
    vey::refptr<Property> m_saveCurrent;
    vey::refptr<Property> m_saveApplication;
    vey::refptr<Property> m_loadApplication;
    vey::refptr<Property> m_showLoadDialog;
    vey::refptr<Property> m_editProfileName;
    QMetaObject::Connection m_quitConnection;
};
