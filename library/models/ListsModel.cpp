/*
 * Keeps a tree of lists current by reading its structure in background jobs, and answers lookups
 * on that tree. An update request moves to the model's own thread, aborts the read before it,
 * queues a new one and keeps that job's beacon in m_structureJob. When a beacon reports done, the
 * slot checks that it is still the current one and passes a successful result to
 * onModelStructureUpdated. Lookups walk the items already in the tree and start no read.
 */
#include "library/models/ListsModel.h"

#include "library/controllers/LibrarianController.h"
#include "library/jobs/GetListStructureJob.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"
#include "library/models/ModelItem.h"
#include "core/thread/ThreadHop.h"

#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <array>
#include <utility>

namespace {

// List types 1 to 5 and their sub types.
constexpr std::array<std::pair<int, int>, 5> kSubTypes{{{1, ListsModel::Playlist},
                                                        {2, ListsModel::Historylist},
                                                        {3, ListsModel::Preparelist},
                                                        {4, ListsModel::Crate},
                                                        {5, ListsModel::Ravudedo}}};

} // namespace

ListsModel::ListsModel(unsigned listType, bool isCrate, const QString& name,
                       std::shared_ptr<librarian::Librarian> librarian,
                       LibrarianController* libraryController, JobController* jobController,
                       unsigned sourceIndex)
    : m_isCrate(isCrate), m_name(name), m_listType(listType), m_librarian(std::move(librarian)),
      m_libraryController(libraryController), m_jobController(jobController), m_sourceIndex(sourceIndex),
      m_sourceFlag(sourceFlagOfSourceIndex(sourceIndex))
{
    addRoleName(TrackCountRole, "trackCount");
    addRoleName(UniqueIdRole, "uniqueId");
    addRoleName(TypeRole, "typeRole");
    addRoleName(DatabaseIdRole, "databaseIdRole");
    addRoleName(IsFolderRole, "isFolder");
    addRoleName(OrderRole, "order");
}

// Stops a read that is still pending, as its result would have no model left to go to.
ListsModel::~ListsModel()
{
    if (m_structureJob)
        m_structureJob->abortRegisteredJob();
}

// The result is a mask rather than a single flag: index 6 gives 3, which is bits 1 and 2 together.
// Indexes 0, 1 and 8 take the default, 1.
int ListsModel::sourceFlagOfSourceIndex(unsigned sourceIndex)
{
    switch (sourceIndex) {
    case 2:
        return 4;
    case 3:
        return 8;
    case 4:
        return 16;
    case 5:
        return 64;
    case 6:
        return 3;
    case 7:
        return 32;
    default:
        return 1;
    }
}

// Unknown types do not survive a round trip: list type 9 becomes Crate, and Crate turns back into
// list type 4.
int ListsModel::subTypeOfListType(int listType)
{
    for (const auto& [type, subType] : kSubTypes)
        if (type == listType)
            return subType;
    return Crate;
}

int ListsModel::listTypeOfSubType(int subType)
{
    for (const auto& [type, sub] : kSubTypes)
        if (sub == subType)
            return type;
    return 0;
}

int ListsModel::getOrderingOfLastChild(const QModelIndex& index) const
{
    const ModelItem* item = index.isValid() ? itemFromIndex(index) : nullptr;
    if (!item || item->childCount() == 0)
        return -1;
    // This is the order of the last row, not the highest one: children ordered 0, 5, 2 give 2. A
    // last child without an order value counts as 0.
    return item->childIfExists(item->childCount() - 1)->data(OrderRole).toInt();
}

QModelIndexList ListsModel::indexesWithRoleValue(const QVariant& value, int role) const
{
    QModelIndexList found;
    if (!value.isValid() || role < 0)
        return found;
    const QString text = value.toString();
    for (int row = 0; row < rowCount(); ++row)
        collectWithRoleValue(index(row, 0), text, role, found);
    return found;
}

// Adds a row before its descendants and keeps searching below a match, so nested matches are found
// too. Values are compared as text, so the number 5 matches the string "5".
void ListsModel::collectWithRoleValue(const QModelIndex& index, const QString& text, int role,
                                      QModelIndexList& found) const
{
    if (!index.isValid())
        return;
    if (data(index, role).toString() == text)
        found << index;
    for (int row = 0; row < rowCount(index); ++row)
        collectWithRoleValue(this->index(row, 0, index), text, role, found);
}

bool ListsModel::hasEntryWithName(const QModelIndex& index, const QString& name) const
{
    const ModelItem* parent = index.isValid() ? itemFromIndex(index) : rootItem();
    if (!parent)
        return false;
    // Only direct children are compared, by exact and case-sensitive text.
    for (int row = 0; row < parent->childCount(); ++row)
        if (parent->childIfExists(row)->data(DisplayRole).toString() == name)
            return true;
    return false;
}

// The list type decides first; the source index only refines types 1 and 4. Type 3 has no text of
// its own and gets the general one.
QString ListsModel::readingText() const
{
    switch (m_listType) {
    case 1:
        return m_sourceIndex == 2   ? QStringLiteral("Reading iTunes")
               : m_sourceIndex == 4 ? QStringLiteral("Reading Traktor")
               : m_sourceIndex == 5 ? QStringLiteral("Reading Rekordbox")
                                    : QStringLiteral("Reading Playlists");
    case 2:
        return QStringLiteral("Reading History");
    case 4:
        return m_sourceIndex == 3 ? QStringLiteral("Reading Serato Crates")
                                  : QStringLiteral("Reading Crates");
    case 5:
        return QStringLiteral("Reading Ravudedos");
    default:
        return QStringLiteral("Reading Lists");
    }
}

void ListsModel::internalUpdateModelStructure(AbstractDatabaseModelCallbackData data)
{
    // Called from another thread, the request is repeated on the model's thread with its own copy
    // of the data, so m_structureJob is only touched there.
    if (hopToThreadOf(this, [this, data] { internalUpdateModelStructure(data); }))
        return;
    JobController* jobs = m_jobController.data();
    if (!jobs)
        return;
    if (m_structureJob)
        m_structureJob->abortRegisteredJob();
    auto* job = new GetListStructureJob(m_librarian,
                                        vey::refptr<LibrarianController>(m_libraryController.data()), data);
    job->listType = int(m_listType);
    job->databaseTypeMask = unsigned(m_sourceFlag);
    // The crates show every drive's crates together too.
    job->includeCollection = m_isCrate;
    // Structure reads run one at a time, beside the list-editing jobs.
    static ThreadWeaver::ResourceRestrictionPolicy oneRead(1);
    assignJobQueuePolicy(job, &oneRead);
    m_structureJob =
        jobs->enqueueJob(job, readingText(), QString::fromLatin1(JobIconNames::Refresh), true, false);
    if (m_structureJob)
        connect(m_structureJob.data(), &JobEndBeacon::done, this, &ListsModel::onJobFinished);
}

void ListsModel::onJobFinished()
{
    auto* beacon = qobject_cast<JobEndBeacon*>(sender());
    // A replaced job can still report done after its abort. Its beacon no longer matches
    // m_structureJob, so an outdated result never reaches the tree.
    if (!beacon || beacon != m_structureJob.data())
        return;
    auto* job = dynamic_cast<GetListStructureJob*>(unwrapDecoratedJob(beacon->registeredJob()));
    const bool succeeded = job && job->status() == ThreadWeaver::JobInterface::Status_Success;
    const AbstractDatabaseModelCallbackData result =
        succeeded ? job->result() : AbstractDatabaseModelCallbackData();
    // The result was copied out above, so nothing needs the job from here on. After a failed or
    // aborted read the tree stays as it was.
    m_structureJob.reset();
    if (succeeded)
        onModelStructureUpdated(result);
}
