#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace librarian {

// Base of every library object that logs. The library never writes to a log itself:
// each object carries the application's callback, handed down from its creator, and
// its name, which prefixes its lines.
class LoggingObject
{
public:
    enum Level : int
    {
        Debug = 0,
        Info = 1,
        Warning = 2,
        Critical = 3,
        Fatal = 4,
    };

    using Logger = std::function<void(Level level, const std::string& prefix, const std::string& message)>;

    // One log line under construction; handed to the callback when it is destroyed.
    template <Level L> class debughelper : public std::stringstream
    {
    public:
        explicit debughelper(const LoggingObject& owner, const std::string& context = {})
            : m_logger(owner.m_logger), m_prefix(owner.m_name + context)
        {
        }
        debughelper(const debughelper&) = delete;
        debughelper& operator=(const debughelper&) = delete;
        ~debughelper() override
        {
            if (m_logger)
                m_logger(L, m_prefix, str());
        }

    private:
        Logger m_logger;
        std::string m_prefix;
    };

    LoggingObject(Logger logger, std::string name);
    LoggingObject(const LoggingObject&) = default;
    LoggingObject& operator=(const LoggingObject&) = default;
    virtual ~LoggingObject();

    const Logger& logger() const { return m_logger; }
    const std::string& loggerName() const { return m_name; }

    debughelper<Debug> logDebug(const std::string& context = {}) const
    {
        return debughelper<Debug>(*this, context);
    }
    debughelper<Info> logInfo(const std::string& context = {}) const
    {
        return debughelper<Info>(*this, context);
    }
    debughelper<Warning> logWarning(const std::string& context = {}) const
    {
        return debughelper<Warning>(*this, context);
    }
    debughelper<Critical> logCritical(const std::string& context = {}) const
    {
        return debughelper<Critical>(*this, context);
    }
    debughelper<Fatal> logFatal(const std::string& context = {}) const
    {
        return debughelper<Fatal>(*this, context);
    }

private:
    Logger m_logger;
    std::string m_name;
};

// The sink the client hands to the Librarian: levels 0 to 3 go to the category
// "vey.tessel.librarian" without the prefix, level 4 ends the program.
void librarianLogSink(LoggingObject::Level level, const std::string& prefix, const std::string& message);

} // namespace librarian
