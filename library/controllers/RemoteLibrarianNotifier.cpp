/*
 * Turns notifications of the local library into JSON texts for other players. The constructor
 * finds the send property and subscribes one handler per kind of change. A handler leaves out
 * changes marked as coming from another player where the notification carries such a mark, then
 * builds either a ready text or a BroadcastListInfo. Both end in send(), which writes the text to
 * the property's translator; without a translator nothing goes out.
 */
#include "library/controllers/RemoteLibrarianNotifier.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"
#include "library/controllers/BroadcastListInfo.h"
#include "library/controllers/RemoteLibrarianObserver.h"

RemoteLibrarianNotifier::RemoteLibrarianNotifier(std::shared_ptr<RemoteLibrarianObserver> observer,
                                                 std::shared_ptr<librarian::Librarian> librarian,
                                                 const vey::refptr<StateMap>& stateMap)
    : m_observer(std::move(observer)), m_librarian(std::move(librarian))
{
    if (stateMap)
        m_sendProperty = stateMap->findProperty("/Client/Broadcast/Send");
    // Without a library or its notifier there are no subscriptions, and the object only keeps the
    // observer alive.
    if (m_librarian && m_librarian->notifier()) {
        m_librarian->notifier()->subscribe<librarian::TrackNotification::Changed>(
            this, &RemoteLibrarianNotifier::onTrackChanged);
        m_librarian->notifier()->subscribe<librarian::ListNotification::TitleChanged>(
            this, &RemoteLibrarianNotifier::onListTitleChanged);
        m_librarian->notifier()->subscribe<librarian::ListNotification::Added>(
            this, &RemoteLibrarianNotifier::onListAdded);
        m_librarian->notifier()->subscribe<librarian::ListNotification::Removed>(
            this, &RemoteLibrarianNotifier::onListRemoved);
        m_librarian->notifier()->subscribe<librarian::ListNotification::TracksRearranged>(
            this, &RemoteLibrarianNotifier::onTracksRearranged);
        m_librarian->notifier()->subscribe<librarian::ListNotification::TrackCountChanged>(
            this, &RemoteLibrarianNotifier::onTrackCountChanged);
        m_librarian->notifier()->subscribe<librarian::TrackNotification::MovedToLibrarian>(
            this, &RemoteLibrarianNotifier::onTrackMovedToLibrarian);
    }
}

RemoteLibrarianNotifier::~RemoteLibrarianNotifier()
{
    // Done here rather than left to the base class, whose destructor runs after this class's
    // members are gone; a notification in between would reach a handler without them.
    unsubscribeAll();
}

QString RemoteLibrarianNotifier::trackChangedMessage(const QString& databaseUuid, long long trackId)
{
    // The id is written in quotes, as text: RemoteLibrarianObserver::onTrackChanged() reads it as
    // a string and ignores a bare number. Track 42 of database X gives "databaseUuid" : "X",
    // "trackId" : "42".
    return QStringLiteral("{ \"engine.track.changed\": { \"databaseUuid\" : \"%1\", \"trackId\" : \"%2\" } }")
        .arg(databaseUuid)
        .arg(trackId);
}

QString RemoteLibrarianNotifier::listTitleChangedMessage(const QString& databaseUuid, long long listId,
                                                         int listType)
{
    // The list id and the type are numbers here but, as in the track message, go out as quoted
    // text.
    return QStringLiteral(
               "{ \"engine.list.title.changed\": { \"databaseUuid\" : \"%1\", \"listId\" : \"%2\", "
               "\"listType\" : \"%3\" } }")
        .arg(databaseUuid)
        .arg(listId)
        .arg(listType);
}

void RemoteLibrarianNotifier::send(const QString& text)
{
    // The translator is asked for at each send instead of being kept, so the answer is the one
    // valid at that moment.
    if (const vey::refptr<Translator> translator = translatorOf(m_sendProperty.get()))
        translator->setStringValue(text);
}

void RemoteLibrarianNotifier::onTrackChanged(const librarian::TrackNotification::Changed& notification)
{
    // The translator is tested this early to save loading a track whose message could not be sent.
    if (notification.remoteChange || !translatorOf(m_sendProperty.get()))
        return;
    // Owns the track when it has to be loaded by id, and so keeps the raw pointer below valid to
    // the end of the call. A track that came with the notification is used as it is.
    std::shared_ptr<librarian::Track> held;
    const librarian::Track* track = notification.track;
    if (!track && m_librarian) {
        held = m_librarian->track(notification.id);
        track = held.get();
    }
    if (!track)
        return;
    const std::shared_ptr<librarian::Database> database = track->database();
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database ? database->connection() : nullptr;
    // The uuid comes from the connection, and without it a receiver could not tell whose track id
    // this is.
    if (!connection)
        return;
    QString uuid = QString::fromStdString(connection->uuid());
    long long trackId = track->m_id.value();
    // A reference is announced as the track of the database it names.
    if (track->m_isExternalTrack.value()) {
        // Row 12 here that stands for track 7 of database X goes out as X and 7. The number 12
        // means something only together with this database's uuid.
        uuid = QString::fromStdString(track->m_uuidOfExternalDatabase.value());
        trackId = track->m_idTrackInExternalDatabase.value();
    }
    send(trackChangedMessage(uuid, trackId));
}

void RemoteLibrarianNotifier::onListTitleChanged(
    const librarian::ListNotification::TitleChanged& notification)
{
    // The notification must carry the list itself, as the message needs its id, type and database;
    // nothing is looked up by id here.
    if (notification.remoteChange || !notification.list)
        return;
    const std::shared_ptr<librarian::Database> database = notification.list->database();
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database ? database->connection() : nullptr;
    if (!connection)
        return;
    send(listTitleChangedMessage(QString::fromStdString(connection->uuid()), notification.list->m_id.value(),
                                 notification.list->m_type.value()));
}

void RemoteLibrarianNotifier::sendListChange(int type, const BroadcastListInfo& info)
{
    // The handlers that build an info from a list id rely on this test: they pass the result on
    // without checking it themselves.
    if (info.valid)
        send(info.message(type));
}

void RemoteLibrarianNotifier::onListAdded(const librarian::ListNotification::Added& notification)
{
    // The flag plays the part remoteChange has in other notifications: RemoteLibrarianObserver
    // sets it when it announces a peer's list.
    if (notification.flag || !notification.list || !m_librarian || !translatorOf(m_sendProperty.get()))
        return;
    sendListChange(BroadcastListInfo::Added,
                   BroadcastListInfo(*m_librarian, notification.list->universalId()));
}

void RemoteLibrarianNotifier::onListRemoved(const librarian::ListNotification::Removed& notification)
{
    if (notification.remoteChange)
        return;
    // The list is gone by now and cannot be looked up, so the info is filled from what the
    // notification kept of it. valid is set by hand because sendListChange() drops an info without
    // it.
    BroadcastListInfo info;
    info.databaseUuid = QString::fromStdString(notification.databaseUuid);
    info.path = notification.path;
    info.listType = notification.type;
    info.valid = true;
    sendListChange(BroadcastListInfo::Removed, info);
}

void RemoteLibrarianNotifier::onTracksRearranged(
    const librarian::ListNotification::TracksRearranged& notification)
{
    // Building the info takes the library and is worth nothing without a translator, so both are
    // tested first.
    if (notification.remoteChange || !m_librarian || !translatorOf(m_sendProperty.get()))
        return;
    sendListChange(BroadcastListInfo::Reordered, BroadcastListInfo(*m_librarian, notification.listId));
}

void RemoteLibrarianNotifier::onTrackCountChanged(
    const librarian::ListNotification::TrackCountChanged& notification)
{
    if (notification.flag || !m_librarian || !translatorOf(m_sendProperty.get()))
        return;
    // The designation holds either a library-wide list id or a path with a type. An id is resolved
    // through the library; a path is passed on as it stands.
    if (const auto* id = std::get_if<long long>(&notification.designation)) {
        sendListChange(BroadcastListInfo::Changed, BroadcastListInfo(*m_librarian, *id));
        return;
    }
    const auto& byPath = std::get<librarian::ListNotification::ListByPath>(notification.designation);
    // No database uuid is set here. RemoteLibrarianObserver::onListEvent() posts a change that has
    // a path by path and type alone, without looking up a database.
    BroadcastListInfo info;
    info.path = byPath.path;
    info.listType = byPath.type;
    info.valid = true;
    sendListChange(BroadcastListInfo::Changed, info);
}

void RemoteLibrarianNotifier::onTrackMovedToLibrarian(
    const librarian::TrackNotification::MovedToLibrarian& notification)
{
    if (!m_librarian || !translatorOf(m_sendProperty.get()))
        return;
    // The crates that showed the track elsewhere now find it in the drive's library.
    BroadcastListInfo info;
    // No list id or path is filled in, so the message speaks of crates in general and not of one
    // crate.
    info.listType = librarian::EListType::Crate;
    info.valid = true;
    // If the track's database or its connection is not found, the uuid is left unset and the
    // message is sent all the same.
    if (const std::shared_ptr<librarian::Database> database =
            m_librarian->databaseOfTrack(notification.resultId))
        if (const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection())
            info.databaseUuid = QString::fromStdString(connection->uuid());
    sendListChange(BroadcastListInfo::Changed, info);
}
