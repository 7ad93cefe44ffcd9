#pragma once

// The test sysroot as a board: its files, the fake tools' call log and their
// canned answers.

#include "core/sysroot/SysRoot.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qm25ta {

inline std::string SysrootPath(const std::string& boardPath)
{
    return qm25::sysroot::root() + boardPath;
}

inline std::string ReadSysrootFile(const std::string& boardPath)
{
    std::ifstream in(SysrootPath(boardPath), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteSysrootFile(const std::string& boardPath, const std::string& text)
{
    const std::filesystem::path path = SysrootPath(boardPath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each fake tool call as "tool arg arg ...".
inline std::vector<std::string> FakeToolCalls()
{
    std::vector<std::string> calls;
    std::istringstream log(ReadSysrootFile("/fake-tools.log"));
    for (std::string line; std::getline(log, line);)
        calls.push_back(line);
    return calls;
}

// Forgets the calls and the tools' state and answers; the board files stay.
inline void ResetFakeTools()
{
    std::filesystem::remove(SysrootPath("/fake-tools.log"));
    std::filesystem::remove_all(SysrootPath("/fake"));
    std::filesystem::create_directories(SysrootPath("/fake"));
}

} // namespace qm25ta
