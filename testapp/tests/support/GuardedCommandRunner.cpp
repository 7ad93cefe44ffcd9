#include "GuardedCommandRunner.h"

#include "Interlock.h"
#include "sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace qm25ta {

namespace {

const std::set<std::string>& AllowList()
{
    static const std::set<std::string> allowed = {"sh", "cat", "ls", "grep", "sed", "printf", "echo", "test",
                                                  "[", "true", "false", "sleep", "mkdir",
                                                  // private buses, with configurations of the test's own
                                                  "dbus-daemon"};
    return allowed;
}

bool IsAssignment(const std::string& word)
{
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    for (size_t i = 0; i < eq; ++i) {
        const char c = word[i];
        if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (i && c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

struct Context
{
    std::string sysroot;
    std::string pathValue;
    int depth = 0;
};

std::string CheckText(const std::string& text, Context& context);

std::string CheckWord(const std::string& word, const Context& context)
{
    if (word.find('$') != std::string::npos || word.find('*') != std::string::npos ||
        word.find('?') != std::string::npos)
        return "command word is not a plain name: " + word;
    if (word.find('/') != std::string::npos) {
        if (word[0] != '/')
            return "relative executable " + word;
        const auto normal = qm25::sysroot::normalise(word);
        if (!normal)
            return "escaping executable " + word;
        if (*normal == "/bin/sh")
            return {};
        if (!context.sysroot.empty() &&
            normal->compare(0, context.sysroot.size() + 1, context.sysroot + "/") == 0)
            return {};
        return "executable outside the test sysroot: " + word;
    }
    const std::string found = FindOnPath(word, context.pathValue);
    const std::string fakebin = context.sysroot + "/fakebin/";
    if (!context.sysroot.empty() && found.compare(0, fakebin.size(), fakebin) == 0)
        return {};
    if (AllowList().count(word))
        return {};
    return "not a fake tool nor read-only: " + word;
}

// Finds the end of a "$(" substitution starting at open (the '(').
size_t MatchParen(const std::string& text, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

std::string CheckCommand(const std::vector<std::string>& words, Context& context)
{
    size_t first = 0;
    while (first < words.size() && IsAssignment(words[first]))
        ++first;
    if (first >= words.size())
        return {};
    const std::string& word = words[first];
    std::string reason = CheckWord(word, context);
    if (!reason.empty())
        return reason;
    // A nested shell gets the same check on its script.
    if (word == "sh" || word == "/bin/sh")
        for (size_t i = first + 1; i + 1 < words.size(); ++i)
            if (words[i] == "-c")
                return CheckText(words[i + 1], context);
    return {};
}

std::string CheckText(const std::string& text, Context& context)
{
    if (++context.depth > 16)
        return "command nested too deeply";
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool skipNext = false; // the target of a redirection is not a command word
    auto endWord = [&] {
        if (inWord) {
            if (!skipNext)
                words.push_back(word);
            skipNext = false;
        }
        word.clear();
        inWord = false;
    };
    std::string reason;
    auto endCommand = [&] {
        endWord();
        if (reason.empty())
            reason = CheckCommand(words, context);
        words.clear();
    };
    auto substitution = [&](const std::string& inner) {
        if (reason.empty())
            reason = CheckText(inner, context);
        word += "$(...)";
        inWord = true;
    };
    for (size_t i = 0; i < text.size() && reason.empty(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            const size_t close = text.find('\'', i + 1);
            if (close == std::string::npos)
                return "unbalanced quote";
            word += text.substr(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == '"') {
            size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                if (text[j] == '\\' && j + 1 < text.size()) {
                    word += text[++j];
                } else if (text[j] == '$' && j + 1 < text.size() && text[j + 1] == '(') {
                    const size_t close = MatchParen(text, j + 1);
                    if (close == std::string::npos)
                        return "unbalanced substitution";
                    substitution(text.substr(j + 2, close - j - 2));
                    j = close;
                } else if (text[j] == '`') {
                    const size_t close = text.find('`', j + 1);
                    if (close == std::string::npos)
                        return "unbalanced backquote";
                    substitution(text.substr(j + 1, close - j - 1));
                    j = close;
                } else {
                    word += text[j];
                }
            }
            if (j >= text.size())
                return "unbalanced quote";
            inWord = true;
            i = j;
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            inWord = true;
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '(') {
            const size_t close = MatchParen(text, i + 1);
            if (close == std::string::npos)
                return "unbalanced substitution";
            substitution(text.substr(i + 2, close - i - 2));
            i = close;
        } else if (c == '`') {
            const size_t close = text.find('`', i + 1);
            if (close == std::string::npos)
                return "unbalanced backquote";
            substitution(text.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == ' ' || c == '\t') {
            endWord();
        } else if (c == ';' || c == '|' || c == '&' || c == '\n' || c == '(' || c == ')') {
            endCommand();
        } else if (c == '<' || c == '>') {
            endWord();
            while (i + 1 < text.size() && (text[i + 1] == '>' || text[i + 1] == '&' || text[i + 1] == '<'))
                ++i;
            skipNext = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (reason.empty())
        endCommand();
    --context.depth;
    return reason;
}

} // namespace

std::string GuardedCommandRunner::Check(const std::string& command, const std::string& sysroot,
                                        const std::string& pathValue)
{
    Context context{sysroot, pathValue, 0};
    return CheckText(command, context);
}

int GuardedCommandRunner::Run(const std::string& command, const OutputSink& output)
{
    const char* path = std::getenv("PATH");
    const std::string reason = Check(command, qm25::sysroot::root(), path ? path : "");
    if (!reason.empty()) {
        ADD_FAILURE() << "refused command: " << command << " (" << reason << ")";
        return -1;
    }
    return mRunner.Run(command, output);
}

} // namespace qm25ta
