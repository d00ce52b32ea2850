// SPDX-License-Identifier: MIT
#include "support/sim_game.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "console/program_end.h"

namespace pf::test {

// Gives a test its own working folder and byte-exact file helpers. The constructor remembers the
// current folder before entering the new one, and the destructor returns there before deleting it.
// The current folder is shared by the whole process, so objects that overlap must be destroyed in
// reverse order.
TempFolder::TempFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "pentaflash-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Failures go into ec, because an exception leaving a destructor would end the program.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempFolder::write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TempFolder::copyDataFile(const std::string& name) const {
  std::filesystem::copy_file(std::filesystem::path(PENTAFLASH_DATA_DIR) / name, path_ / name,
                             std::filesystem::copy_options::overwrite_existing);
}

// The last line is ended too: {"a", "b"} gives "a\r\nb\r\n".
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

}  // namespace pf::test
