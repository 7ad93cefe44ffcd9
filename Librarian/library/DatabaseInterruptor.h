#pragma once

#include <list>
#include <memory>
#include <mutex>

namespace librarian {

class DatabaseConnectionBase;

// Cancellation token shared between a job and the database work it starts. Copies share
// one state: interrupting any copy interrupts every registered connection, and a
// connection registered later is interrupted at once.
class DatabaseInterruptor
{
    struct Private
    {
        std::mutex mutex;
        bool interrupted = false;
        std::list<std::shared_ptr<DatabaseConnectionBase>> operations;
    };

public:
    // Keeps a connection registered for its lifetime.
    class Registration
    {
    public:
        Registration(std::shared_ptr<Private> state,
                     std::list<std::shared_ptr<DatabaseConnectionBase>>::iterator entry);
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&&) = delete;
        Registration(const Registration&) = delete;
        ~Registration();

    private:
        std::shared_ptr<Private> m_state;
        std::list<std::shared_ptr<DatabaseConnectionBase>>::iterator m_entry;
        bool m_active = true;
    };

    DatabaseInterruptor();

    static Registration registerOperation(const DatabaseInterruptor& interruptor,
                                          std::shared_ptr<DatabaseConnectionBase> operation);
    Registration registerOperation(std::shared_ptr<DatabaseConnectionBase> operation) const
    {
        return registerOperation(*this, std::move(operation));
    }

    void interrupt();
    bool isInterrupted() const;
    std::size_t registeredCount() const;

private:
    std::shared_ptr<Private> m_state;
};

} // namespace librarian
