#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A board root of the benchmark's own: QM25_SYSROOT points at a fresh temporary folder while it
// lives, and the folder is removed with it. Write puts a board file (a path from the board's
// root) into it.
struct BenchBoardRoot
{
    std::string path;

    explicit BenchBoardRoot(const char* name)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        path = ::mkdtemp(&pattern[0]);
        ::setenv("QM25_SYSROOT", path.c_str(), 1);
    }
    ~BenchBoardRoot()
    {
        ::unsetenv("QM25_SYSROOT");
        std::filesystem::remove_all(path);
    }
    BenchBoardRoot(const BenchBoardRoot&) = delete;
    BenchBoardRoot& operator=(const BenchBoardRoot&) = delete;

    void Write(const std::string& boardPath, const std::string& text) const
    {
        std::filesystem::create_directories(std::filesystem::path(path + boardPath).parent_path());
        std::ofstream(path + boardPath, std::ios::binary) << text;
    }
};
