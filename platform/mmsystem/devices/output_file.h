// A file that a device writes while it is open (the recorder's MIDI file, the
// synth's WAV file): appended to, with header fields patched in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::devices {

class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates the file. `noFollow`: refuse a symbolic link (for
    // default paths in shared folders).
    bool open(const std::string& path, bool noFollow);
    // Creates a new file, never replacing one: `path` when nothing is there,
    // else the first free "STEM-2.EXT", "STEM-3.EXT"... beside it. False when
    // none can be made; path() then names the one tried last.
    bool openNew(const std::string& path, bool noFollow);
    // The file as it was opened.
    const std::string& path() const { return path_; }
    // Both false when this or an earlier write failed.
    bool append(const void* data, std::size_t length);
    bool writeAt(std::uint64_t offset, const void* data, std::size_t length);
    // Writes also after a failed write, and ends the file at `length`: puts
    // back bytes a failed write overwrote (they lie in space the file has).
    bool repair(std::uint64_t offset, const void* data, std::size_t length, std::uint64_t end);
    void close();

    bool isOpen() const { return fd_ >= 0; }
    // The open file's descriptor, for a writer that writes it itself.
    int descriptor() const { return fd_; }
    // Bytes appended so far.
    std::uint64_t size() const { return size_; }
    // False once a write failed (disk full...); later writes are skipped.
    bool good() const { return good_; }
    // Why the first failed write failed (an errno value); 0 while good.
    int error() const { return error_; }

  private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool good_ = true;
    int error_ = 0;
};

// Default location of files the devices write: $XDG_RUNTIME_DIR, else /tmp
// (with the user id in the name).
std::string DefaultOutputPath(const char* stem, const char* extension);

// Little-endian and big-endian integer fields of file headers.
void PutLE(unsigned char* at, std::uint32_t value, int bytes);
void PutBE(unsigned char* at, std::uint32_t value, int bytes);

} // namespace platform::devices
