// SPDX-License-Identifier: MIT
// A terminal description compiled by tic into a temporary folder (removed
// afterwards), for a program to find through TERMINFO.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pf::e2e {

class CompiledTerminfo {
 public:
  // source: terminfo source text, or "" to compile the system's
  // description of copyOf as it is.
  explicit CompiledTerminfo(const std::string& source, const std::string& copyOf = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "pf-terminfo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    std::string file = dir_ + "/description.src";
    std::string command;
    if (source.empty()) {
      command = "infocmp -x " + copyOf + " > " + file + " && ";
    } else {
      std::ofstream(file) << source;
    }
    command += "tic -x -o " + dir_ + " " + file;
    ok_ = std::system(command.c_str()) == 0;
  }
  ~CompiledTerminfo() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  CompiledTerminfo(const CompiledTerminfo&) = delete;
  CompiledTerminfo& operator=(const CompiledTerminfo&) = delete;

  bool ok() const { return ok_; }
  // The setting that makes a program look here first.
  std::string setting() const { return "TERMINFO=" + dir_; }
  // Where the compiled description of the type is.
  std::string fileOf(const std::string& type) const {
    return dir_ + "/" + type.substr(0, 1) + "/" + type;
  }

 private:
  std::string dir_;
  bool ok_ = false;
};

// xterm whose cursor wraps as soon as the last column is written: the
// terminfo writer cannot draw on it, and curses draws instead.
inline const char* kCursesOnlyTerminal = "xterm-wraps";
inline const char* kCursesOnlySource =
    "xterm-wraps|xterm that wraps at once at its last column,\n"
    "\txenl@, use=xterm-256color,\n";

}  // namespace pf::e2e
