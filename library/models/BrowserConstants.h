#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The browser's names that its controllers compare and its screens bind to: focus areas,
// drag-and-drop types, collections, track kinds and the job error keys. Each value goes to
// QML under its context name.
namespace browserconstants {

struct NamedConstant
{
    QString value;
    QString contextName;
};

const std::vector<NamedConstant>& focusAreaNames();
const std::vector<NamedConstant>& dragMimeTypes(); // the separator ";" last
const std::vector<NamedConstant>& collectionNames();
const std::vector<NamedConstant>& trackTypeNames();
const std::vector<NamedConstant>& jobErrorKeys();

// The source menu's icon of a drive by its type (role "type"); a USB stick's for any other type.
QString deviceTypeIcon(int type);
// The icon of the source menu while no source is selected.
QString noSourceIcon();
// Entries the file browser's listings leave out, by exact name.
const QStringList& ignoredSystemFolders();

} // namespace browserconstants
