#include "platform/kernel/program_dir.h"

#include "platform/kernel/profile.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string ProgramDirectory() {
    char buffer[PATH_MAX] = {};
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    std::string path(buffer, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProgramProfilePath(const std::string& programDir) {
    if (::access(programDir.c_str(), W_OK | X_OK) == 0)
        return (programDir == "/" ? "" : programDir) + "/quarn.ini";
    // The user's profile folder, as for WIN.INI, made when missing.
    std::string user = UserProfilePath();
    std::string profile = user.substr(0, user.rfind('/') + 1) + "quarn.ini";
    MakeProfileFolder(profile);
    return profile;
}

} // namespace platform
