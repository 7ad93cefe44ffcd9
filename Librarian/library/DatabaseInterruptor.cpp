/*
 * Keeps running database connections in a list that copies of the token share, so that one call
 * can stop them together. registerOperation files a connection and hands back a Registration,
 * whose destructor takes it out again. One mutex guards the flag and the list, so a connection is
 * either in the list when interrupt walks it or meets the set flag while registering.
 */
#include "Librarian/library/DatabaseInterruptor.h"

#include "Librarian/sqlite/DatabaseConnection.h"

namespace librarian {

DatabaseInterruptor::Registration::Registration(
    std::shared_ptr<Private> state, std::list<std::shared_ptr<DatabaseConnectionBase>>::iterator entry)
    : m_state(std::move(state)), m_entry(entry)
{
}

DatabaseInterruptor::Registration::Registration(Registration&& other) noexcept
    : m_state(std::move(other.m_state)), m_entry(other.m_entry), m_active(other.m_active)
{
    // Only the new object may erase the entry: erasing one list iterator twice is undefined.
    other.m_active = false;
}

DatabaseInterruptor::Registration::~Registration()
{
    if (!m_active || !m_state)
        return;
    // Removes its own entry: registrations need not end in reverse order.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->operations.erase(m_entry);
}

DatabaseInterruptor::DatabaseInterruptor() : m_state(std::make_shared<Private>()) {}

DatabaseInterruptor::Registration
DatabaseInterruptor::registerOperation(const DatabaseInterruptor& interruptor,
                                       std::shared_ptr<DatabaseConnectionBase> operation)
{
    std::shared_ptr<Private> state = interruptor.m_state;
    std::lock_guard<std::mutex> lock(state->mutex);
    // List iterators stay valid while other entries come and go, so the Registration can keep this
    // one for its erase.
    auto entry = state->operations.insert(state->operations.end(), std::move(operation));
    if (state->interrupted && *entry)
        (*entry)->interrupt();
    return Registration(state, entry);
}

void DatabaseInterruptor::interrupt()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->interrupted = true;
    for (const auto& operation : m_state->operations) {
        if (operation)
            operation->interrupt();
    }
}

bool DatabaseInterruptor::isInterrupted() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->interrupted;
}

std::size_t DatabaseInterruptor::registeredCount() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->operations.size();
}

} // namespace librarian
