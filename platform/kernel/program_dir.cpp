/*
 * Works out which folder holds the running program's data and where its quarn.ini goes.
 * ProgramDirectoryOf maps an executable to its folder, and HoldsThisProgram goes the other way to
 * check a folder against the running executable. FindProgramDirectory uses that check on the path
 * remembered in the user's profile, and works the folder out afresh when it fails.
 */
#include "platform/kernel/program_dir.h"

#include "platform/kernel/profile.h"

#include <climits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Where an installed program keeps its data, relative to its prefix.
constexpr std::string_view kInstalledDataDir = "share/quarn";

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Matches whole path components: "/usr/share/quarn/" counts, "/usr/myshare/quarn" does not.
bool IsInstalledDataDirectory(std::string_view dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.remove_suffix(1);
    if (dir.size() < kInstalledDataDir.size() ||
        dir.substr(dir.size() - kInstalledDataDir.size()) != kInstalledDataDir)
        return false;
    return dir.size() == kInstalledDataDir.size() ||
           dir[dir.size() - kInstalledDataDir.size() - 1] == '/';
}

std::string ExecutablePath() {
    char buffer[PATH_MAX] = {};
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink adds no terminator, so the length comes from its result; a failure gives an empty
    // string.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Compares device and inode, so different spellings or links to one file match.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISREG(sa.st_mode) &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

std::string ProgramDirectory() {
    const std::string executable = ExecutablePath();
    return executable.empty() ? "." : ProgramDirectoryOf(executable);
}

bool HoldsThisProgram(const std::string& dir) {
    const std::string executable = ExecutablePath();
    // A missing WDir entry arrives here as an empty string and is turned down.
    if (dir.empty() || dir[0] != '/' || executable.empty()) return false;
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string name = executable.substr(executable.rfind('/') + 1);
    // An installed program's data folder PREFIX/share/quarn goes with PREFIX/bin.
    const std::string candidate =
        IsInstalledDataDirectory(folder)
            ? folder.substr(0, folder.size() - kInstalledDataDir.size()) + "bin/" + name
            : (folder == "/" ? "" : folder) + "/" + name;
    // The folder must also map back to itself: PREFIX/bin holds the executable, yet is rejected
    // when PREFIX/share/quarn exists, because ProgramDirectoryOf then names the latter.
    return SameFile(candidate, executable) && ProgramDirectoryOf(candidate) == folder;
}

std::string FindProgramDirectory() {
    char stored[PATH_MAX] = {};
    GetProfileString("RurIzevid", "WDir", "", stored, sizeof stored);
    if (HoldsThisProgram(stored)) return stored;
    const std::string dir = ProgramDirectory();
    // The "." fallback for an unknown executable fails this check, so it is never stored.
    if (HoldsThisProgram(dir)) WriteProfileString("RurIzevid", "WDir", dir.c_str());
    return dir;
}

std::string ProgramDirectoryOf(const std::string& executable) {
    std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return ".";
    std::string dir = slash == 0 ? "/" : executable.substr(0, slash);
    // PREFIX/bin/quarn: its data lie in PREFIX/share/quarn.
    std::size_t parent = dir.rfind('/');
    // "/usr/bin/quarn" gives "/usr/share/quarn" if that is a directory, otherwise "/usr/bin".
    if (parent != std::string::npos && dir.compare(parent + 1, std::string::npos, "bin") == 0) {
        std::string data = dir.substr(0, parent + 1);
        data.append(kInstalledDataDir);
        if (IsDirectory(data)) return data;
    }
    return dir;
}

std::string ProgramProfilePath(const std::string& programDir) {
    // Creating a file in a folder takes both write and search permission. An installed data folder
    // is passed over even when writable.
    if (!IsInstalledDataDirectory(programDir) && ::access(programDir.c_str(), W_OK | X_OK) == 0)
        return (programDir == "/" ? "" : programDir) + "/quarn.ini";
    // The user's profile folder, as for WIN.INI, made when missing.
    std::string user = UserProfilePath();
    std::string profile = user.substr(0, user.rfind('/') + 1) + "quarn.ini";
    // The path is returned even if this fails; the failure handler, if set, hears of it.
    MakeProfileFolder(profile);
    return profile;
}

} // namespace platform
