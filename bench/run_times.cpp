// Wall times of whole commands, started straight from here (posix_spawn,
// output to /dev/null), the commands taking turns so that a change of load
// hits all alike. A shell timing each call with `date` would add its own
// forks to every figure and pull the ratios of short runs towards 1.
//
//   run_times RUNS -- COMMAND... [-- COMMAND...]...
//
// prints a line a command: "best_us median_us".
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: run_times RUNS -- COMMAND... [-- COMMAND...]...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<char**> commands;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") != 0) continue;
    argv[i] = nullptr;  // ends the command before it
    if (i + 1 < argc) commands.push_back(argv + i + 1);
  }
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::vector<double>> times(commands.size());
  for (int r = 0; r < runs; ++r) {
    for (size_t c = 0; c < commands.size(); ++c) {
      const auto start = std::chrono::steady_clock::now();
      pid_t pid;
      if (posix_spawnp(&pid, commands[c][0], &io, nullptr, commands[c], environ) != 0) {
        std::perror(commands[c][0]);
        return 2;
      }
      int status;
      waitpid(pid, &status, 0);
      times[c].push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    std::printf("%.0f %.0f\n", t.front(), t[t.size() / 2]);
  }
  return 0;
}
