/*
 * Declares the exception types, the functions that throw them and the macros that turn a kind, a
 * text and a place into one message. A macro builds the message with BuildExceptionMessage and
 * hands it to the Throw function of its kind, which throws an Exception<E> around the matching
 * class. That object is both an E and an ExceptionBase, so a handler can catch it either way and
 * read the same text.
 */
#pragma once

#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Result.h"

#include <stdexcept>
#include <string>

namespace QF {

class ExceptionBase
{
public:
    virtual ~ExceptionBase() = default;
    virtual const char* GetMessage() const = 0;
};

// E must be constructible from a std::string and have a what() method.
template <class E> class Exception : public E, public ExceptionBase
{
public:
    explicit Exception(const std::string& message) : E(message) {}
    // The this-> is needed because E is a dependent base, where an unqualified what() would not be
    // looked up.
    const char* GetMessage() const override { return this->what(); }
};

// std::exception has no standard constructor that takes a text, so the message is stored here; the
// pointer from what() is valid as long as the exception object lives.
class FailedResultException : public std::exception
{
public:
    explicit FailedResultException(std::string message) : mMessage(std::move(message)) {}
    const char* what() const noexcept override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

// kind " : " [text " : "] " : " path " : Line " n
std::string BuildExceptionMessage(const char* kind, const char* text, const char* path, int line);

[[noreturn]] void ThrowLogicError(const char* message);
[[noreturn]] void ThrowLogicError(const std::string& message);
[[noreturn]] void ThrowRuntimeError(const char* message);
[[noreturn]] void ThrowDomainError(const char* message);
[[noreturn]] void ThrowOutOfRange(const char* message);
[[noreturn]] void ThrowInvalidArgument(const char* message);
[[noreturn]] void ThrowFailedResult(const std::string& message);
// The runtime error a view raises when a part it cannot work without is
// missing: "Null Pointer : " what, at path and line.
[[noreturn]] void ThrowNullPointer(const char* what, const char* path, int line);

// Throws the failed-result exception for a negative result of a call that must succeed.
[[noreturn]] void ThrowFailedResult(QFRESULT result, const char* path, int line);

} // namespace QF

#define QF_THROW_LOGIC(text, line)                                                                           \
    ::QF::ThrowLogicError(::QF::BuildExceptionMessage("Logic Error", text, QF_FILE, line))
#define QF_THROW_RUNTIME(text, line)                                                                         \
    ::QF::ThrowRuntimeError(::QF::BuildExceptionMessage("Runtime Error", text, QF_FILE, line).c_str())
#define QF_THROW_DOMAIN(text, line)                                                                          \
    ::QF::ThrowDomainError(::QF::BuildExceptionMessage("Domain Error", text, QF_FILE, line).c_str())
#define QF_THROW_OUT_OF_RANGE(text, line)                                                                    \
    ::QF::ThrowOutOfRange(::QF::BuildExceptionMessage("Out of Range", text, QF_FILE, line).c_str())
#define QF_THROW_INVALID_ARGUMENT(text, line)                                                                \
    ::QF::ThrowInvalidArgument(::QF::BuildExceptionMessage("Invalid Argument", text, QF_FILE, line).c_str())
// expr is evaluated once, and its result serves both the test and the message. Zero and positive
// results pass. The do-while makes the macro a single statement, so it can stand in an if with an
// else.
#define QF_THROW_IF_FAILED(expr, line)                                                                       \
    do {                                                                                                     \
        const ::QF::QFRESULT qfResult_ = (expr);                                                             \
        if (qfResult_ < 0)                                                                                   \
            ::QF::ThrowFailedResult(qfResult_, QF_FILE, line);                                               \
    } while (0)
#define QF_THROW_OUT_OF_RANGE_AT(path, line)                                                                 \
    ::QF::ThrowOutOfRange(::QF::BuildExceptionMessage("Out of Range", nullptr, path, line).c_str())
