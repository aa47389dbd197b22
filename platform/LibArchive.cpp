/*
 * Fills one process-wide table of libarchive entry points on the first call to Lib() and hands
 * every caller the same table, usable only as a whole or not at all.
 */
#include "platform/LibArchive.h"

#include <mutex>

namespace qv::platform {

// Never unloaded: images held by globals (the window's tree) outlive every
// static of this file.
const TLibArchive& Lib() {
  static TLibArchive& g = *new TLibArchive;
  static std::once_flag once;
  // Concurrent first callers wait here until the table is filled. A failed load also counts as
  // done, so later calls get the same error without another try.
  std::call_once(once, [] {
    g.lib = TDynLib::Open(QUORVA_LIBARCHIVE_SONAME, g.error);
    // Find looks symbols up through lib, so a null one must stop here.
    if (!g.lib) return;
    g.Find(g.readNew, "archive_read_new");
    g.Find(g.readFree, "archive_read_free");
    g.Find(g.gzip, "archive_read_support_filter_gzip");
    g.Find(g.bzip2, "archive_read_support_filter_bzip2");
    g.Find(g.xz, "archive_read_support_filter_xz");
    g.Find(g.lzma, "archive_read_support_filter_lzma");
    g.Find(g.zstd, "archive_read_support_filter_zstd");
    g.Find(g.tar, "archive_read_support_format_tar");
    g.Find(g.zip, "archive_read_support_format_zip");
    g.Find(g.zipSeekable, "archive_read_support_format_zip_seekable");
    g.Find(g.sevenZip, "archive_read_support_format_7zip");
    g.Find(g.openFd, "archive_read_open_fd");
    g.Find(g.nextHeader, "archive_read_next_header");
    g.Find(g.data, "archive_read_data");
    g.Find(g.errorString, "archive_error_string");
    g.Find(g.format, "archive_format");
    g.Find(g.filterCode, "archive_filter_code");
    g.Find(g.pathname, "archive_entry_pathname");
    g.Find(g.pathnameUtf8, "archive_entry_pathname_utf8");
    g.Find(g.filetype, "archive_entry_filetype");
    g.Find(g.perm, "archive_entry_perm");
    g.Find(g.size, "archive_entry_size");
    g.Find(g.sizeIsSet, "archive_entry_size_is_set");
    g.Find(g.mtime, "archive_entry_mtime");
    g.Find(g.mtimeNsec, "archive_entry_mtime_nsec");
    g.Find(g.mtimeIsSet, "archive_entry_mtime_is_set");
    g.Find(g.symlink, "archive_entry_symlink");
    g.Find(g.hardlink, "archive_entry_hardlink");
    // One missing symbol rejects the whole library: without zstd and 7zip, error names just zstd,
    // the first looked up. Pointers already found are not cleared, so callers must test lib, not a
    // pointer.
    if (!g.error.empty()) g.lib.reset();
  });
  return g;
}

}  // namespace qv::platform
