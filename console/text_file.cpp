/*
 * Lets a program read and write text files through memory, one file per object. After assign()
 * sets the name, openRead() loads the whole file, and eof(), readLine() and readNumber() share one
 * position in it. openWrite() instead starts an empty buffer, which the write methods append to
 * and close() puts on disk. The mode in Impl decides whether reading, writing and closing are
 * allowed, and a call in the wrong mode throws RuntimeError with an ioerror code. FolderLock
 * stands apart: it holds a flock on the current folder for its lifetime.
 */
#include "console/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/program_end.h"

namespace pf {

namespace {

constexpr char kEndOfFile = 26;

[[noreturn]] void fail(int code, const char* operation, const std::string& name) {
  throw RuntimeError{code, std::string(operation) + " of file \"" + name + "\""};
}

// The fallback covers errors with no code of their own, so each caller passes the one that suits
// its step, such as kDiskRead for a failed read.
int codeForErrno(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return ioerror::kFileNotFound;
    case ENOTDIR:
      return ioerror::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ioerror::kAccessDenied;
    case EMFILE:
    case ENFILE:
      return ioerror::kTooManyOpenFiles;
    default:
      return fallback;
  }
}

// The name to open: the exact name when it exists, else the first entry of
// the folder whose name differs from it only in letter case.
std::string resolveName(const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as the exact name. A
  // name with a slash is not searched for.
  if (name.find('/') != std::string::npos || ::lstat(name.c_str(), &st) == 0) return name;
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return name;
  std::string found = name;
  while (dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

struct TextFile::Impl {
  enum class Mode { closed, reading, writing } mode = Mode::closed;
  std::string path;  // the resolved name
  std::string data;  // reading: the whole file; writing: the new content
  size_t pos = 0;
};

TextFile::TextFile() : impl_(std::make_unique<Impl>()) {}
// The destructor and the moves are defaulted here because they need Impl complete. Destroying an
// object still in writing mode drops its content: only close() saves it.
TextFile::~TextFile() = default;
TextFile::TextFile(TextFile&&) noexcept = default;
TextFile& TextFile::operator=(TextFile&&) noexcept = default;

void TextFile::assign(std::string_view name) {
  name_ = std::string(name);
  impl_->mode = Impl::Mode::closed;
  impl_->data.clear();
  impl_->pos = 0;
}

bool TextFile::isOpen() const { return impl_->mode != Impl::Mode::closed; }

void TextFile::openRead() {
  std::string path = resolveName(name_);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Nothing in impl_ has changed yet, so a failed open or read leaves the object in its earlier
  // state.
  if (fd < 0) fail(codeForErrno(errno, ioerror::kFileNotFound), "open", name_);
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fail(codeForErrno(err, ioerror::kDiskRead), "read", name_);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  impl_->mode = Impl::Mode::reading;
  impl_->path = path;
  impl_->data = std::move(data);
  impl_->pos = 0;
}

void TextFile::openWrite() {
  impl_->mode = Impl::Mode::writing;
  // The path is settled now and kept for close(); the disk is not touched until then.
  impl_->path = resolveName(name_);
  impl_->data.clear();
  impl_->pos = 0;
}

void TextFile::close() {
  Impl& f = *impl_;
  if (f.mode == Impl::Mode::closed) fail(ioerror::kFileNotOpen, "close", name_);
  if (f.mode == Impl::Mode::reading) {
    f.mode = Impl::Mode::closed;
    f.data.clear();
    return;
  }
  // Closed before the work starts, so after a failed save the object is closed and a second
  // close() throws kFileNotOpen.
  f.mode = Impl::Mode::closed;
  // The new content goes to a temporary file beside the old one, reaches the
  // disk, and only then replaces the old file by rename.
  mode_t perms = 0644;
  struct stat st;
  if (::stat(f.path.c_str(), &st) == 0) perms = st.st_mode & 07777;
  std::string dir = ".";
  std::string base = f.path;
  if (auto slash = f.path.rfind('/'); slash != std::string::npos) {
    // "/a" gives the folder "/" and the base "a"; cutting at slash 0 would leave an empty folder.
    dir = f.path.substr(0, slash == 0 ? 1 : slash);
    base = f.path.substr(slash + 1);
  }
  std::string temp = dir + "/." + base + ".new." + std::to_string(::getpid());
  // Made 0600 and given its final mode by fchmod once written, so the umask does not alter that
  // mode.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail(codeForErrno(errno, ioerror::kDiskWrite), "write", name_);
  bool ok = writeAll(fd, f.data) && ::fchmod(fd, perms) == 0 && ::fsync(fd) == 0;
  // The && chain stops at the first failure, and errno is kept here because close and unlink may
  // overwrite it.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    fail(codeForErrno(err, ioerror::kDiskWrite), "write", name_);
  }
  if (::rename(temp.c_str(), f.path.c_str()) != 0) {
    err = errno;
    ::unlink(temp.c_str());
    fail(codeForErrno(err, ioerror::kDiskWrite), "close", name_);
  }
  // Flushing the folder makes the rename itself last through a crash. The new file is already in
  // place, so errors here are not reported.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  f.data.clear();
}

bool TextFile::eof() {
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::reading) fail(ioerror::kNotOpenForInput, "read", name_);
  return f.pos >= f.data.size() || f.data[f.pos] == kEndOfFile;
}

// Characters past maxLen are read but dropped, so the next call starts on the next line: with
// maxLen 3, "ABCDE" gives "ABC". At the end of the file the result is empty, as for a blank line;
// eof() tells them apart.
std::string TextFile::readLine(size_t maxLen) {
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::reading) fail(ioerror::kNotOpenForInput, "read", name_);
  std::string line;
  while (f.pos < f.data.size()) {
    char c = f.data[f.pos];
    if (c == kEndOfFile) break;  // byte 26 ends the file; it is never passed
    ++f.pos;
    if (c == '\r') {
      // CR LF counts as one line ending; a CR alone ends a line too.
      if (f.pos < f.data.size() && f.data[f.pos] == '\n') ++f.pos;
      break;
    }
    if (c == '\n') break;
    if (line.size() < maxLen) line.push_back(c);
  }
  return line;
}

int16_t TextFile::readNumber() {
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::reading) fail(ioerror::kNotOpenForInput, "read", name_);
  // Tested before each blank is skipped, since byte 26 is itself below the space and would
  // otherwise be passed over.
  auto atEnd = [&] { return f.pos >= f.data.size() || f.data[f.pos] == kEndOfFile; };
  while (!atEnd() && static_cast<unsigned char>(f.data[f.pos]) <= ' ') ++f.pos;
  // No number left before the end reads as 0, not as an error.
  if (atEnd()) return 0;
  std::string token;
  while (!atEnd() && static_cast<unsigned char>(f.data[f.pos]) > ' ') token.push_back(f.data[f.pos++]);
  size_t i = 0;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    i = 1;
  }
  if (i >= token.size()) fail(ioerror::kInvalidNumber, "number read", name_);
  long value = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') fail(ioerror::kInvalidNumber, "number read", name_);
    value = value * 10 + (token[i] - '0');
    // Checked at every digit, so value cannot overflow however long the token is. 32768 passes
    // here because "-32768" is valid; without the minus sign the check after the loop refuses it.
    if (value > 32768) fail(ioerror::kInvalidNumber, "number read", name_);
  }
  if (negative) value = -value;
  if (value > 32767) fail(ioerror::kInvalidNumber, "number read", name_);
  return static_cast<int16_t>(value);
}

void TextFile::write(std::string_view text) {
  Impl& f = *impl_;
  if (f.mode != Impl::Mode::writing) fail(ioerror::kNotOpenForOutput, "write", name_);
  f.data.append(text);
}

void TextFile::writeNumber(long value) { write(std::to_string(value)); }

void TextFile::writeLine(std::string_view text) {
  write(text);
  write("\r\n");
}

FolderLock::FolderLock() {
  fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pf
