#include "shell/testsupport/TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qv::test {

namespace {
std::string TmpRoot() { return fs::temp_directory_path().string(); }

void MakeRemovable(const fs::path& p) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(p, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_symlink(ec)) continue;
    ::chmod(it->path().c_str(), 0700);
  }
}
}  // namespace

TempDir::TempDir() {
  std::string tmpl = TmpRoot() + "/qvtest-XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  ::chmod(path_.c_str(), 0700);
  // Unreadable subfolders need their permissions back before removal.
  for (int pass = 0; pass < 3; ++pass) MakeRemovable(path_);
  fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& rel, const std::string& bytes) const {
  std::string full = *this / rel;
  fs::create_directories(fs::path(full).parent_path());
  WriteFileBytes(full, bytes);
  return full;
}

std::string TempDir::MakeDir(const std::string& rel) const {
  std::string full = *this / rel;
  fs::create_directories(full);
  return full;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ScopedConfigDir::ScopedConfigDir() {
  if (const char* o = std::getenv("QUORVA_CONFIG_DIR")) {
    hadOld_ = true;
    old_ = o;
  }
  ::setenv("QUORVA_CONFIG_DIR", dir_.path().c_str(), 1);
}

ScopedConfigDir::~ScopedConfigDir() {
  if (hadOld_)
    ::setenv("QUORVA_CONFIG_DIR", old_.c_str(), 1);
  else
    ::unsetenv("QUORVA_CONFIG_DIR");
}

}  // namespace qv::test
