/*
 * Gives tests a place on disk of their own, with helpers that read and write whole files as bytes
 * and quote paths for comparison with messages.
 */
#pragma once

// A fresh folder per test under the system's temporary folder, removed with the object.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

class ScratchFolder
{
public:
    ScratchFolder()
    {
        // Set only while a test runs, so the object has to be created inside a test or its
        // fixture.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            "quenta-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name();
        // Names of parameterized tests contain slashes, which would turn into nested folders.
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        // A run that was killed may have left files under the same name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator; a file that cannot be opened gives an empty
    // string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A path as messages quote it: the stream output of the path.
inline std::string quoted(const std::filesystem::path& path)
{
    std::ostringstream stream;
    stream << path;
    return stream.str();
}
