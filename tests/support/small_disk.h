// A small file system of its own (tmpfs) for tests of a full disk: mounted
// on a new folder while the object lives. Mounting needs the right to mount
// (root); where it is not allowed, mounted() is false and problem() says why.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& at, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& problem() const { return problem_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return at_ / name; }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string problem_;
};

} // namespace testsupport
