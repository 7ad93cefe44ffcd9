#pragma once

#include "core/statetree/StateNode.h"

#include <QDir>
#include <QString>

// The client's folders and files as string properties "/Client/Locations/<key>".
class LocationControl : public RefcountedStateNode
{
public:
    LocationControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~LocationControl() override;

    // The application data folder on the internal drive, where created folders go.
    void setAppDataRoot(const QString& folder) { m_appDataRoot = folder; }
    QString appDataRoot() const { return m_appDataRoot; }

    // A string location property of this node with an empty default.
    vey::refptr<Property> createLocationProperty(const std::string& name, int flags);
    void setLocation(const std::string& name, const QString& path);

    // Creates the location properties and finds their folders below the application folder.
    void createLocations(const QString& applicationFolder);

    // create: the folder name inside the application data folder, made when missing (the
    // data folder itself when that fails). Otherwise the entry beside base, else one in the
    // remap folder four levels up, else the expected path beside base.
    QString locate(bool create, const QDir& base, const QString& name) const;

    // "MusicFolderFound" follows whether "MusicPath" names an existing path.
    void stateChanged(Property* property) override;

private:
    QString m_appDataRoot;
    QString m_locationRoot;
    vey::refptr<Property> m_musicPath;
    vey::refptr<Property> m_musicFolderFound;
};
