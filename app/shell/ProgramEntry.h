#pragma once

class QString;
class SingleInstanceGuard;

// Takes the single instance. A restarted program ("-reboot") waits, in steps, up to the
// limit for the instance it replaces to let go; otherwise one try.
bool acquireInstance(SingleInstanceGuard& guard, bool waitForPrevious, int stepMs = 100, int limitMs = 30000);

// Reads the command line before anything starts, as a command-line program does. True when
// the program is not to run: the help option printed the options (status 0), or options the
// program does not know printed their names and the options to the error output (status 2).
// Qt's own options and arguments that are no options pass.
bool commandLineEndsTheRun(int argc, char** argv, int& status);

// Whether the arguments hold "-reboot".
bool isRestart(int argc, char** argv);

// A "-d" value of four dotted groups of one to three digits, a colon and five digits.
bool isDebugSocketAddress(const QString& value);

// The process status: the run's result, or when that is 0 the scripts' exit code.
int processStatus(int runResult, int exitCode);
