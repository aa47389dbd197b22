/*
 * Makes one scratch folder per process on the first ScratchDir call and removes it at normal exit,
 * not after an abort. QUORVA_CONFIG_DIR is set in that same call, so a target makes it before it
 * touches the configuration.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qv::fuzz {

namespace {

struct TScratch {
  std::string path;
  TScratch() {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
    if (base.empty()) {
      const char* t = std::getenv("TMPDIR");
      base = t && *t ? t : "/tmp";
    }
    std::string tmpl = base + "/quorva-fuzz.XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so tmpl then holds the real path.
    if (!::mkdtemp(tmpl.data())) Broken("no scratch folder", tmpl);
    path = tmpl;
    ::setenv("QUORVA_CONFIG_DIR", (path + "/config").c_str(), 1);
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& ScratchDir() {
  static TScratch scratch;
  return scratch.path;
}

}  // namespace qv::fuzz
