/*
 * Decides from the text of a shell command whether it may run in the test sysroot, and runs it
 * only if nothing in it is refused. Lexer splits the text, CheckTokens groups the tokens into
 * commands, and CheckCommand resolves each program and picks the checker for its arguments; nested
 * scripts and substitutions enter again at CheckText. Reasons come back as strings, an empty one
 * meaning accepted. A shared Effects gathers the files written, run and read, which AnalyseCommand
 * compares within one command and Run across commands that run at once.
 */
#include "tests/support/GuardedCommandRunner.h"

#include "tests/support/FakeTools.h"
#include "tests/support/Interlock.h"
#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <list>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace qm25ta {

namespace {

// Bounds the nesting of scripts and substitutions. A script file that runs itself would otherwise
// be followed without end: CheckText raises the depth on each entry, and AnalyseText refuses once
// it is past 16.
constexpr int kMaxDepth = 16;
// Bounds a script or bus configuration, which is read whole into memory. A file of exactly this
// size passes; one more byte is refused.
constexpr std::streamsize kMaxScriptFile = 256 * 1024;

// One shell word after quote removal, with what the guard cannot know about
// it: parts made by expansions, unquoted patterns, a leading tilde.
struct Word
{
    // For a parameter the source spelling, such as $HOME, is kept here, so that a refusal can show
    // it. A command substitution adds nothing to the text.
    std::string text;
    bool expanded = false;
    bool glob = false;
    bool tilde = false;
    // Set by a quote or a backslash anywhere in the word. It keeps a quoted "if" from counting as
    // a keyword and a quoted "2" from naming a descriptor.
    bool quoted = false;
    // Found only when the name and its '=' are unquoted: A=b gives the name A and the value b,
    // while "A"=b stays an ordinary word.
    std::string assignment; // the name, when the word is NAME=value
    std::string value;      // of the assignment

    // The checkers ask this before they judge a path, an option or a script by its text, because
    // the shell could turn a word with one of these flags into something else.
    bool Literal() const { return !expanded && !glob && !tilde; }
};

// The kind tells which fields count: a WordToken has word, an Operator has op, and a Redirection
// has word, op and fd, the last staying -1 when no descriptor was written.
struct Token
{
    enum Kind
    {
        WordToken,
        Operator,
        Redirection
    } kind;
    Word word;      // the word, or a redirection's target
    std::string op; // an operator or a redirection operator
    int fd = -1;    // the descriptor written before a redirection, if any
};

// What a command text, its nested scripts included, writes and runs. A file
// that it both writes and runs (or reads as a script or a configuration) would
// run other text than the one checked.
struct Effects
{
    std::set<std::string> written;      // links followed
    std::set<std::string> writtenTrees; // all that lies in them, as the stand-ins write
    bool writesAnything = false;        // a program of the test's own runs
    // Filled by NoteRun. The paths are canonical, as in the other sets, so a file reached through
    // a link and by its own name is one entry.
    std::set<std::string> run;
    // Each entry is in run as well, since NoteRun adds to both. The difference is that the content
    // of these files was judged, so a later change to them would void the verdict.
    std::set<std::string> checked; // scripts and configurations read by their text

    bool Writes(const std::string& file) const
    {
        // The slash is part of the prefix comparison below: the tree /s/state covers /s/state and
        // /s/state/a, but not /s/stateful.
        if (writesAnything || written.count(file))
            return true;
        for (const std::string& tree : writtenTrees)
            if (file == tree || file.compare(0, tree.size() + 1, tree + "/") == 0)
                return true;
        return false;
    }
    // What one may write that the other has checked.
    bool Overlaps(const Effects& other) const
    {
        // Both directions count: the other may write what this one has checked, or this one what
        // the other has. Two commands that merely write the same file do not overlap.
        for (const std::string& file : checked)
            if (other.Writes(file))
                return true;
        for (const std::string& file : other.checked)
            if (Writes(file))
                return true;
        return false;
    }
};

// Copied where a nested script or a command's own environment begins, so a changed PATH or depth
// does not reach the caller. The effects pointer is copied too and leads to one object for the
// whole analysis.
struct Context
{
    std::string sysroot;
    std::string path; // the PATH the next command gets
    int depth = 0;
    Effects* effects = nullptr;
};

// Declared ahead because the two depend on each other: the lexer calls it for a substitution, and
// it builds a new lexer for that text.
std::string CheckText(const std::string& text, const Context& context);

bool IsNameStart(char c)
{
    // Plain ranges do not depend on the locale, as isalpha would.
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsOperatorChar(char c)
{
    // A newline counts as an operator because it ends a command as ';' does, which is why IsBlank
    // leaves it out.
    return c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '<' || c == '>' || c == '\n';
}

// Reads shell text into words, operators and redirections. Command
// substitutions are checked where they are found, as commands of their own.
class Lexer
{
public:
    // A lexer that only looks for the end of a substitution checks nothing:
    // the substitution is checked once, whole, when it is found.
    Lexer(const std::string& text, const Context& context, bool findEndOnly = false)
        : mText(text), mContext(context), mFindEndOnly(findEndOnly)
    {
    }

    // The tokens up to the end, or up to the ')' closing a "$(" when
    // substitution is set; false with the reason in Error().
    bool Run(size_t& pos, bool substitution, std::vector<Token>& out)
    {
        // The caller's pos moves only on success. For a substitution it ends just past the closing
        // ')', otherwise at the end of the text.
        mPos = pos;
        // Counts open subshells. In "$( (a) )" the first ')' closes the group, and only the
        // second, met with groups at 0, ends the substitution.
        int groups = 0;
        while (mPos < mText.size()) {
            const char c = mText[mPos];
            if (IsBlank(c)) {
                ++mPos;
            } else if (c == '\\' && mPos + 1 < mText.size() && mText[mPos + 1] == '\n') {
                // A backslash before a newline joins two lines, so the newline must not come out
                // as an operator that ends the command.
                mPos += 2;
            } else if (c == '#') {
                // Reached only where a word could begin, so the '#' in a#b stays part of its word.
                // The newline is left in place, since it still ends the command before the
                // comment.
                while (mPos < mText.size() && mText[mPos] != '\n')
                    ++mPos;
            } else if (c == '<' || c == '>') {
                if (!ReadRedirection(out))
                    return false;
            } else if (IsOperatorChar(c)) {
                std::string op(1, c);
                // Takes "&&", "||" and ";;" as one operator. Read singly, the first '&' of "a &&
                // b" would look like a command in the background, which CheckTokens refuses.
                if ((c == '&' || c == '|' || c == ';') && mPos + 1 < mText.size() && mText[mPos + 1] == c)
                    op += c;
                if (op == ";;")
                    return Fail("the shell construct \"case\"");
                if (c == '(')
                    ++groups;
                if (c == ')') {
                    if (substitution && groups == 0) {
                        pos = mPos + 1;
                        return true;
                    }
                    if (--groups < 0)
                        return Fail("an unbalanced \")\"");
                }
                mPos += op.size();
                out.push_back({Token::Operator, {}, op});
            } else {
                Token token{Token::WordToken, {}, {}};
                if (!ReadWord(token.word))
                    return false;
                // Digits right before a redirection name the descriptor.
                if (mPos < mText.size() && (mText[mPos] == '<' || mText[mPos] == '>') && !token.word.quoted &&
                    token.word.Literal() && !token.word.text.empty() &&
                    token.word.text.find_first_not_of("0123456789") == std::string::npos) {
                    // Up to four digits are converted. A longer number becomes INT_MAX, which
                    // keeps stoi from overflowing and is refused later like other descriptors
                    // above 2. In "2>/dev/null" the 2 is a descriptor; in "echo 2 >/dev/null" the
                    // blank leaves it an argument.
                    const int fd = token.word.text.size() > 4 ? INT_MAX : std::stoi(token.word.text);
                    if (!ReadRedirection(out, fd))
                        return false;
                    continue;
                }
                out.push_back(std::move(token));
            }
        }
        if (substitution)
            return Fail("an unbalanced \"$(\"");
        if (groups != 0)
            return Fail("an unbalanced \"(\"");
        pos = mPos;
        return true;
    }

    const std::string& Error() const { return mError; }

private:
    bool Fail(const std::string& reason)
    {
        // Keeps the first reason, which lies nearest to the cause, when a failure passes up
        // through several callers.
        if (mError.empty())
            mError = reason;
        return false;
    }

    bool ReadRedirection(std::vector<Token>& out, int fd = -1)
    {
        // Takes the two-character operator where there is one. "<>" must not be split into a plain
        // "<", because it opens the file for writing too and CheckCommand has to treat it as a
        // write.
        std::string op(1, mText[mPos++]);
        if (mPos < mText.size()) {
            const char next = mText[mPos];
            if ((op == "<" && (next == '<' || next == '&' || next == '>')) ||
                (op == ">" && (next == '>' || next == '&' || next == '|'))) {
                op += next;
                ++mPos;
            }
        }
        // The body of a here-document stands on the following lines, which this lexer would read
        // as commands.
        if (op == "<<")
            return Fail("a here-document");
        while (mPos < mText.size() && IsBlank(mText[mPos]))
            ++mPos;
        // This turns away a process substitution too, where a parenthesis stands in place of the
        // target.
        if (mPos >= mText.size() || IsOperatorChar(mText[mPos]))
            return Fail("a redirection without a target");
        Token token{Token::Redirection, {}, op, fd};
        if (!ReadWord(token.word))
            return false;
        out.push_back(std::move(token));
        return true;
    }

    // A substitution's commands are checked now; its result is unknown.
    bool Substitute(const std::string& inner, Word& word)
    {
        // Set before the check, so that an accepted substitution still leaves the word not
        // literal: its commands may run, but a path or a program name made from its output is
        // refused.
        word.expanded = true;
        if (mFindEndOnly)
            return true;
        const std::string reason = CheckText(inner, mContext);
        return reason.empty() || Fail(reason);
    }

    // Handles what may follow a '$': a command substitution, a braced parameter, a name, a
    // one-character parameter, or nothing special, where the '$' is an ordinary character. On
    // success mPos stands behind the whole form.
    bool ReadDollar(Word& word)
    {
        // mText[mPos] == '$'
        if (mPos + 1 >= mText.size()) {
            word.text += '$';
            ++mPos;
            return true;
        }
        const char next = mText[mPos + 1];
        if (next == '(') {
            // Without this, the second parenthesis would open a subshell and the arithmetic would
            // be read as commands.
            if (mPos + 2 < mText.size() && mText[mPos + 2] == '(')
                return Fail("an arithmetic expansion");
            size_t pos = mPos + 2;
            std::vector<Token> ignored;
            // A first pass finds the matching ')' with quotes and groups respected; a plain search
            // would stop at a ')' inside quotes. For "$(ls /a)" pos ends behind the ')', and the
            // slice taken below is "ls /a".
            Lexer inner(mText, mContext, true);
            if (!inner.Run(pos, true, ignored))
                return Fail(inner.Error());
            const std::string text = mText.substr(mPos + 2, pos - 1 - (mPos + 2));
            mPos = pos;
            return Substitute(text, word);
        }
        if (next == '{') {
            int depth = 0;
            size_t i = mPos + 1;
            for (; i < mText.size(); ++i) {
                if (mText[i] == '{')
                    ++depth;
                else if (mText[i] == '}' && --depth == 0)
                    break;
            }
            if (i >= mText.size())
                return Fail("an unbalanced \"${\"");
            const std::string inner = mText.substr(mPos + 2, i - mPos - 2);
            // The text in the braces is not parsed further, so a command in a default value, as in
            // ${x:-$(cmd)}, would run without having been checked.
            if (inner.find("$(") != std::string::npos || inner.find('`') != std::string::npos)
                return Fail("a substitution inside a parameter expansion");
            word.expanded = true;
            word.text += mText.substr(mPos, i + 1 - mPos);
            mPos = i + 1;
            return true;
        }
        if (IsNameStart(next)) {
            size_t i = mPos + 1;
            while (i < mText.size() && IsNameChar(mText[i]))
                ++i;
            word.expanded = true;
            word.text += mText.substr(mPos, i - mPos);
            mPos = i;
            return true;
        }
        // These parameters take one character: "$10" is $1 followed by a literal 0.
        if (std::string("0123456789@*#?-$!").find(next) != std::string::npos) {
            word.expanded = true;
            word.text += mText.substr(mPos, 2);
            mPos += 2;
            return true;
        }
        word.text += '$';
        ++mPos;
        return true;
    }

    bool ReadBackquote(Word& word, bool inDoubleQuotes)
    {
        // The inner text is collected with one level of backslashes removed, as the shell does
        // before it runs it. An escaped backquote thus comes out bare and opens a nested
        // substitution when CheckText reads the result.
        std::string inner;
        size_t i = mPos + 1;
        for (; i < mText.size() && mText[i] != '`'; ++i) {
            if (mText[i] == '\\' && i + 1 < mText.size() &&
                (mText[i + 1] == '$' || mText[i + 1] == '`' || mText[i + 1] == '\\' ||
                 (inDoubleQuotes && mText[i + 1] == '"'))) {
                inner += mText[++i];
                continue;
            }
            inner += mText[i];
        }
        if (i >= mText.size())
            return Fail("an unbalanced backquote");
        mPos = i + 1;
        return Substitute(inner, word);
    }

    // Joins adjacent quoted and unquoted parts into one word, as the shell does: a'b c'd becomes
    // "ab cd". It stops at the first unquoted blank or operator and leaves that to the caller.
    bool ReadWord(Word& word)
    {
        bool assignable = true; // every character so far unquoted and a name's
        // A '[' makes a pattern only when a ']' follows it. Alone it has to stay literal, or the
        // builtin "[" could not be resolved.
        bool openBracket = false;
        const size_t start = mPos;
        while (mPos < mText.size()) {
            const char c = mText[mPos];
            if (IsBlank(c) || IsOperatorChar(c))
                break;
            if (c == '\'') {
                // Nothing is special between single quotes, not even a backslash, so the next
                // quote ends the part.
                const size_t close = mText.find('\'', mPos + 1);
                if (close == std::string::npos)
                    return Fail("an unbalanced quote");
                word.text += mText.substr(mPos + 1, close - mPos - 1);
                word.quoted = true;
                assignable = false;
                mPos = close + 1;
            } else if (c == '"') {
                word.quoted = true;
                assignable = false;
                ++mPos;
                while (true) {
                    if (mPos >= mText.size())
                        return Fail("an unbalanced quote");
                    const char d = mText[mPos];
                    if (d == '"') {
                        ++mPos;
                        break;
                    }
                    if (d == '\\' && mPos + 1 < mText.size() &&
                        std::string("$`\"\\\n").find(mText[mPos + 1]) != std::string::npos) {
                        // In double quotes a backslash escapes only the characters in the list
                        // above. Before others it is kept, so \d stays two characters; before a
                        // newline both vanish.
                        if (mText[mPos + 1] != '\n')
                            word.text += mText[mPos + 1];
                        mPos += 2;
                    } else if (d == '$') {
                        if (!ReadDollar(word))
                            return false;
                    } else if (d == '`') {
                        if (!ReadBackquote(word, true))
                            return false;
                    } else {
                        word.text += d;
                        ++mPos;
                    }
                }
            } else if (c == '\\') {
                if (mPos + 1 < mText.size()) {
                    if (mText[mPos + 1] != '\n')
                        word.text += mText[mPos + 1];
                    word.quoted = true;
                }
                assignable = false;
                mPos += 2;
            } else if (c == '$') {
                assignable = false;
                if (!ReadDollar(word))
                    return false;
            } else if (c == '`') {
                assignable = false;
                if (!ReadBackquote(word, false))
                    return false;
            } else {
                // The first '=' behind a valid name splits the word: A=b=c has the name A and the
                // value b=c. In 1A=b the leading digit makes it an ordinary word.
                if (assignable && word.assignment.empty()) {
                    if (c == '=' && !word.text.empty() && IsNameStart(word.text[0]))
                        word.assignment = word.text;
                    else if (!IsNameChar(c))
                        assignable = false;
                }
                // Patterns are looked for only in unquoted text, since a quoted '*' reaches the
                // program as it stands.
                if (c == '*' || c == '?')
                    word.glob = true;
                if (c == '[')
                    openBracket = true;
                if (c == ']' && openBracket)
                    word.glob = true;
                if (c == '~' && mPos == start)
                    word.tilde = true;
                word.text += c;
                ++mPos;
            }
        }
        // The text still holds the name and its '=', so the value begins one character behind the
        // name.
        if (!word.assignment.empty())
            word.value = word.text.substr(word.assignment.size() + 1);
        return true;
    }

    // Text and context are held by reference and have to outlive the lexer.
    const std::string& mText;
    const Context& mContext;
    const bool mFindEndOnly;
    size_t mPos = 0;
    std::string mError;
};

// --- paths ---------------------------------------------------------------

bool UnderFolder(const std::string& path, const std::string& folder)
{
    // With the slash added, /s/bin2 does not count as under /s/bin. An empty folder name contains
    // nothing; without that test the prefix would be "/" and match any absolute path.
    return !folder.empty() && (path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0);
}

// An absolute path with its links followed as the kernel would, for a file
// that may not exist yet; "" for a path that climbs ("..") or ends in a link
// that leads nowhere (a write would create its target), which is not looked
// through.
std::string Canonical(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    // A ".." is refused by the text alone, before realpath can resolve it, and even where the path
    // would end inside the sysroot.
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..")
            return {};
    // Walks up to the nearest parent that exists and keeps the missing tail in rest. For /s/new/a
    // with only /s present, existing shrinks to /s while rest grows to /new/a, and the result is
    // the real path of /s with that tail.
    std::string existing = path;
    std::string rest;
    while (true) {
        char resolved[PATH_MAX];
        if (::realpath(existing.c_str(), resolved))
            return std::string(resolved) + rest;
        struct stat info;
        // The name is there though realpath failed, as with a link whose target is missing.
        // Stepping up would pass it off as an ordinary new file.
        if (::lstat(existing.c_str(), &info) == 0)
            return {};
        const size_t slash = existing.rfind('/');
        rest = existing.substr(slash) + rest;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
}

bool ResolvesInside(const std::string& path, const std::string& folder)
{
    const std::string canonical = Canonical(path);
    return !canonical.empty() && UnderFolder(canonical, folder);
}

// Returns an empty string for an accepted path and otherwise a reason that begins with the path's
// role, given in what. A relative path is refused because the context does not say from which
// folder the command would start.
std::string CheckPath(const Word& word, const Context& context, const char* what, bool stdinAllowed = false)
{
    if (!word.Literal())
        return std::string(what) + " it cannot see: " + word.text;
    // A bare "-" passes only for callers whose tool reads it as standard input; for others it
    // falls through and is refused as a relative path.
    if ((stdinAllowed && word.text == "-") || word.text == "/dev/null")
        return {};
    if (word.text.empty() || word.text[0] != '/')
        return std::string("a relative ") + what + ": " + word.text;
    if (!ResolvesInside(word.text, context.sysroot))
        return std::string(what) + " outside the test sysroot: " + word.text;
    return {};
}

// The stand-ins and the links to the read-only tools are trusted by where
// they lie, and a program is trusted as the test wrote it: a command may
// write neither, nor anything in those two folders.
bool IsTrustedFolder(const std::string& canonical, const Context& context)
{
    // Expects a path from Canonical: a link that leads into one of these folders cannot be
    // recognised by its own name.
    return UnderFolder(canonical, context.sysroot + "/fakebin") ||
           UnderFolder(canonical, context.sysroot + "/bin");
}

// Adds to CheckPath the limits for a target that is created or changed, and records an accepted
// one so that it can be compared with what runs. /dev/null returns early and is not recorded.
std::string CheckWrite(const Word& word, const Context& context, const char* what)
{
    std::string reason = CheckPath(word, context, what);
    if (!reason.empty() || word.text == "/dev/null")
        return reason;
    const std::string canonical = Canonical(word.text);
    if (IsTrustedFolder(canonical, context))
        return std::string(what) + " among the stand-ins: " + word.text;
    struct stat info;
    // One execute bit of the three is enough to make a regular file a program. Folders carry these
    // bits too, hence the S_ISREG test, and a file that does not exist yet passes.
    if (::stat(canonical.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0)
        return std::string(what) + " that is a program: " + word.text;
    if (context.effects)
        context.effects->written.insert(canonical);
    return {};
}

void NoteRun(const std::string& file, const Context& context, bool byText = false)
{
    const std::string canonical = Canonical(file);
    if (context.effects && !canonical.empty()) {
        context.effects->run.insert(canonical);
        if (byText)
            context.effects->checked.insert(canonical);
    }
}

bool ReadSmallFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Asks for one byte more than is allowed: getting it shows that the file is too large without
    // reading the rest. The read normally falls short, and gcount then gives the true length.
    text.assign(static_cast<size_t>(kMaxScriptFile) + 1, '\0');
    in.read(&text[0], kMaxScriptFile + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    return text.size() <= static_cast<size_t>(kMaxScriptFile);
}

// Well-formed UTF-8 without NUL: the only text the guard reads as the shell
// and the bus do. Another encoding would make other characters of the same
// bytes for them.
bool IsPlainUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned long point = 0;
        // The lead byte tells the length and holds the top bits of the code point. Bytes from 0x80
        // to 0xBF and from 0xF8 up cannot lead and end in the refusal.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each further byte adds six bits: C3 A9 starts with 3 and becomes 3 << 6 | 0x29,
            // which is 0xE9.
            point = point << 6 | (next & 0x3F);
        }
        // Indexed by length, the smallest code point that needs that many bytes. C0 AF would give
        // 0x2F, a slash in two bytes, and is refused because 0x2F is below 0x80. Surrogates and
        // values above 0x10FFFF are refused as well.
        static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Everything the stand-ins may write counts as written by a command that
// runs one, links followed: a script or a configuration there is one the
// command may have changed after it was checked. One of them that lies among
// the stand-ins or is a program would be rewritten by a stand-in.
std::string NoteStandInWrites(const Context& context)
{
    for (const std::string& relative : FakeToolWrites()) {
        // The trailing slash only marks a folder; it is cut off so that the path can be compared
        // and joined like that of a file.
        const bool tree = !relative.empty() && relative.back() == '/';
        const std::string path =
            context.sysroot + "/" + (tree ? relative.substr(0, relative.size() - 1) : relative);
        const std::string canonical = Canonical(path);
        // An empty result stands for a path that cannot be followed, such as a link without a
        // target, so it is refused together with one that leads out.
        if (canonical.empty() || !UnderFolder(canonical, context.sysroot))
            return "a stand-in that would write outside the test sysroot: " + path;
        std::vector<std::string> files{canonical};
        if (tree) {
            // The stand-ins write the entries of the folder by name: each one's
            // link is followed.
            if (DIR* folder = ::opendir(canonical.c_str())) {
                // Skipped when the folder cannot be opened, as when it does not exist yet. Then
                // only the folder itself is recorded.
                while (const dirent* entry = ::readdir(folder)) {
                    const std::string name = entry->d_name;
                    if (name == "." || name == "..")
                        continue;
                    const std::string target = Canonical(canonical + "/" + name);
                    if (target.empty() || !UnderFolder(target, context.sysroot)) {
                        ::closedir(folder);
                        return "a stand-in that would write through a link it cannot follow: " + canonical +
                               "/" + name;
                    }
                    files.push_back(target);
                }
                ::closedir(folder);
            }
        }
        for (const std::string& file : files) {
            if (IsTrustedFolder(file, context))
                return "a stand-in that would write among the stand-ins: " + file;
            struct stat info;
            if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0)
                return "a stand-in that would write a program: " + file;
        }
        if (context.effects) {
            // The entries are added one by one besides the tree, because a link in the folder may
            // lead to a file elsewhere in the sysroot, which the tree's prefix would not match.
            context.effects->written.insert(files.begin(), files.end());
            if (tree)
                context.effects->writtenTrees.insert(canonical);
        }
    }
    return {};
}

// --- the commands ----------------------------------------------------------

enum class Kind
{
    // Run by the shell itself. Its arguments are not examined; the command's redirections still
    // are.
    Builtin,
    Fake,
    Tool,
    SysrootProgram,
    Shell
};

struct Resolved
{
    Kind kind;
    std::string name; // the tool's name
    // Empty for a builtin. A bare name keeps the path found on PATH, while a name given with a
    // slash has its links resolved.
    std::string file; // the file that runs, for external ones
};

const std::set<std::string>& Builtins()
{
    // Looked up before PATH, so a file named echo in a PATH folder does not change how the word
    // resolves.
    static const std::set<std::string> names = {"echo", "printf", "test", "[", "true", "false", ":", "exit"};
    return names;
}

// Read-only tools of the machine: their path arguments are checked.
const std::set<std::string>& Tools()
{
    static const std::set<std::string> names = {"sh", "cat", "ls", "grep", "sed", "sleep", "mkdir",
                                                // private buses, with configurations of the test's own
                                                "dbus-daemon"};
    return names;
}

std::string Real(const std::string& path)
{
    // Unlike Canonical, this needs the file to exist and gives an empty string when it does not.
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string Resolve(const Word& word, const Context& context, Resolved& out)
{
    if (!word.Literal())
        return "a command word it cannot see: " + word.text;
    const std::string& name = word.text;
    const std::string& S = context.sysroot;
    if (name.find('/') != std::string::npos) {
        if (name[0] != '/')
            return "a relative executable: " + name;
        const std::string real = Real(name);
        if (real.empty())
            return "no executable " + name;
        // Has to come before the folder tests: a copy of the shell's name linked into the sysroot
        // still resolves to the shell here, so that CheckShell reads its script instead of the
        // arguments passing unread.
        if (!real.empty() && real == Real("/bin/sh")) {
            out = {Kind::Shell, "sh", real};
            return {};
        }
        if (UnderFolder(real, S + "/fakebin")) {
            out = {Kind::Fake, real.substr(real.rfind('/') + 1), real};
            return {};
        }
        if (UnderFolder(real, S)) {
            out = {Kind::SysrootProgram, name, real};
            return {};
        }
        return "an executable outside the test sysroot: " + name;
    }
    if (Builtins().count(name)) {
        out = {Kind::Builtin, name, {}};
        return {};
    }
    const std::string found = FindOnPath(name, context.path);
    if (!S.empty() && UnderFolder(found, S + "/fakebin")) {
        out = {Kind::Fake, name, found};
        return {};
    }
    if (Tools().count(name)) {
        // The machine's own tool, as the sysroot links it; not a namesake
        // that an assigned PATH puts first.
        const std::string system = FindOnPath(name, "/usr/bin:/bin");
        // Both parts are needed. The name must be found at the sysroot's link or at the system
        // path, and both must lead to one file, so a link in the sysroot's bin that points to
        // something else is refused.
        if (!found.empty() && !system.empty() && (found == S + "/bin/" + name || found == system) &&
            Real(found) == Real(system)) {
            out = {name == "sh" ? Kind::Shell : Kind::Tool, name, found};
            return {};
        }
        return name + " resolves to " + (found.empty() ? std::string("nothing") : found) +
               ", not the machine's read-only tool";
    }
    return "not a fake tool nor read-only: " + name;
}

// Writes to path only when the word is a PATH that was accepted. Names that are neither refused,
// nor PATH, nor one of the folders pass with whatever value they have.
std::string CheckAssignment(const Word& word, const Context& context, std::string* path)
{
    const std::string& name = word.assignment;
    static const std::set<std::string> refused = {"GCONV_PATH",
                                                  "ENV",
                                                  "BASH_ENV",
                                                  "IFS",
                                                  "CDPATH",
                                                  "LOCPATH",
                                                  "NLSPATH",
                                                  "HOSTALIASES",
                                                  "SHELLOPTS",
                                                  "PS4",
                                                  "GLIBC_TUNABLES",
                                                  "ALSA_CONFIG_PATH",
                                                  "PULSE_SERVER",
                                                  "DBUS_SYSTEM_BUS_ADDRESS",
                                                  "DBUS_SESSION_BUS_ADDRESS"};
    // Refused by name whatever the value, because such variables can change what a program loads,
    // how the shell reads its text or which bus is reached. The LD_ prefix covers the variables of
    // the dynamic loader as a group.
    if (refused.count(name) || name.compare(0, 3, "LD_") == 0)
        return "the variable " + name;
    if (name == "PATH") {
        if (!word.Literal())
            return "a PATH it cannot see: " + word.value;
        // With sysroot /s, the value /s/bin:/s/tools passes if both stay inside once links are
        // followed. An empty entry between two colons means the working folder; it is refused, and
        // the message shows it as a dot.
        std::istringstream folders(word.value);
        for (std::string folder; std::getline(folders, folder, ':');)
            if (!ResolvesInside(folder, context.sysroot))
                return "a PATH folder outside the test sysroot: " +
                       (folder.empty() ? std::string(".") : folder);
        *path = word.value;
        return {};
    }
    static const std::set<std::string> folders = {"QM25_SYSROOT",    "HOME",           "TMPDIR",
                                                  "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                                  "XDG_RUNTIME_DIR"};
    if (folders.count(name)) {
        // The copy keeps the word's flags, so CheckPath still sees an expansion in the value. Only
        // the name and the '=' are cut off.
        Word value = word;
        value.text = word.value;
        const std::string reason = CheckPath(value, context, (name + " folder").c_str());
        if (reason.empty() && IsTrustedFolder(Canonical(value.text), context))
            return "a " + name + " folder among the stand-ins: " + value.text;
        return reason;
    }
    return {};
}

// Reads options up to the first operand. With -c that operand is the script text, without it the
// path of a script file; in both cases the commands inside go through CheckText.
std::string CheckShell(const std::vector<Word>& args, const Context& context)
{
    size_t i = 0;
    bool script = false;
    for (; i < args.size(); ++i) {
        const Word& arg = args[i];
        if (!arg.Literal())
            return "a shell option it cannot see: " + arg.text;
        if (arg.text == "--" || arg.text == "-") {
            ++i;
            break;
        }
        if (arg.text.empty() || (arg.text[0] != '-' && arg.text[0] != '+'))
            break;
        // Letters can be bundled, so -ec counts as -c with -e. The accepted ones leave the source
        // of the commands alone, while -s, which reads them from standard input, is not in the
        // list and is refused.
        for (size_t k = 1; k < arg.text.size(); ++k) {
            const char option = arg.text[k];
            if (option == 'c' && arg.text[0] == '-')
                script = true;
            else if (std::string("euxvfn").find(option) == std::string::npos)
                return std::string("the shell option ") + arg.text[0] + option;
        }
    }
    if (script) {
        if (i >= args.size())
            return "sh -c without a script";
        if (!args[i].Literal())
            return "a shell script it cannot see: " + args[i].text;
        // Further words become $0, $1 and so on. The check of the script meets those as expansions
        // it cannot see, so the words themselves are not examined.
        return CheckText(args[i].text, context);
    }
    if (i >= args.size())
        return "a shell that reads its commands from standard input";
    const std::string reason = CheckPath(args[i], context, "shell script file");
    if (!reason.empty())
        return reason;
    std::string text;
    if (!ReadSmallFile(args[i].text, text))
        return "a shell script file it cannot read: " + args[i].text;
    if (!IsPlainUtf8(text))
        return "a shell script file that is not plain UTF-8: " + args[i].text;
    // Records that this content was judged. A command that writes the same file is then refused,
    // and one that runs at the same time and may write it makes this one wait.
    NoteRun(args[i].text, context, true);
    return CheckText(text, context);
}

// GNU sed scripts without the commands and flags that run commands or touch
// files (e, w, W, r, R; s///e, s///w).
std::string CheckSedScript(const std::string& s)
{
    // The index moves once through the script. Each command has to be read to its exact end, or
    // what follows could be taken for text while sed runs it; a script that cannot be followed
    // like this is refused.
    size_t i = 0;
    const size_t n = s.size();
    auto blanks = [&] {
        while (i < n && IsBlank(s[i]))
            ++i;
    };
    // Skips to the unescaped delimiter; false at the end of the script.
    auto skipTo = [&](char delimiter) {
        // An escaped character is stepped over together with its backslash. In s/a\/b/c/ the
        // pattern therefore runs to the slash behind b, not to the escaped one. On success the
        // index stands behind the delimiter.
        for (; i < n; ++i) {
            if (s[i] == '\\') {
                ++i;
                continue;
            }
            if (s[i] == delimiter || (s[i] == '\n' && delimiter != '\n'))
                break;
        }
        if (i >= n || s[i] != delimiter)
            return false;
        ++i;
        return true;
    };
    auto address = [&] {
        // Takes a line number, '$', and the GNU forms +N and first~step; the loop below reads 0~3
        // as one address.
        if (i < n &&
            (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '$' || s[i] == '+' || s[i] == '~')) {
            ++i;
            while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '~'))
                ++i;
            return true;
        }
        if (i < n && (s[i] == '/' || s[i] == '\\')) {
            char delimiter = '/';
            // After a backslash the next character becomes the delimiter, as in \%/tmp%, where the
            // pattern itself holds a slash.
            if (s[i] == '\\') {
                if (++i >= n)
                    return false;
                delimiter = s[i];
            }
            ++i;
            if (!skipTo(delimiter))
                return false;
            while (i < n && (s[i] == 'I' || s[i] == 'M'))
                ++i;
            return true;
        }
        // A command needs no address; the index has not moved, and the caller goes on to the
        // command letter.
        return true; // none
    };
    while (i < n) {
        while (i < n && (IsBlank(s[i]) || s[i] == ';' || s[i] == '\n'))
            ++i;
        if (i >= n)
            break;
        if (!address())
            return "a sed address it cannot read";
        blanks();
        if (i < n && s[i] == ',') {
            ++i;
            blanks();
            if (!address())
                return "a sed address it cannot read";
        }
        blanks();
        if (i < n && s[i] == '!') {
            ++i;
            blanks();
        }
        if (i >= n)
            return "a sed address without a command";
        const char command = s[i++];
        switch (command) {
        case '{':
        case '}':
            // A brace needs no separator before the next command, so the test behind the switch is
            // passed over.
            continue;
        case '#':
        case ':':
        case 'b':
        case 't':
        case 'T':
        case 'v':
            while (i < n && s[i] != '\n' &&
                   (command == '#' || command == ':' || (s[i] != ';' && s[i] != '}')))
                ++i;
            continue;
        case 'a':
        case 'i':
        case 'c':
            // The text of these commands runs to the end of the line. A backslash takes the next
            // character with it, so an escaped newline carries the text on to the following line.
            for (; i < n && s[i] != '\n'; ++i)
                if (s[i] == '\\')
                    ++i;
            continue;
        case 's': {
            if (i >= n || s[i] == '\\' || s[i] == '\n')
                return "a sed s command it cannot read";
            // The character behind the s is the delimiter. For s|a|b|g the first skip ends behind
            // "a|", the second behind "b|", and g is left for the loop over the flags.
            const char delimiter = s[i++];
            if (!skipTo(delimiter) || !skipTo(delimiter))
                return "a sed s command it cannot read";
            // The letters e and w are in the list only so that the loop reaches them and can
            // refuse them with a reason of their own.
            for (; i < n && std::string("gpiImM0123456789ew").find(s[i]) != std::string::npos; ++i) {
                if (s[i] == 'e')
                    return "sed's e flag, which runs commands";
                if (s[i] == 'w')
                    return "sed's w flag, which writes a file";
            }
            break;
        }
        case 'y': {
            if (i >= n)
                return "a sed y command it cannot read";
            const char delimiter = s[i++];
            if (!skipTo(delimiter) || !skipTo(delimiter))
                return "a sed y command it cannot read";
            break;
        }
        case 'e':
            return "sed's e command, which runs commands";
        case 'w':
        case 'W':
            return "sed's w command, which writes a file";
        case 'r':
        case 'R':
            return "sed's r command, which reads a file";
        case 'q':
        case 'Q':
        case 'l':
        case 'L':
            blanks();
            // An optional number may follow, as in q5.
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            break;
        default:
            if (std::string("=dDgGhHnNpPxzF").find(command) == std::string::npos)
                return std::string("the sed command ") + command;
        }
        blanks();
        // Behind a command only a separator, a closing brace or a comment may stand. Other text
        // means that sed would read the script differently from this function.
        if (i < n && s[i] != ';' && s[i] != '\n' && s[i] != '}' && s[i] != '#')
            return "a sed script it cannot read";
    }
    return {};
}

// Sorts the arguments into options and operands first, because a later -e turns the first operand
// from the script into a file. Only then are the files checked, for reading or, with an in-place
// edit, for writing.
std::string CheckSed(const std::vector<Word>& args, const Context& context)
{
    bool scriptGiven = false;
    bool optionsEnd = false;
    bool inPlace = false;
    std::string suffix; // of the backup an in-place edit keeps
    std::vector<const Word*> operands;
    // The word is asked whether it is literal, while text is the part of it that holds the script:
    // in -es/a/b/ the word begins with -e and the text does not.
    auto script = [&](const Word& word, const std::string& text) {
        scriptGiven = true;
        if (!word.Literal())
            return "a sed script it cannot see: " + word.text;
        return CheckSedScript(text);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const Word& arg = args[i];
        const std::string& a = arg.text;
        // A lone "-" is an operand, and so is anything behind "--".
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            operands.push_back(&arg);
            continue;
        }
        if (!arg.Literal())
            return "a sed option it cannot see: " + a;
        if (a == "--") {
            optionsEnd = true;
        } else if (a.compare(0, 13, "--expression=") == 0) {
            const std::string reason = script(arg, a.substr(13));
            if (!reason.empty())
                return reason;
        } else if (a == "--expression") {
            if (i + 1 >= args.size())
                return "sed --expression without a script";
            const std::string reason = script(args[i + 1], args[i + 1].text);
            ++i;
            if (!reason.empty())
                return reason;
        } else if (a.compare(0, 2, "--") == 0) {
            static const std::set<std::string> flags = {
                "--quiet",      "--silent",    "--regexp-extended", "--separate",
                "--unbuffered", "--null-data", "--zero-terminated", "--posix",
                "--debug",      "--sandbox",   "--in-place"};
            const std::string name = a.substr(0, a.find('='));
            if (name == "--in-place") {
                // A backup suffix with a slash could place the backup in another folder, so one
                // anywhere in the option is refused.
                if (a.find('/') != std::string::npos)
                    return "a sed backup in another folder: " + a;
                inPlace = true;
                suffix = a.find('=') == std::string::npos ? std::string() : a.substr(a.find('=') + 1);
            } else if (name == "--line-length") {
            } else if (!flags.count(a)) {
                return "the sed option " + name;
            }
        } else {
            // Letters can be bundled, and -e takes what is left: in "-ne p" it uses the next
            // argument, in "-nep" the rest of this one.
            for (size_t k = 1; k < a.size(); ++k) {
                const char option = a[k];
                if (option == 'e') {
                    const bool attached = k + 1 < a.size();
                    const Word& value = attached ? arg : (i + 1 < args.size() ? args[i + 1] : arg);
                    if (!attached && i + 1 >= args.size())
                        return "sed -e without a script";
                    const std::string reason = script(value, attached ? a.substr(k + 1) : value.text);
                    if (!attached)
                        ++i;
                    if (!reason.empty())
                        return reason;
                    break;
                }
                if (option == 'i') {
                    if (a.find('/', k) != std::string::npos)
                        return "a sed backup in another folder: " + a;
                    inPlace = true;
                    // The rest of the word is the suffix, not more options: -i.bak gives ".bak",
                    // and -in gives the suffix "n".
                    suffix = a.substr(k + 1);
                    break;
                }
                if (option == 'l') {
                    // The number is either the rest of this word or the next argument, which is
                    // skipped so that it does not count as an operand.
                    if (k + 1 == a.size())
                        ++i;
                    break;
                }
                if (option == 'f')
                    return "a sed script file";
                if (std::string("nErsuz").find(option) == std::string::npos)
                    return std::string("the sed option -") + option;
            }
        }
    }
    size_t first = 0;
    if (!scriptGiven) {
        if (operands.empty())
            return "sed without a script";
        const std::string reason = script(*operands[0], operands[0]->text);
        if (!reason.empty())
            return reason;
        // The first operand was the script, so the files begin behind it.
        first = 1;
    }
    for (size_t k = first; k < operands.size(); ++k) {
        const Word& file = *operands[k];
        if (!inPlace) {
            const std::string reason = CheckPath(file, context, "sed file", true);
            if (!reason.empty())
                return reason;
            continue;
        }
        std::string reason = CheckWrite(file, context, "sed file edited in place");
        if (reason.empty() && !suffix.empty()) {
            // The backup is the file's path with the suffix appended; one
            // named with '*' would lie in the working folder instead.
            if (suffix.find('*') != std::string::npos)
                return "a sed backup named with '*': " + suffix;
            // The copy keeps the file's flags. For /s/a.conf and the suffix .bak the second check
            // runs on /s/a.conf.bak, which is thereby recorded as written too.
            Word backup = file;
            backup.text += suffix;
            reason = CheckWrite(backup, context, "sed backup");
        }
        if (!reason.empty())
            return reason;
    }
    return {};
}

// Sorts arguments as CheckSed does, with the pattern in the place of the script: unless an option
// gave one, the first operand is the pattern and is not checked as a path.
std::string CheckGrep(const std::vector<Word>& args, const Context& context)
{
    bool patternGiven = false;
    bool optionsEnd = false;
    std::vector<const Word*> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const Word& arg = args[i];
        const std::string& a = arg.text;
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            operands.push_back(&arg);
            continue;
        }
        if (!arg.Literal())
            return "a grep option it cannot see: " + a;
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a.compare(0, 2, "--") == 0) {
            // Long names have to match in full. An abbreviation that grep itself would accept,
            // such as --fil for --file, is refused as unknown.
            const std::string name = a.substr(0, a.find('='));
            static const std::set<std::string> flags = {"--count",
                                                        "--invert-match",
                                                        "--quiet",
                                                        "--silent",
                                                        "--line-number",
                                                        "--with-filename",
                                                        "--no-filename",
                                                        "--ignore-case",
                                                        "--no-ignore-case",
                                                        "--word-regexp",
                                                        "--line-regexp",
                                                        "--only-matching",
                                                        "--extended-regexp",
                                                        "--fixed-strings",
                                                        "--basic-regexp",
                                                        "--perl-regexp",
                                                        "--files-with-matches",
                                                        "--files-without-match",
                                                        "--null",
                                                        "--null-data",
                                                        "--text",
                                                        "--byte-offset",
                                                        "--initial-tab",
                                                        "--no-messages",
                                                        "--line-buffered",
                                                        "--max-count",
                                                        "--after-context",
                                                        "--before-context",
                                                        "--context",
                                                        "--label",
                                                        "--color",
                                                        "--colour",
                                                        "--binary-files"};
            if (name == "--regexp") {
                patternGiven = true;
            } else if (name == "--file") {
                patternGiven = true;
                Word file = arg;
                // From --file=/s/p this takes /s/p. Without an '=' the text becomes empty and
                // CheckPath refuses it, so a pattern file can be named in the long form only when
                // it is attached.
                file.text = a.substr(a.find('=') == std::string::npos ? a.size() : a.find('=') + 1);
                const std::string reason = CheckPath(file, context, "grep pattern file");
                if (!reason.empty())
                    return reason;
            } else if (!flags.count(name)) {
                return "the grep option " + name;
            }
            continue;
        }
        for (size_t k = 1; k < a.size(); ++k) {
            const char option = a[k];
            // These letters take a value, the rest of the word or the next argument, and so end
            // the bundle: in -A3 the 3 is a number of lines, not an option.
            if (std::string("efmABC").find(option) != std::string::npos) {
                const bool attached = k + 1 < a.size();
                if (!attached && i + 1 >= args.size())
                    return std::string("grep -") + option + " without its value";
                Word value = attached ? arg : args[i + 1];
                if (attached)
                    value.text = a.substr(k + 1);
                else
                    ++i;
                if (option == 'e')
                    patternGiven = true;
                if (option == 'f') {
                    patternGiven = true;
                    const std::string reason = CheckPath(value, context, "grep pattern file");
                    if (!reason.empty())
                        return reason;
                }
                break;
            }
            // The recursive options -r and -R are not in the list: they would open files that no
            // operand names.
            if (std::string("EFGPiyvwxcLloqsbHhnTZzaIUu").find(option) == std::string::npos)
                return std::string("the grep option -") + option;
        }
    }
    size_t first = patternGiven ? 0 : 1;
    if (!patternGiven && operands.empty())
        return "grep without a pattern";
    for (size_t k = first; k < operands.size(); ++k) {
        const std::string reason = CheckPath(*operands[k], context, "grep file", true);
        if (!reason.empty())
            return reason;
    }
    return {};
}

// cat and ls take no option that names a file; every operand is a path.
std::string CheckOperands(const std::string& tool, const std::vector<Word>& args, const Context& context)
{
    bool optionsEnd = false;
    for (const Word& arg : args) {
        if (!optionsEnd && !arg.text.empty() && arg.text[0] == '-' && arg.text != "-") {
            if (!arg.Literal())
                return "a " + tool + " option it cannot see: " + arg.text;
            if (arg.text == "--")
                optionsEnd = true;
            continue;
        }
        // Only cat takes "-" as standard input; for ls it would be the name of a file in the
        // working folder.
        const std::string reason = CheckPath(arg, context, (tool + " path").c_str(), tool == "cat");
        if (!reason.empty())
            return reason;
    }
    return {};
}

// Each operand passes through CheckWrite, so a new folder is recorded as written just as a file
// is. A separate mode behind -m is skipped, since it would otherwise be taken for a relative path
// and refused.
std::string CheckMkdir(const std::vector<Word>& args, const Context& context)
{
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const Word& arg = args[i];
        const std::string& a = arg.text;
        if (!optionsEnd && !a.empty() && a[0] == '-') {
            if (!arg.Literal())
                return "a mkdir option it cannot see: " + a;
            if (a == "--")
                optionsEnd = true;
            else if (a == "-m")
                ++i;
            else if (a == "--parents" || a == "--verbose" || a.compare(0, 7, "--mode=") == 0 ||
                     a.compare(0, 2, "-m") == 0 || a.find_first_not_of("pv", 1) == std::string::npos)
                continue;
            else
                return "the mkdir option " + a;
            continue;
        }
        const std::string reason = CheckWrite(arg, context, "mkdir path");
        if (!reason.empty())
            return reason;
    }
    return {};
}

// The elements of a bus configuration with their text, read as the bus reads
// them; anything it cannot be sure to read the same way is refused: another
// encoding than UTF-8, a document type (its entities would make elements the
// guard never sees), references, character data, processing instructions,
// and elements beyond the few a private bus of the tests needs. Those leave
// out what starts programs or reads other files (user, servicehelper,
// servicedir, include, includedir, the standard service folders) and limit.
struct BusElement
{
    std::string name;
    // The element's own text, joined across comments and children and trimmed at the end.
    // Attribute values are checked for form but not kept.
    std::string text;
};

// Walks through the text once with a stack of open elements and lists the elements in the order of
// their start tags. On a refusal the list may be partly filled, so it counts only when the result
// is empty.
std::string ReadBusConfiguration(const std::string& text, std::vector<BusElement>& elements)
{
    static const std::set<std::string> containers = {"busconfig", "policy"};
    static const std::set<std::string> leaves = {"type", "listen",     "auth", "pidfile", "allow",
                                                 "deny", "keep_umask", "fork", "syslog",  "allow_anonymous"};
    if (!IsPlainUtf8(text))
        return "a bus configuration that is not plain UTF-8";
    auto isNameChar = [](char c) { return IsNameChar(c) || c == '-' || c == '.' || c == ':'; };
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Indexes rather than pointers, because the vector may move its elements as it grows while
    // some are still open.
    std::vector<size_t> open; // indexes into elements
    bool rootSeen = false;
    // Skips a UTF-8 byte order mark, three bytes long, which may stand before the declaration.
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t n = text.size();
    while (i < n) {
        if (text[i] == '&')
            return "a bus configuration with a reference";
        if (text[i] != '<') {
            // When no further markup follows, the search gives npos, the largest value, and min
            // turns it into the end of the text.
            const size_t end = std::min(text.find_first_of("<&", i), n);
            const std::string chunk = text.substr(i, end - i);
            if (open.empty()) {
                if (chunk.find_first_not_of(" \t\r\n") != std::string::npos)
                    return "a bus configuration with text outside its elements";
            } else {
                elements[open.back()].text += chunk;
            }
            i = end;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t end = text.find("-->", i + 4);
            if (end == std::string::npos)
                return "a bus configuration with an unclosed comment";
            // A comment is left out without ending the text around it. A path with a comment in
            // the middle is joined again and is checked in its joined form.
            i = end + 3;
            continue;
        }
        // The blank behind the name tells the declaration from an instruction whose name merely
        // begins with xml, such as xml-stylesheet, which falls through to the refusal below.
        if (text.compare(i, 5, "<?xml") == 0 && i <= 3 && i + 5 < n && isSpace(text[i + 5])) {
            const size_t end = text.find("?>", i);
            if (end == std::string::npos)
                return "a bus configuration with an unclosed declaration";
            std::string declaration = text.substr(i, end - i);
            for (char& c : declaration)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const size_t encoding = declaration.find("encoding");
            if (encoding != std::string::npos) {
                const size_t quote = declaration.find_first_of("'\"", encoding);
                // The closing quote is part of the comparison, so a longer name that begins with
                // utf-8 does not pass. The text was put in lower case first, which makes UTF-8
                // match as well.
                if (quote == std::string::npos ||
                    declaration.compare(quote + 1, 6, "utf-8" + std::string(1, declaration[quote])) != 0)
                    return "a bus configuration in another encoding than UTF-8";
            }
            i = end + 2;
            continue;
        }
        if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "<?") == 0)
            return "a bus configuration with a document type, character data or an instruction";
        const bool closing = text.compare(i, 2, "</") == 0;
        size_t k = i + (closing ? 2 : 1);
        const size_t nameStart = k;
        while (k < n && isNameChar(text[k]))
            ++k;
        const std::string name = text.substr(nameStart, k - nameStart);
        if (name.empty())
            return "a bus configuration it cannot read";
        if (closing) {
            while (k < n && isSpace(text[k]))
                ++k;
            if (k >= n || text[k] != '>' || open.empty() || elements[open.back()].name != name)
                return "a bus configuration whose elements do not close in order";
            open.pop_back();
            i = k + 1;
            continue;
        }
        if (!containers.count(name) && !leaves.count(name))
            return "a bus configuration with <" + name + ">";
        // The outermost element has to be busconfig, and there can be one only. Inside it the
        // parent must be a container, so an element such as listen can hold text but no child.
        if (open.empty() ? (name != "busconfig" || rootSeen)
                         : (name == "busconfig" || !containers.count(elements[open.back()].name)))
            return "a bus configuration with <" + name + "> where it does not belong";
        // Attributes: name="value" or name='value', without references.
        bool empty = false;
        while (true) {
            const size_t before = k;
            while (k < n && isSpace(text[k]))
                ++k;
            if (k < n && text[k] == '>')
                break;
            if (k + 1 < n && text[k] == '/' && text[k + 1] == '>') {
                empty = true;
                ++k;
                break;
            }
            const size_t attribute = k;
            while (k < n && isNameChar(text[k]))
                ++k;
            if (k == attribute || k == before)
                return "a bus configuration it cannot read";
            while (k < n && isSpace(text[k]))
                ++k;
            if (k >= n || text[k] != '=')
                return "a bus configuration it cannot read";
            ++k;
            while (k < n && isSpace(text[k]))
                ++k;
            if (k >= n || (text[k] != '"' && text[k] != '\''))
                return "a bus configuration it cannot read";
            const size_t close = text.find(text[k], k + 1);
            // When neither character follows, the search gives npos, which is not below close.
            // Only markup before the closing quote is refused, not the tags further on.
            if (close == std::string::npos || text.find_first_of("<&", k + 1) < close)
                return "a bus configuration with a reference or markup in an attribute";
            k = close + 1;
        }
        if (k >= n)
            return "a bus configuration it cannot read";
        // Stays set once the first root has been opened, which makes a second one fail the test
        // above.
        rootSeen = rootSeen || open.empty();
        elements.push_back({name, {}});
        // An element that closes itself is complete already; left on the stack, it would wait for
        // a closing tag that does not come.
        if (!empty)
            open.push_back(elements.size() - 1);
        i = k + 1;
    }
    if (!open.empty() || !rootSeen)
        return "a bus configuration whose elements do not close";
    // Blanks around the text are layout. Left in place, they would make a path on a line of its
    // own begin with a newline instead of a slash.
    for (BusElement& element : elements) {
        const size_t first = element.text.find_first_not_of(" \t\r\n");
        element.text = first == std::string::npos
                           ? std::string()
                           : element.text.substr(first, element.text.find_last_not_of(" \t\r\n") + 1 - first);
    }
    return {};
}

// A private bus only: the configuration is the test's own, and it listens
// only inside the sysroot. It starts no service: a service file's Exec= line
// would run a program that no one checked, from a folder a command can write.
std::string CheckBusConfiguration(const std::string& file, const Context& context)
{
    std::string text;
    if (!ReadSmallFile(file, text))
        return "a bus configuration it cannot read: " + file;
    // Noted with its content judged, so a command that also writes this configuration is refused.
    NoteRun(file, context, true);
    std::vector<BusElement> elements;
    const std::string unreadable = ReadBusConfiguration(text, elements);
    if (!unreadable.empty())
        return unreadable + ": " + file;
    // No shell expands text from the configuration, so a fresh Word, literal by default, is right
    // here. The check is the one for writing because the bus creates these files.
    auto inside = [&](const std::string& path) {
        Word word;
        word.text = path;
        return CheckWrite(word, context, "bus socket or pid file");
    };
    for (const BusElement& element : elements) {
        if (element.name == "pidfile") {
            const std::string reason = inside(element.text);
            if (!reason.empty())
                return reason;
        }
        if (element.name != "listen")
            continue;
        // The bus unescapes "%xx" in an address, which would climb out of
        // a path read literally.
        if (element.text.find('%') != std::string::npos)
            return "an escaped bus address: " + element.text;
        // An address can list transports with ';' and their keys with ','. For
        // "unix:path=/s/a;tcp:host=localhost" the outer loop runs twice, and the path and the host
        // are each checked.
        std::istringstream transports(element.text);
        for (std::string transport; std::getline(transports, transport, ';');) {
            const size_t colon = transport.find(':');
            const std::string kind = transport.substr(0, colon);
            if (kind != "unix" && kind != "tcp" && kind != "nonce-tcp")
                return "a bus transport it does not know: " + transport;
            std::istringstream keys(colon == std::string::npos ? std::string() : transport.substr(colon + 1));
            for (std::string pair; std::getline(keys, pair, ',');) {
                const size_t equals = pair.find('=');
                const std::string key = pair.substr(0, equals);
                const std::string value =
                    equals == std::string::npos ? std::string() : pair.substr(equals + 1);
                if (kind == "unix" && (key == "path" || key == "dir" || key == "tmpdir")) {
                    const std::string reason = inside(value);
                    if (!reason.empty())
                        return reason;
                } else if (kind != "unix" && (key == "host" || key == "bind") && value != "127.0.0.1" &&
                           value != "localhost") {
                    return "a bus that listens beyond loopback: " + transport;
                }
            }
        }
    }
    return {};
}

std::string CheckBus(const std::vector<Word>& args, const Context& context)
{
    // Only --config-file= with an accepted file sets this. The options --system and --session,
    // which choose the machine's own configurations, are not among the flags and are refused.
    bool configured = false;
    for (const Word& arg : args) {
        const std::string& a = arg.text;
        if (!arg.Literal())
            return "a bus option it cannot see: " + a;
        if (a.compare(0, 14, "--config-file=") == 0) {
            Word file = arg;
            file.text = a.substr(14);
            std::string reason = CheckPath(file, context, "bus configuration");
            if (reason.empty())
                reason = CheckBusConfiguration(file.text, context);
            if (!reason.empty())
                return reason;
            configured = true;
            continue;
        }
        static const std::set<std::string> flags = {"--fork",          "--nofork",      "--nopidfile",
                                                    "--print-address", "--print-pid",   "--nosyslog",
                                                    "--syslog",        "--syslog-only", "--introspect"};
        const std::string name = a.substr(0, a.find('='));
        // A value here is a descriptor number, as in --print-address=1, so other characters are
        // refused.
        if ((name == "--print-address" || name == "--print-pid") && a.find('=') != std::string::npos &&
            a.find_first_not_of("0123456789", a.find('=') + 1) != std::string::npos)
            return "a bus option it does not know: " + a;
        if (!flags.count(name))
            return "the bus option " + a;
    }
    return configured ? std::string() : "a bus without a configuration of the test's own";
}

struct Command
{
    // Holds the words in order, with leading assignments still in front. Redirections are kept
    // apart because they may stand anywhere among the words.
    std::vector<Word> words;
    std::vector<Token> redirections;
};

// Changes context only when the command consists of assignments alone. The program is handed out
// through resolvedOut before its arguments are checked, so it may be set although the command is
// then refused.
std::string CheckCommand(const Command& command, Context& context, Resolved* resolvedOut)
{
    for (const Token& redirection : command.redirections) {
        const Word& target = redirection.word;
        // A descriptor beyond the standard three is one the test process
        // holds open, wherever it leads.
        if (redirection.fd > 2)
            return "a redirection of descriptor " + std::to_string(redirection.fd);
        if ((redirection.op == "<&" || redirection.op == ">&") && target.Literal() &&
            (target.text == "-" || target.text.find_first_not_of("0123456789") == std::string::npos)) {
            // Copying or closing a descriptor, as in "2>&1" or "2>&-", names no file. The source
            // has to be 0, 1 or 2: "3" fails by its digit and "12" by its length.
            if (target.text != "-" && (target.text.size() > 1 || target.text[0] > '2'))
                return "a redirection from descriptor " + target.text;
            continue;
        }
        // Only "<" is a plain read. The other operators that come here with a file name are
        // checked as writes, "<>" among them.
        const std::string reason = redirection.op == "<" ? CheckPath(target, context, "redirection source")
                                                         : CheckWrite(target, context, "redirection target");
        if (!reason.empty())
            return reason;
    }
    size_t first = 0;
    // An assignment before a program holds for that program alone: in "PATH=/s/x foo; bar" foo is
    // looked up in /s/x, but bar on the PATH from before.
    Context own = context; // the environment this command gets
    for (; first < command.words.size() && !command.words[first].assignment.empty(); ++first) {
        const std::string reason = CheckAssignment(command.words[first], context, &own.path);
        if (!reason.empty())
            return reason;
    }
    if (first == command.words.size()) {
        context.path = own.path; // assignments alone stay for what follows
        return {};
    }
    Resolved resolved;
    std::string reason = Resolve(command.words[first], own, resolved);
    if (!reason.empty())
        return reason;
    if (resolvedOut)
        *resolvedOut = resolved;
    const std::vector<Word> args(command.words.begin() + static_cast<long>(first) + 1, command.words.end());
    switch (resolved.kind) {
    case Kind::Fake:
        NoteRun(resolved.file, own);
        return NoteStandInWrites(own);
    case Kind::SysrootProgram:
        // The test's own program may write anything the test may.
        NoteRun(resolved.file, own);
        // From here on Writes answers true for any file, so this command cannot run beside another
        // that has judged a script or configuration by its text.
        if (own.effects)
            own.effects->writesAnything = true;
        return {};
    case Kind::Builtin:
        return {};
    case Kind::Shell:
        // The script is checked with this command's environment, so a PATH assigned in front of sh
        // holds inside it.
        return CheckShell(args, own);
    case Kind::Tool:
        break;
    }
    if (resolved.name == "sed")
        return CheckSed(args, own);
    if (resolved.name == "grep")
        return CheckGrep(args, own);
    if (resolved.name == "cat" || resolved.name == "ls")
        return CheckOperands(resolved.name, args, own);
    if (resolved.name == "mkdir")
        return CheckMkdir(args, own);
    if (resolved.name == "dbus-daemon")
        return CheckBus(args, own);
    return {}; // sleep
}

// Checks a list of commands; sets the single command's form when the whole
// text is one command without redirections, assignments or expansions.
std::string CheckTokens(const std::vector<Token>& tokens, const Context& outer,
                        GuardedCommandRunner::Verdict* verdict)
{
    // Dropped where a command could start, so "if a; then b; fi" is checked as the commands a and
    // b. Both are checked, whichever the shell will run.
    static const std::set<std::string> keywords = {"!", "{", "}", "if", "then", "elif", "else", "fi"};
    // Refused only where a command could start. As an argument, as in "echo done", the same word
    // is ordinary text.
    static const std::set<std::string> constructs = {"for",    "while",    "until", "do", "done", "case",
                                                     "select", "function", "[[",    "]]", "in",   "esac"};
    // A copy, so a PATH assigned by one command reaches the later ones of this text but not the
    // caller.
    Context context = outer;
    Command command;
    size_t commands = 0;
    bool plain = true;
    Resolved last{Kind::Builtin, {}, {}};
    // Checks the command gathered so far and begins a new one. An empty one is accepted, since
    // operators can follow each other, as at a blank line. A command with redirections alone is
    // still checked, as the shell would create its target.
    auto finish = [&]() -> std::string {
        if (command.words.empty() && command.redirections.empty())
            return {};
        ++commands;
        if (!command.redirections.empty())
            plain = false;
        for (const Word& word : command.words)
            if (!word.Literal() || !word.assignment.empty())
                plain = false;
        const std::string reason = CheckCommand(command, context, &last);
        command = Command();
        return reason;
    };
    for (const Token& token : tokens) {
        std::string reason;
        if (token.kind == Token::Operator) {
            // Behind a word the parenthesis would define a function, whose name could then stand
            // for something other than the program it resolves to. At the start of a command it
            // opens a subshell.
            if (token.op == "(" && !command.words.empty())
                return "a function definition";
            // It would go on after the guard has read the next command, and
            // could rewrite a script that one runs.
            if (token.op == "&")
                return "a command in the background";
            // Any operator, even a newline at the end, sends the text to the shell instead of
            // starting the program directly.
            plain = false;
            reason = finish();
        } else if (token.kind == Token::Redirection) {
            command.redirections.push_back(token);
        } else if (command.words.empty() && !token.word.quoted && token.word.Literal() &&
                   keywords.count(token.word.text)) {
            plain = false;
        } else if (command.words.empty() && !token.word.quoted && constructs.count(token.word.text)) {
            return "the shell construct \"" + token.word.text + "\"";
        } else {
            command.words.push_back(token.word);
        }
        if (!reason.empty())
            return reason;
    }
    const std::string reason = finish();
    if (!reason.empty())
        return reason;
    // Only a single external command without shell features gets a program in the verdict. For a
    // builtin, a shell or a longer text it stays empty, and Run then passes on the command text.
    if (verdict && plain && commands == 1 &&
        (last.kind == Kind::Fake || last.kind == Kind::Tool || last.kind == Kind::SysrootProgram)) {
        verdict->program = last.file;
        verdict->argv.clear();
        // Only words can be left here, since operators, redirections and keywords have each
        // cleared plain. The first is the program's name as it was written.
        for (const Token& token : tokens)
            verdict->argv.push_back(token.word.text);
    }
    return {};
}

std::string AnalyseText(const std::string& text, const Context& context,
                        GuardedCommandRunner::Verdict* verdict)
{
    if (context.depth > kMaxDepth)
        return "commands nested too deeply";
    std::vector<Token> tokens;
    Lexer lexer(text, context);
    size_t pos = 0;
    // Substitutions are checked during this split already, before the first command of the text
    // itself, so a refusal inside one is reported first.
    if (!lexer.Run(pos, false, tokens))
        return lexer.Error();
    return CheckTokens(tokens, context, verdict);
}

std::string CheckText(const std::string& text, const Context& context)
{
    Context nested = context;
    ++nested.depth;
    // Passes no verdict, because a nested command must not put its program in the place of the
    // outer one.
    return AnalyseText(text, nested, nullptr);
}

} // namespace

namespace {

GuardedCommandRunner::Verdict AnalyseCommand(const std::string& command, const std::string& sysroot,
                                             const std::string& pathValue, Effects& effects)
{
    GuardedCommandRunner::Verdict verdict;
    // With an empty sysroot, a folder such as sysroot + "/bin" would turn into the machine's own
    // /bin, so nothing is analysed.
    if (sysroot.empty()) {
        verdict.refusal = "no test sysroot";
        return verdict;
    }
    const Context context{sysroot, pathValue, 0, &effects};
    verdict.refusal = AnalyseText(command, context, &verdict);
    // Compares the effects of the whole text without regard to order, so a script that is run
    // first and written later is refused too. If a program of the test's own runs, Writes is true
    // for every file; then only files judged by their text are refused, or that program could not
    // run at all.
    for (const std::string& file : effects.run)
        if (verdict.refusal.empty() && effects.Writes(file) &&
            (effects.checked.count(file) || !effects.writesAnything))
            verdict.refusal = "a file that the command writes and runs: " + file;
    if (!verdict.refusal.empty()) {
        verdict.program.clear();
        verdict.argv.clear();
    }
    return verdict;
}

// Guarded commands that run at once, each with what it writes and what it
// has checked by its text: a command waits while another one may write what
// it has checked, or has checked what it may write, since the checked text
// would not be the one that runs.
std::mutex gRunMutex;
// Signalled when a run ends. Each waiting run then repeats its check, since any of them may be
// free to go on.
std::condition_variable gRunEnded;
// A list keeps iterators valid while other entries come and go. Run holds one to its own entry
// during the part without the lock.
std::list<Effects> gRunning;
// Counts a waiting run once, however often it wakes and has to wait again. Like the list, it is
// read and changed under gRunMutex.
int gRunsWaiting = 0;

} // namespace

GuardedCommandRunner::Verdict GuardedCommandRunner::Analyse(const std::string& command,
                                                            const std::string& sysroot,
                                                            const std::string& pathValue)
{
    // Looks at this command alone and starts nothing. Its effects are dropped, so a conflict with
    // running commands does not show in the verdict.
    Effects effects;
    return AnalyseCommand(command, sysroot, pathValue, effects);
}

std::string GuardedCommandRunner::Check(const std::string& command, const std::string& sysroot,
                                        const std::string& pathValue)
{
    return Analyse(command, sysroot, pathValue).refusal;
}

int GuardedCommandRunner::RunsWaiting()
{
    std::lock_guard<std::mutex> lock(gRunMutex);
    return gRunsWaiting;
}

// Returns the command's status, or -1 after adding a test failure when it is refused. The mutex is
// held while the command is checked and entered in gRunning but not while it runs, so commands
// that do not overlap run side by side.
int GuardedCommandRunner::Run(const std::string& command, const OutputSink& output)
{
    const char* path = std::getenv("PATH");
    std::unique_lock<std::mutex> lock(gRunMutex);
    Effects effects;
    Verdict verdict;
    // Checked again after a wait: the other command may have changed what
    // this one reads.
    bool waiting = false;
    while (true) {
        // Begins empty in each round; sets kept from the round before could name files that a
        // changed script no longer touches.
        effects = Effects();
        verdict = AnalyseCommand(command, qm25::sysroot::root(), path ? path : "", effects);
        // A refused command does not wait for others but goes straight on to the report.
        const bool overlaps = verdict.refusal.empty() &&
                              std::any_of(gRunning.begin(), gRunning.end(),
                                          [&](const Effects& running) { return running.Overlaps(effects); });
        if (!overlaps)
            break;
        if (!waiting)
            ++gRunsWaiting;
        waiting = true;
        // Releases the mutex while it sleeps, without which the running command could not take its
        // entry off the list.
        gRunEnded.wait(lock);
    }
    if (waiting)
        --gRunsWaiting;
    if (!verdict.refusal.empty()) {
        // Released first, so that other runs are not held up by the report.
        lock.unlock();
        ADD_FAILURE() << "refused command: " << command << " (" << verdict.refusal << ")";
        return -1;
    }
    // Entered before the mutex is released. A gap between the check and the entry would let
    // another run start without seeing this one.
    const auto mine = gRunning.insert(gRunning.end(), effects);
    lock.unlock();
    // An empty program means that the text needs a shell, so it is passed on unchanged. Otherwise
    // the resolved file starts with the words that were checked, and nothing reads the text a
    // second time.
    const int status = verdict.program.empty() ? mRunner.Run(command, output)
                                               : QF::KB90::RunProgram(verdict.program, verdict.argv, output);
    lock.lock();
    // The entry has to be gone before the waiting runs are woken, or they would find the same
    // overlap and sleep again. They go on once the mutex is released on return.
    gRunning.erase(mine);
    gRunEnded.notify_all();
    return status;
}

} // namespace qm25ta
