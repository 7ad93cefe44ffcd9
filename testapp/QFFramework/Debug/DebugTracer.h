#pragma once

#include <ostream>
#include <sstream>

namespace QF {

class Mutex;

// Hands complete chunks of at most 1023 characters to standard error.
class basic_debugbuf : public std::basic_stringbuf<char>
{
public:
    basic_debugbuf() : std::basic_stringbuf<char>(std::ios_base::in | std::ios_base::out) {}
    ~basic_debugbuf() override;

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    std::streamsize Buffered() const { return pptr() - pbase(); }
};

class basic_dostream : public std::basic_ostream<char>
{
public:
    basic_dostream();
    ~basic_dostream() override;

private:
    basic_debugbuf* mBuf;
};

// The process's one diagnostic sink. A call is written when its level is at
// most the tracer's level (1): level -1 always, 2 and above never.
class DebugTracer
{
public:
    DebugTracer();
    virtual void Trace(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void TraceLine(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void TraceWide(int level, const char* format, ...);
    virtual void TraceLineWide(int level, const char* format, ...);
    int GetLevel() const { return mLevel; }

private:
    int mLevel = 1;
    basic_dostream mStream;
    std::ostream* mOutput;
};

extern DebugTracer gDebugTracer;
Mutex& GetDebugTraceMutex();
// The same mutex by its process-wide name. It is never destroyed, so a trace
// from a static destructor still finds it.
extern Mutex& gDebugTraceMutex;

} // namespace QF
