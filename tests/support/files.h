// Files for tests: a temporary folder removed with its object, and reading
// and writing whole files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A new empty folder "<temp>/<prefix>-XXXXXX", removed with all it holds
// when the object goes. Throws when no folder can be made.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "quarn-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return path_ / name;
    }

  private:
    std::filesystem::path path_;
};

// The whole file as it is stored; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

// Replaces the file with `data`; false when it cannot be written.
bool writeFile(const std::filesystem::path& path, std::string_view data);
bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& data);

// While it lives, no file of this process can grow beyond `bytes` (writes
// fail with EFBIG, as on a full disk; SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    std::uint64_t previousSoft_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

} // namespace testsupport
