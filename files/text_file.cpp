// SPDX-License-Identifier: MIT
#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_names.h"
#include "files/in_place_write.h"
#include "files/last_lines.h"
#include "files/line_reader.h"
#include "files/replacement_target.h"
#include "files/rewrite_lock.h"
#include "files/rewrite_test_hook.h"
#include "files/runtime_error.h"
#include "files/temporary_files.h"
#include "files/unique_fd.h"
#include "files/write_all.h"

namespace pf {

void (*rewriteTestHook)(RewriteStage) = nullptr;

namespace {

// Bytes gathered before they are handed to the temporary file.
constexpr size_t kBufferSize = 65536;

// Blanks, control characters and line ends: what separates numbers.
bool isSeparator(int c) { return c <= ' ' || c == 127; }

[[noreturn]] void fail(int code, const char* operation, const std::string& name) {
  throw fileError(code, operation, name);
}

// How often a rewrite looks for its file again when the file found is
// replaced before it could be opened.
constexpr int kFindAttempts = 8;

}  // namespace

struct TextFile::Impl {
  enum class Mode { closed, reading, writing } mode = Mode::closed;
  UniqueFd fd;
  std::string path;  // reading: the file opened
  // Writing: the file to replace, and the temporary file beside it (a name
  // in the same folder) that receives the content.
  ReplacementTarget target;
  std::string temp;
  // Writing over the old file itself (fd is the old file's): the whole
  // content is kept in buffer until close.
  bool inPlace = false;
  // Reading: the file's text, line by line.
  std::optional<LineReader> reader;
  // Writing: bytes not yet handed to the temporary file.
  std::string buffer;

  ~Impl() { abandon(); }

  // Gives up whatever is open: a read just ends, an unfinished rewrite is
  // thrown away and the old file stays as it was.
  void abandon() {
    fd.reset();
    if (mode == Mode::writing && !temp.empty()) ::unlinkat(target.folder.get(), temp.c_str(), 0);
    mode = Mode::closed;
    target = ReplacementTarget{};
    temp.clear();
    inPlace = false;
    reader.reset();
    buffer.clear();
  }

  // Writing: the old file, open as oldFd, is to be written over at close.
  void startInPlace(UniqueFd oldFd) {
    fd = std::move(oldFd);
    inPlace = true;
    mode = Mode::writing;
  }

  // Writing: closes the file written, whose close may still report an
  // error of the write.
  void closeWritten(const std::string& name) {
    if (int err = fd.close(); err != 0) {
      failWith(errorNumberFor(err, ioerror::kDiskWrite, {}), "close", name);
    }
  }

  [[noreturn]] void failWith(int code, const char* operation, const std::string& name) {
    abandon();
    fail(code, operation, name);
  }

  // Reading: starts reading the file open as fd.
  void startReading(UniqueFd opened) {
    fd = std::move(opened);
    reader.emplace(fd.get());
    mode = Mode::reading;
  }

  // Reading: what `read` gives from the file's reader; a failed read ends
  // the reading with its run-time error.
  template <typename Read>
  auto reading(const std::string& name, Read&& read) {
    try {
      return read(*reader);
    } catch (const ReadFailure& failure) {
      failWith(errorNumberFor(failure.err, ioerror::kDiskRead, path), "read", name);
    }
  }

  void flush(const std::string& name) {
    if (int err = writeAll(fd.get(), buffer); err != 0)
      failWith(errorNumberFor(err, ioerror::kDiskWrite, {}), "write", name);
    buffer.clear();
  }
};

TextFile::TextFile() : impl_(std::make_unique<Impl>()) {}
TextFile::~TextFile() = default;
TextFile::TextFile(TextFile&&) noexcept = default;
TextFile& TextFile::operator=(TextFile&&) noexcept = default;

void TextFile::assign(std::string_view name) { assign(name, name); }

void TextFile::assign(std::string_view name, std::string_view lookedUp) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->abandon();
  name_ = std::string(name);
  lookedUp_ = std::string(lookedUp);
}

bool TextFile::isOpen() const { return impl_ && impl_->mode != Impl::Mode::closed; }

void TextFile::openRead() {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Impl& f = *impl_;
  f.abandon();
  f.path = resolveName(lookedUp_);
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the open;
  // only regular files are read.
  UniqueFd fd(::open(f.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) fail(errorNumberFor(errno, ioerror::kFileNotFound, f.path), "open", name_);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    fail(ioerror::kAccessDenied, "open", name_);
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  f.startReading(std::move(fd));
}

void TextFile::openRead(const RewriteLock& lock) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Impl& f = *impl_;
  f.abandon();
  // A copy of the lock's descriptor shares its offset, which nothing else
  // moves: the read starts from the file's start.
  UniqueFd fd(::fcntl(lock.fd(), F_DUPFD_CLOEXEC, 0));
  if (!fd.valid()) fail(errorNumberFor(errno, ioerror::kAccessDenied, {}), "open", name_);
  if (::lseek(fd.get(), 0, SEEK_SET) != 0)
    fail(errorNumberFor(errno, ioerror::kDiskRead, {}), "open", name_);
  f.startReading(std::move(fd));
}

namespace {

struct CheckedTarget {
  ReplacementTarget target;
  UniqueFd old;  // the file there, open for writing; none when there is none yet
};

// Finds the file a rewrite of `lookedUp` replaces and checks that it may be
// replaced: a regular file that the user may write, seen by a descriptor of
// its own so that what was checked is what is replaced. A file that changes
// between finding and opening is looked for again. Errors name the file as
// `name`.
CheckedTarget checkedTarget(const std::string& lookedUp, const std::string& name) {
  for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
    ReplacementTarget target = findReplacementTarget(lookedUp, name);
    if (!target.file) return {std::move(target), UniqueFd()};
    if (!S_ISREG(target.file->st_mode)) fail(ioerror::kAccessDenied, "open", name);
    // Opening for writing proves the right to write; O_NONBLOCK so that a
    // FIFO put in the file's place meanwhile cannot hang the open.
    UniqueFd old(::openat(target.folder.get(), target.name.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!old.valid() && errno != ELOOP && errno != ENOENT && errno != ENXIO)
      fail(errorNumberFor(errno, ioerror::kAccessDenied, {}), "open", name);
    struct stat st;
    if (old.valid() && ::fstat(old.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        sameFile(st, *target.file)) {
      target.file = st;
      return {std::move(target), std::move(old)};
    }
  }
  fail(ioerror::kAccessDenied, "open", name);
}

// A file that cannot be replaced by a new one is written over in place only
// when it belongs to the owner of its folder, as a file set up with the
// folder does: not a file that someone who can write the folder linked
// there from elsewhere.
bool mayWriteInPlace(const ReplacementTarget& target) {
  struct stat folder;
  return target.file && ::fstat(target.folder.get(), &folder) == 0 &&
         folder.st_uid == target.file->st_uid;
}

}  // namespace

void TextFile::openWrite() { openWriteOf(nullptr); }

void TextFile::openWrite(const RewriteLock& lock) { openWriteOf(&lock.file()); }

void TextFile::openWriteOf(const struct stat* locked) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Impl& f = *impl_;
  f.abandon();
  if (rewriteTestHook) rewriteTestHook(RewriteStage::finding);
  CheckedTarget checked = checkedTarget(lookedUp_, name_);
  // Under a lock, the file replaced is the one locked and read: one put in
  // its place meanwhile by a program that took no lock is not written over
  // with content it never held.
  if (locked && !(checked.target.file && sameFile(*checked.target.file, *locked)))
    fail(ioerror::kAccessDenied, "open", name_);
  f.target = std::move(checked.target);
  const int folder = f.target.folder.get();
  if (rewriteTestHook) rewriteTestHook(RewriteStage::checked);
  // A new file in the old one's place would take only one of its names.
  const bool inPlaceAllowed = mayWriteInPlace(f.target);
  if (inPlaceAllowed && f.target.file->st_nlink > 1) {
    f.startInPlace(std::move(checked.old));
    return;
  }
  removeLeftoverTemporaries(folder, {f.target.name});
  UniqueFd fd = makeTemporaryFile(folder, f.target.name);
  if (!fd.valid()) {
    int err = errno;
    // A folder where the user may write the file but make no file.
    if ((err == EACCES || err == EPERM) && inPlaceAllowed) {
      f.startInPlace(std::move(checked.old));
      return;
    }
    f.target = ReplacementTarget{};
    fail(errorNumberFor(err, ioerror::kDiskWrite, {}), "open", name_);
  }
  f.temp = temporaryName(f.target.name);
  f.fd = std::move(fd);
  f.mode = Impl::Mode::writing;
  if (f.target.file) {
    // The new file gets the owner of the one it replaces where the system
    // lets the user give it (root, or a group of the user's own); it is the
    // user's otherwise.
    if (::fchown(f.fd.get(), f.target.file->st_uid, f.target.file->st_gid) != 0) {
    }
  }
}

void TextFile::close() {
  if (!isOpen()) fail(ioerror::kFileNotOpen, "close", name_);
  Impl& f = *impl_;
  if (f.mode == Impl::Mode::reading) {
    f.abandon();
    return;
  }
  if (f.inPlace) {
    if (int err = writeInPlace(f.fd.get(), f.buffer); err != 0)
      f.failWith(errorNumberFor(err, ioerror::kDiskWrite, {}), "write", name_);
    f.closeWritten(name_);
    f.abandon();
    return;
  }
  // The new content reaches the disk in the temporary file, with the old
  // file's permission bits, and only then replaces the old file by rename;
  // the folder is flushed so the rename itself survives a crash.
  f.flush(name_);
  if ((f.target.file && ::fchmod(f.fd.get(), f.target.file->st_mode & 07777) != 0) ||
      ::fsync(f.fd.get()) != 0) {
    int err = errno;
    f.failWith(errorNumberFor(err, ioerror::kDiskWrite, {}), "write", name_);
  }
  f.closeWritten(name_);
  if (rewriteTestHook) rewriteTestHook(RewriteStage::replacing);
  const int folder = f.target.folder.get();
  if (::renameat(folder, f.temp.c_str(), folder, f.target.name.c_str()) != 0) {
    int err = errno;
    f.failWith(errorNumberFor(err, ioerror::kDiskWrite, {}), "close", name_);
  }
  f.temp.clear();
  if (UniqueFd flushed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); flushed.valid())
    ::fsync(flushed.get());
  f.abandon();
}

void TextFile::checkReading() const {
  if (!isOpen() || impl_->mode != Impl::Mode::reading)
    fail(ioerror::kNotOpenForInput, "read", name_);
}

bool TextFile::eof() {
  checkReading();
  return impl_->reading(name_, [](LineReader& r) { return r.atEnd(); });
}

std::string TextFile::readLine(size_t maxLen) {
  checkReading();
  return impl_->reading(name_, [&](LineReader& r) { return std::string(r.takeLine(maxLen).text); });
}

void TextFile::readLastLines(LastLines& last) {
  checkReading();
  impl_->reading(name_, [&](LineReader& r) { r.takeLastLines(last); });
}

int16_t TextFile::readNumber() {
  checkReading();
  Impl& f = *impl_;
  return f.reading(name_, [&](LineReader& r) {
    int c;
    while ((c = r.peek()) >= 0 && isSeparator(c)) r.skip();
    if (c < 0) return int16_t{0};
    // The number is the text up to the next blank, control character or
    // line end; all of it must be an optional sign and decimal digits that
    // fit in 16 bits.
    bool negative = false;
    bool valid = true;
    int digits = 0;
    long value = 0;
    if (c == '+' || c == '-') {
      negative = c == '-';
      r.skip();
    }
    while ((c = r.peek()) >= 0 && !isSeparator(c)) {
      r.skip();
      if (c < '0' || c > '9') {
        valid = false;
      } else if (valid) {
        ++digits;
        value = value * 10 + (c - '0');
        if (value > 32768) valid = false;
      }
    }
    if (negative) value = -value;
    if (!valid || digits == 0 || value > 32767)
      f.failWith(ioerror::kInvalidNumber, "number read", name_);
    return static_cast<int16_t>(value);
  });
}

void TextFile::write(std::string_view text) {
  if (!isOpen() || impl_->mode != Impl::Mode::writing)
    fail(ioerror::kNotOpenForOutput, "write", name_);
  Impl& f = *impl_;
  f.buffer.append(text);
  if (f.buffer.size() >= kBufferSize && !f.inPlace) f.flush(name_);
}

void TextFile::writeNumber(long value) { write(std::to_string(value)); }

void TextFile::writeLine(std::string_view text) {
  write(text);
  write("\r\n");
}

}  // namespace pf
