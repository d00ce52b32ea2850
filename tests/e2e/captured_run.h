// SPDX-License-Identifier: MIT
// A built program run without a terminal: its input from /dev/null, its
// standard output and standard error captured, in a folder and with an
// environment of the test's choosing.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace pf::e2e {

// A fresh folder under the temporary folder; pattern ends in XXXXXX.
inline std::filesystem::path makeTemporaryFolder(const std::string& pattern) {
  std::string path = (std::filesystem::temp_directory_path() / pattern).string();
  if (::mkdtemp(path.data()) == nullptr)
    throw std::filesystem::filesystem_error("mkdtemp", std::make_error_code(std::errc::io_error));
  return path;
}

struct CapturedRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out;
  std::string err;
};

// env: NAME=VALUE settings replacing ours of the same name; NAME alone
// removes it. output: a file for standard output instead of the capture.
inline CapturedRun runCaptured(const std::string& program, const std::vector<std::string>& args,
                               const std::filesystem::path& folder,
                               const std::vector<std::string>& env = {},
                               const std::string& output = "") {
  namespace fs = std::filesystem;
  std::string outPath = (fs::temp_directory_path() / "pf-run-XXXXXX").string();
  std::string errPath = outPath;
  int outFd = ::mkstemp(outPath.data());
  int errFd = ::mkstemp(errPath.data());
  CapturedRun run;
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(output.empty() ? outFd : ::open(output.c_str(), O_WRONLY), 1);
    ::dup2(errFd, 2);
    for (const std::string& setting : env) {
      auto eq = setting.find('=');
      if (eq == std::string::npos) {
        ::unsetenv(setting.c_str());
      } else {
        ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
      }
    }
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(name.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  ::close(outFd);
  ::close(errFd);
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  run.out = slurp(outPath);
  run.err = slurp(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return run;
}

}  // namespace pf::e2e
