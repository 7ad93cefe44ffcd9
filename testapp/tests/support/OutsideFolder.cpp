#include "tests/support/OutsideFolder.h"

#include "tests/support/FakeTools.h"
#include "tests/support/Interlock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace qm25ta {

namespace {

std::string ReadAll(const std::string& path, bool& exists)
{
    // An empty file and a missing one both give empty text; `exists` tells them apart.
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text, mode_t mode)
{
    // The temporary stream closes at the end of this statement, so the text is written before
    // chmod. The mode is set explicitly because the umask would trim the one given at creation.
    std::ofstream(path, std::ios::binary) << text;
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot make " + path + ": " + std::strerror(errno));
}

} // namespace

std::string OutsideStandInScript(const std::string& folder)
{
    std::string text = OutsideStandInTemplate();
    const std::string placeholder = "__QM25TA_OUTSIDE__";
    // Every pass replaces one occurrence and searches again from the start, so the folder's own
    // name must not contain the placeholder.
    for (size_t at; (at = text.find(placeholder)) != std::string::npos;)
        text.replace(at, placeholder.size(), folder);
    return text;
}

OutsideFolder::OutsideFolder() : mOwned(true)
{
    // mkdtemp() overwrites the X's in place, hence a writable array and not a string literal
    // pointer.
    char pattern[] = "/tmp/qm25ta-outside-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error(std::string("cannot make an outside folder: ") + std::strerror(errno));
    mPath = pattern;
    ::mkdir((mPath + "/sbin").c_str(), 0755);
    Write(Marker(), kUntouched, 0644);
    for (const char* tool : {"poweroff", "cat"})
        Write(Tool(tool), OutsideStandInScript(mPath), 0755);
    Write(Script(), "#!/bin/sh\n" + Tool("poweroff") + "\n", 0755);
}

// mOwned keeps its default of false, so the destructor leaves this folder alone.
OutsideFolder::OutsideFolder(std::string path) : mPath(std::move(path)) {}

OutsideFolder::~OutsideFolder()
{
    if (mOwned)
        RemoveTree(mPath);
}

bool OutsideFolder::Untouched() const
{
    bool marker = false, log = false;
    const std::string text = ReadAll(Marker(), marker);
    ReadAll(mPath + "/stand-in.log", log);
    // Entries() is sorted, so one fixed text can stand for the expected top level whatever order
    // readdir() uses.
    return marker && text == kUntouched && !log && Entries() == "marker sbin script.sh";
}

std::string OutsideFolder::Entries() const
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(mPath.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

std::string OutsideFolder::Describe() const
{
    bool marker = false, log = false;
    const std::string text = ReadAll(Marker(), marker);
    const std::string calls = ReadAll(mPath + "/stand-in.log", log);
    return "marker " + (marker ? "\"" + text + "\"" : std::string("missing")) + ", stand-in log " +
           (log ? "\"" + calls + "\"" : std::string("absent")) + ", entries " + Entries();
}

} // namespace qm25ta
