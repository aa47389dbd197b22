// Operating-system error codes in the numbering the program's messages use
// (the classic DOS/Windows codes: 2 file not found, 5 access denied, 112 disk full...).
#pragma once

namespace qv::platform {

// Maps an errno value onto the code whose text DosErrorText knows.
// `isPath` picks 3 (path not found) over 2 for ENOENT/ENOTDIR on a folder.
// Codes without a counterpart are returned as errno + 100000 so that
// DosErrorText shows "Error code <errno>".
int DosCodeFromErrno(int err, bool isPath = false);

// The errno behind a code from DosCodeFromErrno that had no counterpart,
// or -1 when the code is a DOS code.
int ErrnoOfUnmappedCode(int code);

// DosCodeFromErrno(errno).
int LastDosError();

}  // namespace qv::platform
