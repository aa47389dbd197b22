/*
 * Provides a tmpfs of a chosen size that a test can fill up and free again to provoke disk-full
 * errors. The constructor goes from root check to private mounts, temporary folder and mount, and
 * the first step that fails leaves its reason in why_ with nothing mounted. Filling uses one extra
 * file, which the name listing leaves out.
 */
#include "shell/testsupport/FullFileSystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Fd.h"
#include "shell/testsupport/TempDir.h"

namespace qv::test {

namespace {

constexpr const char* kFiller = ".filler";

// Once per process: mounts made from here on are seen by this process only.
bool PrivateMounts(std::string& why) {
  // -1 means not tried yet; afterwards it holds 0 or the errno, so a failure is reported again
  // without a retry.
  static int err = -1;
  if (err < 0) {
    err = 0;
    // The new namespace must come first, or the change to private would hit the system's own
    // mounts.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      err = errno;
  }
  if (err != 0) why = std::string("no mount namespace: ") + std::strerror(err);
  return err == 0;
}

}  // namespace

TSmallFileSystem::TSmallFileSystem(size_t bytes) {
  if (::geteuid() != 0) {
    why_ = "mounting a small file system needs root";
    return;
  }
  if (!PrivateMounts(why_)) return;
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/qvfull-XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    why_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  path_ = tmpl;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = std::string("mount -t tmpfs not permitted: ") + std::strerror(errno);
    ::rmdir(path_.c_str());
    return;
  }
  mounted_ = true;
}

TSmallFileSystem::~TSmallFileSystem() {
  // Detaching works even with files still open, and has to precede rmdir, which fails on a mount
  // point.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) ::rmdir(path_.c_str());
}

void TSmallFileSystem::Fill() {
  const std::string filler = *this / kFiller;
  // Appending lets a second call continue after the existing filler.
  const platform::TFd fd(::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) return;
  std::vector<char> block(4096, 'f');
  // Large blocks first, then single bytes for whatever a page leaves.
  for (size_t size : {block.size(), size_t{1}})
    while (::write(fd.get(), block.data(), size) > 0) {
    }
}

void TSmallFileSystem::Unfill() { ::unlink((*this / kFiller).c_str()); }

std::string TSmallFileSystem::Names() const {
  std::string out;
  for (const auto& n : NamesIn(path_))
    if (n != kFiller) out += (out.empty() ? "" : " ") + n;
  return out;
}

}  // namespace qv::test
