#pragma once
// Runs the built converter as a child process in a folder of its own and reads back what it left there.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

struct RunResult {
  int status = -1;  // the exit status; -1 when the process did not exit normally
  std::string out;
  std::string err;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The built converter: from the environment the test runner sets, else from the build.
inline std::filesystem::path converter_binary() {
  const char* dir = std::getenv("TVO_BINARY_DIR");
  return std::filesystem::path(dir && *dir ? dir : TVO_TEST_BINARY_DIR) / "telvo_ec" / "telvo_ec";
}

// How a child is started besides its arguments and environment.
struct SpawnOptions {
  // Standard descriptors the child starts without.
  std::vector<int> closed = {};
  // When > 0 the child is killed after that long (status -1), so a hang fails the test instead of stalling.
  int watchdog_seconds = 0;
};

// Runs program (a path, or a name looked up on PATH) with args in cwd, standard input empty; the help layout
// is fixed at 80 columns. env: "NAME=value" entries that replace those of this process.
inline RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd,
                             const std::vector<std::string>& env_changes = {},
                             const SpawnOptions& options = {}) {
  char out_name[] = "/tmp/tvo-run-out-XXXXXX";
  char err_name[] = "/tmp/tvo-run-err-XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  const int err_fd = ::mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("mkstemp failed");

  std::vector<std::string> changes{"COLUMNS=80"};
  changes.insert(changes.end(), env_changes.begin(), env_changes.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const std::string& c) {
      return entry.substr(0, entry.find('=') + 1) == c.substr(0, c.find('=') + 1);
    });
    if (!replaced) env.emplace_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  for (int fd : options.closed) posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fd);
  ::close(err_fd);
  RunResult result;
  if (rc != 0) throw std::runtime_error("cannot start " + program.string());
  int wstatus = 0;
  bool reaped = false;
  if (options.watchdog_seconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.watchdog_seconds);
    while (!reaped) {
      const pid_t got = ::waitpid(pid, &wstatus, WNOHANG);
      reaped = got == pid;
      if (got < 0 && errno != EINTR) break;
      if (!reaped && std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        break;
      }
      if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  while (!reaped && ::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.out = read_text(out_name);
  result.err = read_text(err_name);
  std::filesystem::remove(out_name);
  std::filesystem::remove(err_name);
  return result;
}

// Every file below root by its path relative to root, with its content; a folder as its path and "/".
using Tree = std::map<std::string, std::string>;

inline Tree read_tree(const std::filesystem::path& root) {
  Tree tree;
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_directory())
      tree[rel + "/"] = "";
    else
      tree[rel] = read_text(entry.path());
  }
  return tree;
}

// Log lines with their time stamps and line numbers replaced, so runs compare: "2024-03-06 12:34:56 INFO
// [app.cpp: 212] x" becomes "INFO     [app.cpp] x". Lines of other shapes stay as they are.
inline std::string normalize_log(const std::string& text) {
  static const std::regex console(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ((?:DEBUG|INFO|WARNING|ERROR|CRITICAL) *) \[([^:\]]+): \d+\] )");
  static const std::regex file(
      R"(^root      \d{4}-\d\d-\d\d \d\d:\d\d:\d\d ((?:DEBUG|INFO|WARNING|ERROR|CRITICAL) *) \[([^:\]]+): \d+\] )");
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    line = std::regex_replace(line, file, "root      $1 [$2] ", std::regex_constants::format_first_only);
    line = std::regex_replace(line, console, "$1 [$2] ", std::regex_constants::format_first_only);
    out += line + "\n";
  }
  return out;
}

}  // namespace test_support
