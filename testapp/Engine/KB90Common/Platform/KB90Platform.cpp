#include "KB90Common/Platform/KB90Platform.h"

#include "KB90Common/BoardPath.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace QF {
namespace KB90 {

bool ReadFileValue(const String& path, String& value)
{
    const std::string file = BoardPath(path.GetCString());
    if (file.empty())
        return false;
    std::ifstream in(file, std::ios::binary);
    std::string word;
    if (!in || !(in >> word))
        return false;
    value = String(word.substr(0, word.find('\0')).c_str());
    return true;
}

bool WriteFileValue(const String& path, const String& value)
{
    const std::string file = BoardPath(path.GetCString());
    if (file.empty())
        return false;
    FILE* stream = std::fopen(file.c_str(), "w");
    if (!stream)
        return false;
    const size_t length = std::strlen(value.GetCString());
    bool written = std::fwrite(value.GetCString(), 1, length, stream) == length;
    written = std::fflush(stream) == 0 && written;
    return std::fclose(stream) == 0 && written;
}

bool ListDirectory(const String& directory, bool files, bool directories, const String& prefix,
                   StringArrayT& out)
{
    out.RemoveAll();
    const std::string folder = BoardPath(directory.GetCString());
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir)
        return false;
    const size_t prefixLength = std::strlen(prefix.GetCString());
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (std::strncmp(entry->d_name, prefix.GetCString(), prefixLength) != 0)
            continue;
        struct stat status;
        if (::stat((folder + "/" + entry->d_name).c_str(), &status) != 0)
            continue;
        const bool isDirectory = S_ISDIR(status.st_mode);
        if ((isDirectory && directories) || (!isDirectory && files))
            out.Add(String((std::string(directory.GetCString()) + "/" + entry->d_name).c_str()));
    }
    ::closedir(dir);
    return true;
}

} // namespace KB90
} // namespace QF
