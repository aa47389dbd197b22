/*
 * Starts programs with posix_spawnp and collects their output and exit status. RunProgram blocks
 * until the child has ended, with both streams going to memory files; given a stopAt, it takes
 * standard error through a pipe instead and reads it while the child runs. TProgramOutput leaves
 * the child running and hands over its standard output through a pipe, while standard error
 * gathers in a memory file until Finish. Spawn sets up the redirections for both, and Wait reaps
 * the child.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qv::platform {

namespace {

// Reads what a memory file holds from its start.
std::string ReadBack(int fd) {
  std::string text;
  // The child wrote through the same open file, so the shared offset stands at the end of its
  // output; without the seek the read would find nothing.
  if (fd < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // An exit with 3 gives 3; an end by a signal gives -1, like a failed waitpid.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts argv with stdout on `out` and stderr on `err`; the pid, or -1 with
// errno.
pid_t Spawn(const std::vector<std::string>& argv, int out, int err) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 lose close-on-exec, so the program keeps 1 and 2 while the callers'
  // own descriptors close at exec.
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  // The child gets the default SIGPIPE whatever this program ignores.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns its error instead of setting errno. It is stored after the destroy calls,
  // so they cannot overwrite it.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

}  // namespace

TRunResult RunProgram(const std::vector<std::string>& argv,
                      const std::function<bool(const std::string& line)>& stopAt) {
  TRunResult result;
  if (stopAt) {
    // Standard error through a pipe, read line by line until it closes.
    int fds[2];
    const int out = ::memfd_create("out", MFD_CLOEXEC);
    if (out < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
      result.Err = std::strerror(errno);
      if (out >= 0) ::close(out);
      return result;
    }
    const pid_t pid = Spawn(argv, out, fds[1]);
    // Saved before the close, which may change errno. That close must come before the read loop:
    // while this process holds a write end, the pipe never reports its end.
    const int spawnErr = errno;
    ::close(fds[1]);
    if (pid < 0) {
      result.Err =
          (argv.empty() ? std::string("nothing to run") : argv[0]) + ": " + std::strerror(spawnErr);
    } else {
      std::string line;
      bool stopped = false;
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
          result.Err += buf[i];
          if (buf[i] != '\n') {
            line += buf[i];
            continue;
          }
          if (!stopped && stopAt(line)) {
            stopped = true;
            ::kill(pid, SIGTERM);
          }
          line.clear();
        }
      }
      result.Status = Wait(pid);
      // A program may catch SIGTERM and still exit with 0; a stopped run must not pass for a
      // success.
      if (stopped && result.Status == 0) result.Status = -1;
      result.Out = ReadBack(out);
    }
    ::close(fds[0]);
    ::close(out);
    return result;
  }
  // Memory files, not pipes: a program that writes much on both streams
  // never waits on a reader.
  const int out = ::memfd_create("out", MFD_CLOEXEC);
  const int err = ::memfd_create("err", MFD_CLOEXEC);
  if (out < 0 || err < 0) {
    result.Err = std::strerror(errno);
  } else if (const pid_t pid = Spawn(argv, out, err); pid < 0) {
    result.Err = argv.empty() ? "nothing to run" : argv[0] + ": " + std::strerror(errno);
  } else {
    result.Status = Wait(pid);
    result.Out = ReadBack(out);
    result.Err = ReadBack(err);
  }
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
  return result;
}

std::unique_ptr<TProgramOutput> TProgramOutput::Start(const std::vector<std::string>& argv,
                                                      std::string& error) {
  std::unique_ptr<TProgramOutput> p(new TProgramOutput);
  int fds[2];
  p->err_ = ::memfd_create("err", MFD_CLOEXEC);
  if (p->err_ < 0 || ::pipe2(fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    // The destructor closes whatever was opened so far; pid_ is still -1, so nothing is signalled.
    return nullptr;
  }
  p->out_ = fds[0];
  p->pid_ = Spawn(argv, fds[1], p->err_);
  const int spawnErr = errno;
  ::close(fds[1]);
  if (p->pid_ < 0) {
    error = (argv.empty() ? std::string("nothing to run") : argv[0]) + ": " + std::strerror(spawnErr);
    return nullptr;
  }
  return p;
}

TProgramOutput::~TProgramOutput() {
  // Finish and a failed start leave -1 here, and kill with -1 would signal every process this one
  // may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    Wait(pid_);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

long TProgramOutput::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(out_, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

int TProgramOutput::Finish(std::string& err) {
  // Closed before the wait: a child still writing then gets SIGPIPE instead of blocking for ever
  // on a full pipe. Finishing before the end of the output can therefore give -1.
  if (out_ >= 0) {
    ::close(out_);
    out_ = -1;
  }
  const int status = pid_ > 0 ? Wait(pid_) : -1;
  pid_ = -1;
  err = ReadBack(err_);
  return status;
}

}  // namespace qv::platform
