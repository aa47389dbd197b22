/*
 * Translates errno values into DOS codes by a fixed table, shifting the rest into a range of their
 * own.
 */
#include "platform/Errors.h"

#include <cerrno>

namespace qv::platform {

namespace {
constexpr int kUnmapped = 100000;
}

int DosCodeFromErrno(int err, bool isPath) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return isPath ? 3 : 2;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;  // a folder opened as a file is refused, as access

    case EROFS: return 19;
    case EIO: return 30;
    case EBUSY:
    case ETXTBSY: return 32;
    case ENOSPC:
    case EDQUOT: return 112;
    // An errno of 22 becomes 100022, which ErrnoOfUnmappedCode turns back into 22.
    default: return kUnmapped + err;
  }
}

int ErrnoOfUnmappedCode(int code) { return code >= kUnmapped ? code - kUnmapped : -1; }

// Call before anything else can change errno.
int LastDosError() { return DosCodeFromErrno(errno); }

}  // namespace qv::platform
