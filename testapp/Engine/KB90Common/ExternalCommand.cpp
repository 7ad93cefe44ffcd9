#include "Engine/KB90Common/ExternalCommand.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/CommandRunner.h"

#include <cerrno>
#include <string>

namespace QF {

ExternalCommand::ExternalCommand(const String& command, bool echo) : mCommand(command), mEcho(echo) {}

ExternalCommand::~ExternalCommand()
{
    Stop();
}

bool ExternalCommand::Execute()
{
    if (mRunning.exchange(true)) {
        gDebugTracer.TraceLine(-1, "Command execution is still in progress: %s", mCommand.GetCString());
        return false;
    }
    mFinishedEvent.Reset();
    mStopEvent.Reset();
    mExitStatus = -1;
    OnCommandStarted();
    gDebugTracer.TraceLine(-1, "Starting command: %s", mCommand.GetCString());

    // The runner hands over whatever the pipe held; the handlers get it as a
    // line reader would, a chunk never longer than 127 characters nor running
    // past a line end. An unfinished line waits for the rest of its chunk.
    std::string pending;
    auto deliver = [this](const std::string& chunk) {
        if (mEcho)
            gDebugTracer.Trace(-1, "%s", chunk.c_str());
        OnOutput(String(chunk.c_str()));
    };
    bool started = false;
    const int status =
        KB90::GetCommandRunner().Run(mCommand.GetCString(), [&](const char* data, size_t size) {
            started = true;
            for (size_t i = 0; i < size; ++i) {
                // A NUL would end the text early; the shell's tools print none.
                if (data[i] == '\0')
                    continue;
                pending += data[i];
                if (data[i] == '\n' || pending.size() == kChunkSize) {
                    deliver(pending);
                    pending.clear();
                }
            }
        });
    if (!pending.empty())
        deliver(pending);
    bool result = true;
    if (status == -1 && !started) {
        gDebugTracer.TraceLine(1, "popen() failed, errno=%d", errno);
        result = false;
    } else {
        mExitStatus = status;
        gDebugTracer.TraceLine(-1, "Exit status: %d", status);
    }
    mRunning = false;
    OnCommandFinished();
    mFinishedEvent.Signal();
    return result;
}

void ExternalCommand::Stop()
{
    // The runner reads to the end of the output; a stop asked meanwhile is
    // only noted (the destructors of idle runners are its one caller).
    if (mRunning.load())
        mStopEvent.Signal();
}

String ExternalCommand::GetOutput() const
{
    return String(mOutput.c_str());
}

int32_t ExternalCommand::GetExitStatus() const
{
    return mExitStatus.load();
}

void ExternalCommand::OnCommandStarted()
{
    mOutput.clear();
    if (mSink)
        mSink->OnCommandStarted();
}

void ExternalCommand::OnCommandFinished()
{
    if (mSink)
        mSink->OnCommandFinished();
}

void ExternalCommand::OnOutput(const String& chunk)
{
    mOutput += chunk.GetCString();
    if (mSink)
        mSink->OnCommandOutput(chunk);
}

void StreamTokenizer::Clear()
{
    mPending.clear();
}

void StreamTokenizer::Flush()
{
    Split(true);
}

void StreamTokenizer::Append(const String& text)
{
    mPending += text.GetCString();
    Split(false);
}

StringArrayT StreamTokenizer::TakeTokens()
{
    StringArrayT tokens = mTokens;
    mTokens.RemoveAll();
    return tokens;
}

void StreamTokenizer::AddToken(const String& token)
{
    mTokens.Add(token);
}

void StreamTokenizer::Split(bool final)
{
    const char* delimiters = mDelimiters.GetCString();
    size_t begin = 0;
    for (size_t p; (p = mPending.find_first_of(delimiters, begin)) != std::string::npos; begin = p + 1)
        if (p > begin)
            AddToken(String(mPending.substr(begin, p - begin).c_str()));
    mPending.erase(0, begin);
    if (final) {
        if (!mPending.empty())
            AddToken(String(mPending.c_str()));
        mPending.clear();
    }
}

void ExternalCommandOutputTokenizer::OnCommandStarted()
{
    mTokenizer.Clear();
    if (mSink)
        mSink->OnTokenizingStarted();
}

void ExternalCommandOutputTokenizer::OnCommandOutput(const String& chunk)
{
    mTokenizer.Append(chunk);
    DeliverTokens();
}

void ExternalCommandOutputTokenizer::OnCommandFinished()
{
    mTokenizer.Flush();
    DeliverTokens();
    if (mSink)
        mSink->OnTokenizingFinished();
}

void ExternalCommandOutputTokenizer::DeliverTokens()
{
    const StringArrayT tokens = mTokenizer.TakeTokens();
    if (!mSink)
        return;
    for (int32_t i = 0; i < tokens.GetCount(); ++i)
        mSink->OnToken(tokens[i]);
}

namespace KB90 {

LGenericExternalCommand::LGenericExternalCommand(const String& command, const String& delimiters)
    : ExternalCommand(command, true), mTokenizer(delimiters)
{
    SetOutputSink(static_cast<IExternalCommandOutputSink*>(this));
    mTokenizer.SetSink(static_cast<IExternalCommandOutputTokenizerSink*>(this));
}

RCPtr<LGenericExternalCommand> LGenericExternalCommand::Create(const String& command,
                                                               const String& delimiters)
{
    return RCPtr<LGenericExternalCommand>(new LGenericExternalCommand(command, delimiters));
}

// The runner's start handler would clear the output text; this one keeps it,
// so that the text grows over repeated runs.
void LGenericExternalCommand::OnCommandStarted()
{
    if (mObserver)
        mObserver->OnCommandStarted();
    mTokenizer.OnCommandStarted();
}

void LGenericExternalCommand::OnCommandFinished()
{
    mTokenizer.OnCommandFinished();
    if (mObserver)
        mObserver->OnCommandFinished();
}

void LGenericExternalCommand::OnCommandOutput(const String& chunk)
{
    if (mObserver)
        mObserver->OnCommandOutput(chunk);
    mTokenizer.OnCommandOutput(chunk);
}

bool RunScriptForText(const String& script, String& output)
{
    ExternalCommand command(script, true);
    const bool ran = command.Execute();
    output = String("UNKNOWN");
    const int32_t status = command.GetExitStatus();
    if (!ran || status < 0 || status == 0x7f00)
        return false;
    const std::string text = command.GetOutput().GetCString();
    const char* const blanks = " \t\r\n";
    const size_t begin = text.find_first_not_of(blanks);
    output = begin == std::string::npos
                 ? String()
                 : String(text.substr(begin, text.find_last_not_of(blanks) - begin + 1).c_str());
    return true;
}

} // namespace KB90
} // namespace QF
