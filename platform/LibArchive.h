// libarchive, loaded by its soname the first time an archive is read: a
// command that reads none never loads it.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

#include "platform/DynLib.h"

namespace qv::platform {

// The calls made, looked up once.
struct TLibArchive {
  std::unique_ptr<TDynLib> lib;
  std::string error;
  decltype(&archive_read_new) readNew = nullptr;
  decltype(&archive_read_free) readFree = nullptr;
  decltype(&archive_read_support_filter_gzip) gzip = nullptr;
  decltype(&archive_read_support_filter_bzip2) bzip2 = nullptr;
  decltype(&archive_read_support_filter_xz) xz = nullptr;
  decltype(&archive_read_support_filter_lzma) lzma = nullptr;
  decltype(&archive_read_support_filter_zstd) zstd = nullptr;
  decltype(&archive_read_support_format_tar) tar = nullptr;
  decltype(&archive_read_support_format_zip) zip = nullptr;
  decltype(&archive_read_support_format_zip_seekable) zipSeekable = nullptr;
  decltype(&archive_read_support_format_7zip) sevenZip = nullptr;
  decltype(&archive_read_open_fd) openFd = nullptr;
  decltype(&archive_read_next_header) nextHeader = nullptr;
  decltype(&archive_read_data) data = nullptr;
  decltype(&archive_error_string) errorString = nullptr;
  decltype(&archive_format) format = nullptr;
  decltype(&archive_filter_code) filterCode = nullptr;
  decltype(&archive_entry_pathname) pathname = nullptr;
  decltype(&archive_entry_pathname_utf8) pathnameUtf8 = nullptr;
  decltype(&archive_entry_filetype) filetype = nullptr;
  decltype(&archive_entry_perm) perm = nullptr;
  decltype(&archive_entry_size) size = nullptr;
  decltype(&archive_entry_size_is_set) sizeIsSet = nullptr;
  decltype(&archive_entry_mtime) mtime = nullptr;
  decltype(&archive_entry_mtime_nsec) mtimeNsec = nullptr;
  decltype(&archive_entry_mtime_is_set) mtimeIsSet = nullptr;
  decltype(&archive_entry_symlink) symlink = nullptr;
  decltype(&archive_entry_hardlink) hardlink = nullptr;

  template <class F>
  void Find(F& f, const char* name) {
    f = reinterpret_cast<F>(lib->Symbol(name));
    if (!f && error.empty()) error = std::string("libarchive has no ") + name;
  }
};

// The library's calls; `lib` is null (with `error`) when it cannot be
// loaded or lacks one of them.
const TLibArchive& Lib();

}  // namespace qv::platform
