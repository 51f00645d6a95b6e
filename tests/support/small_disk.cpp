/*
 * Mounts a tmpfs of the given size in the constructor, keeps the outcome for the test to ask, and
 * unmounts in the destructor only what was mounted.
 */
#include "support/small_disk.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace testsupport {

SmallDisk::SmallDisk(const std::filesystem::path& at, std::size_t bytes) : at_(at) {
    std::error_code error;
    std::filesystem::create_directories(at_, error);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted_ = true;
    else
        problem_ =
            "mounting a tmpfs on " + at_.string() + " is not allowed here: " + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even while a file on it is still open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

} // namespace testsupport
