// Path and file-system queries the shell needs. Paths are byte strings with
// "/" as the separator.
#pragma once

#include <cstdint>
#include <string>

namespace qv::platform {

constexpr char kPathSep = '/';

bool IsDirectory(const std::string& path);  // follows symbolic links
bool PathExists(const std::string& path);   // anything at all, links not followed
// Absolute form of `path` against the working folder, with "." and ".."
// segments resolved lexically and no trailing separator (except "/").
std::string AbsolutePath(const std::string& path);
// The text after the last separator.
std::string FileNamePart(const std::string& path);
// The mount point holding `path` (or its nearest existing ancestor).
std::string MountPointOf(const std::string& path);
// Bytes available to the caller on the file system of `path` (its nearest
// existing ancestor); 0 when nothing can be learnt.
double FreeBytes(const std::string& path);
// The folder holding the running executable.
std::string ExecutableDir();

// Folder of the configuration file: $QUORVA_CONFIG_DIR, else
// $XDG_CONFIG_HOME/quorva, else ~/.config/quorva. Not created here.
std::string ConfigDir();

// Creates `path` and its missing parents; false with errno set on failure.
bool MakeDirectories(const std::string& path);

}  // namespace qv::platform
