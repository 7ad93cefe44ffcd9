/*
 * Formats printf-style messages into a fixed-size buffer and sends them through an ostream whose
 * string buffer ends at standard error. Calls above the tracer's level return before taking the
 * lock; the others hold one shared mutex while they format and flush, so messages from different
 * threads do not mix. The flush that ends a written message reaches sync(), which prints the
 * collected text and empties the buffer.
 */
#include "QFFramework/Debug/DebugTracer.h"

#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace QF {

basic_debugbuf::~basic_debugbuf()
{
    if (pbase())
        sync();
}

std::streamsize basic_debugbuf::xsputn(const char* s, std::streamsize n)
{
    std::streamsize total = 0;
    // Writing 2000 characters to an empty buffer stores 1023, syncs on the next pass and then
    // stores the remaining 977.
    while (total < n) {
        if (Buffered() > 1022)
            sync();
        const std::streamsize room = 1023 - Buffered();
        const std::streamsize step = std::min(room, n - total);
        const std::streamsize put = std::basic_stringbuf<char>::xsputn(s + total, step);
        if (put <= 0)
            break;
        total += put;
    }
    return total;
}

int basic_debugbuf::sync()
{
    std::string text = str();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    str(std::string());
    return 0;
}

// The base is built before mBuf exists, so it starts without a buffer; rdbuf() then attaches one
// and clears the error state the null buffer had set.
basic_dostream::basic_dostream() : std::basic_ostream<char>(nullptr), mBuf(new basic_debugbuf)
{
    rdbuf(mBuf);
}

basic_dostream::~basic_dostream()
{
    flush();
    rdbuf(nullptr);
    delete mBuf;
}

Mutex& GetDebugTraceMutex()
{
    // Built on first use so that tracing from other static constructors finds it.
    static Mutex* mutex = new Mutex;
    return *mutex;
}

DebugTracer::DebugTracer() : mOutput(&mStream) {}

void DebugTracer::Trace(int level, const char* format, ...)
{
    if (level > mLevel)
        return;
    MutexLock lock(GetDebugTraceMutex());
    std::unique_ptr<char[]> text(new char[512]);
    va_list args;
    va_start(args, format);
    // Keeps at most 510 characters of the message and cuts the rest; TraceLine keeps 511.
    std::vsnprintf(text.get(), 511, format, args);
    va_end(args);
    *mOutput << text.get();
    mOutput->flush();
}

void DebugTracer::TraceLine(int level, const char* format, ...)
{
    if (level > mLevel)
        return;
    MutexLock lock(GetDebugTraceMutex());
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *mOutput << text << std::endl;
}

// The wide stream is not built: these only keep the call shape.
void DebugTracer::TraceWide(int level, const char*, ...)
{
    if (level > mLevel)
        return;
    MutexLock lock(GetDebugTraceMutex());
}

void DebugTracer::TraceLineWide(int level, const char*, ...)
{
    if (level > mLevel)
        return;
    MutexLock lock(GetDebugTraceMutex());
}

DebugTracer gDebugTracer;
Mutex& gDebugTraceMutex = GetDebugTraceMutex();

} // namespace QF
