#pragma once

#include "library/models/AbstractDatabaseModel.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <memory>

class JobController;
class JobEndBeacon;
class LibrarianController;
namespace librarian {
class Librarian;
}

// The tree of one kind of list (crates, playlists, history, prepare lists, ravudedos, the
// lists of other DJ programs) of every drive: one top-level row per drive, its lists below.
// Every rebuild reads the whole tree on the job queue and merges it into the shown one.
class ListsModel : public AbstractDatabaseModel
{
    Q_OBJECT

public:
    enum AdditionalListsModelRoles
    {
        TrackCountRole = UserRole,
        UniqueIdRole = 7,
        TypeRole = 8,
        DatabaseIdRole = 9,
        IsFolderRole = 10,
        OrderRole = 11,
        LastAdditionalRole = 12,
    };
    Q_ENUM(AdditionalListsModelRoles)
    // The list kinds QML and drags use; TypeRole holds them.
    enum SubType
    {
        Playlist = 0,
        Historylist = 1,
        Preparelist = 2,
        Crate = 3,
        Ravudedo = 4,
    };
    Q_ENUM(SubType)
    enum Source
    {
        Internal = 0,
        ITunes = 1,
        Serato = 2,
        Traktor = 3,
        RekordBox = 4,
    };
    Q_ENUM(Source)

    // The source index names where the lists come from (0 crates, 1 playlists and history,
    // 2 iTunes, 3 Serato, 4 Traktor, 5 Rekordbox, 8 ravudedos); the database type bits read
    // follow from it.
    ListsModel(unsigned listType, bool isCrate, const QString& name,
               std::shared_ptr<librarian::Librarian> librarian, LibrarianController* libraryController,
               JobController* jobController, unsigned sourceIndex);
    ~ListsModel() override;

    unsigned listType() const { return m_listType; }
    // The database type bits of the lists shown (1 the drives' own libraries, 8 Serato, ...).
    unsigned databaseType() const { return unsigned(m_sourceFlag); }
    int sourceFlag() const { return m_sourceFlag; }
    unsigned sourceIndex() const { return m_sourceIndex; }
    bool isCrate() const { return m_isCrate; }
    const QString& name() const { return m_name; }
    static int sourceFlagOfSourceIndex(unsigned sourceIndex);
    // The two-way table of list types and sub types: an unknown list type is a crate, an
    // unknown sub type list type 0.
    static int subTypeOfListType(int listType);
    static int listTypeOfSubType(int subType);

    // The ordering of the item's last child; -1 without one.
    Q_INVOKABLE int getOrderingOfLastChild(const QModelIndex& index) const;
    // Every row, top level down, whose value for the role reads as the value's text.
    QModelIndexList indexesWithRoleValue(const QVariant& value, int role) const;
    // An entry of the name exists directly under the index (the top level for an invalid one).
    bool hasEntryWithName(const QModelIndex& index, const QString& name) const;

protected slots:
    // Reads the tree on the job queue; a request still running is stopped first.
    void internalUpdateModelStructure(AbstractDatabaseModelCallbackData data) override;

private slots:
    void onJobFinished();

private:
    QString readingText() const;
    void collectWithRoleValue(const QModelIndex& index, const QString& text, int role,
                              QModelIndexList& found) const;

    bool m_isCrate;
    QString m_name;
    unsigned m_listType;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_libraryController;
    QPointer<JobController> m_jobController;
    unsigned m_sourceIndex;
    int m_sourceFlag;
    QSharedPointer<JobEndBeacon> m_structureJob;
};
