#pragma once

// Shell commands whose output is read while they run: the runner, the
// observer interfaces, the line splitter and the reference-counted command
// that the ping and Bluetooth tools derive from.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"
#include "QFFramework/Utilities/Threading/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace QF {

class IExternalCommandOutputSink
{
public:
    virtual void OnCommandStarted() = 0;
    virtual void OnCommandFinished() = 0;
    virtual void OnCommandOutput(const String& chunk) = 0;

protected:
    ~IExternalCommandOutputSink() = default;
};

class IExternalCommandOutputTokenizerSink
{
public:
    virtual void OnTokenizingStarted() = 0;
    virtual void OnTokenizingFinished() = 0;
    virtual void OnToken(const String& token) = 0;

protected:
    ~IExternalCommandOutputTokenizerSink() = default;
};

// Runs one command text through the process's command runner and blocks
// until its output has ended. The output reaches the handlers in chunks of
// at most 127 characters, none running past a line end.
class ExternalCommand
{
public:
    explicit ExternalCommand(const String& command, bool echo = true);
    ExternalCommand(const ExternalCommand&) = delete;
    ExternalCommand& operator=(const ExternalCommand&) = delete;
    ~ExternalCommand();

    // True when the output was read to its end, whatever the exit status.
    virtual bool Execute();
    virtual void Stop();
    virtual String GetOutput() const;
    // The raw wait status (exit code × 256); -1 before the stream is closed.
    virtual int32_t GetExitStatus() const;
    virtual void OnCommandStarted();
    virtual void OnCommandFinished();
    virtual void OnOutput(const String& chunk);

    String GetCommand() const { return mCommand; }
    void SetOutputSink(IExternalCommandOutputSink* sink) { mSink = sink; }
    void SetEchoOutput(bool echo) { mEcho = echo; }
    bool IsRunning() const { return mRunning.load(); }

    static constexpr size_t kChunkSize = 127;

private:
    // A plain buffer: output of megabytes arrives in chunks of 127.
    std::string mOutput;
    const String mCommand;
    IExternalCommandOutputSink* mSink = nullptr;
    Event mStopEvent{false};
    Event mFinishedEvent{false};
    std::atomic<bool> mRunning{false};
    std::atomic<int32_t> mExitStatus{-1};
    bool mEcho;
};

// Splits appended text at any character of the delimiter set; empty tokens
// between adjacent delimiters are dropped.
class StreamTokenizer
{
public:
    explicit StreamTokenizer(const String& delimiters) : mDelimiters(delimiters) {}
    virtual ~StreamTokenizer() = default;

    virtual void Clear();
    virtual void Flush();
    virtual void Append(const String& text);
    virtual StringArrayT TakeTokens();
    virtual void AddToken(const String& token);

private:
    void Split(bool final);

    String mDelimiters;
    std::string mPending;
    StringArrayT mTokens;
};

class ExternalCommandOutputTokenizer : public IExternalCommandOutputSink
{
public:
    explicit ExternalCommandOutputTokenizer(const String& delimiters) : mTokenizer(delimiters) {}
    virtual ~ExternalCommandOutputTokenizer() = default;

    void SetSink(IExternalCommandOutputTokenizerSink* sink) { mSink = sink; }
    void OnCommandStarted() override;
    void OnCommandFinished() override;
    void OnCommandOutput(const String& chunk) override;

private:
    void DeliverTokens();

    StreamTokenizer mTokenizer;
    IExternalCommandOutputTokenizerSink* mSink = nullptr;
};

class ExternalCommandOutputSinkToFunctionSet : public IExternalCommandOutputSink
{
public:
    using Function = std::function<void()>;
    using OutputFunction = std::function<void(const String&)>;
    ExternalCommandOutputSinkToFunctionSet(Function started = {}, Function finished = {},
                                           OutputFunction output = {})
        : mStarted(std::move(started)), mFinished(std::move(finished)), mOutput(std::move(output))
    {
    }
    virtual ~ExternalCommandOutputSinkToFunctionSet() = default;
    void SetStartedFunction(Function f) { mStarted = std::move(f); }
    void SetFinishedFunction(Function f) { mFinished = std::move(f); }
    void SetOutputFunction(OutputFunction f) { mOutput = std::move(f); }
    void OnCommandStarted() override
    {
        if (mStarted)
            mStarted();
    }
    void OnCommandFinished() override
    {
        if (mFinished)
            mFinished();
    }
    void OnCommandOutput(const String& chunk) override
    {
        if (mOutput)
            mOutput(chunk);
    }

private:
    Function mStarted, mFinished;
    OutputFunction mOutput;
};

class ExternalCommandOutputTokenizerSinkToFunctionSet : public IExternalCommandOutputTokenizerSink
{
public:
    using Function = std::function<void()>;
    using TokenFunction = std::function<void(const String&)>;
    ExternalCommandOutputTokenizerSinkToFunctionSet(Function started = {}, Function finished = {},
                                                    TokenFunction token = {})
        : mStarted(std::move(started)), mFinished(std::move(finished)), mToken(std::move(token))
    {
    }
    virtual ~ExternalCommandOutputTokenizerSinkToFunctionSet() = default;
    void SetStartedFunction(Function f) { mStarted = std::move(f); }
    void SetFinishedFunction(Function f) { mFinished = std::move(f); }
    void SetOutputFunction(TokenFunction f) { mToken = std::move(f); }
    void OnTokenizingStarted() override
    {
        if (mStarted)
            mStarted();
    }
    void OnTokenizingFinished() override
    {
        if (mFinished)
            mFinished();
    }
    void OnToken(const String& token) override
    {
        if (mToken)
            mToken(token);
    }

private:
    Function mStarted, mFinished;
    TokenFunction mToken;
};

namespace KB90 {

// A command whose output lines reach OnToken; its output text accumulates
// over repeated runs of one object.
class LGenericExternalCommand : public virtual LRefCountedObject,
                                public ExternalCommand,
                                public IExternalCommandOutputSink,
                                public IExternalCommandOutputTokenizerSink
{
public:
    LGenericExternalCommand(const String& command, const String& delimiters);
    ~LGenericExternalCommand() override = default;

    static RCPtr<LGenericExternalCommand> Create(const String& command, const String& delimiters);

    // A second sink that sees every run event; the runner's own sink stays
    // this object, or the line parsing would stop.
    void SetOutputObserver(IExternalCommandOutputSink* observer) { mObserver = observer; }
    virtual bool Succeeded() const { return GetExitStatus() == 0; }

    void OnCommandStarted() override;
    void OnCommandFinished() override;
    void OnCommandOutput(const String& chunk) override;
    void OnTokenizingStarted() override {}
    void OnTokenizingFinished() override {}
    void OnToken(const String&) override {}

private:
    IExternalCommandOutputSink* mObserver = nullptr;
    ExternalCommandOutputTokenizer mTokenizer;
};

// Runs a command or board script and gives its trimmed output; "UNKNOWN" and
// false when it could not run or its tool was not found (status 0x7f00).
bool RunScriptForText(const String& script, String& output);
inline bool GetCommandOutput(const String& command, String& output)
{
    return RunScriptForText(command, output);
}

} // namespace KB90
} // namespace QF
