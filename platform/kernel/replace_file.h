// Replacing a file's whole content safely: the new text goes to a new file
// beside it, synced, and is renamed over the old one, so a reader (or a
// crash) sees either the old or the new file, never a partial one.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// The folder of `path` ("." for a bare name, "/" for a file in the root).
std::string FolderOf(const std::string& path);
// The file a write to `path` replaces: the target of a symbolic link, so
// that the link stays in place.
std::string ReplacedFile(const std::string& path);
// Makes `data` the content of `path` with permissions `mode`. The new text
// is written to an unnamed file (O_TMPFILE) that is given the name
// "<path>.tmp" only for the rename, where the filesystem allows it, else
// written under that name; a "<path>.tmp" left by an earlier writer is
// removed first. False with errno set when it failed: the old file is then
// as it was.
bool ReplaceFile(const std::string& path, const std::string& data, mode_t mode);

} // namespace platform
