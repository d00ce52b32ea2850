// SPDX-License-Identifier: MIT
#include "scripted_run.h"

#include <sys/wait.h>

#include <algorithm>
#include <sstream>

#include "game_harness.h"

namespace pf::bench {

namespace {

using e2e::PtyTerminal;

// The ends of the program's whole writes to its terminal, counted in bytes
// from its start, a line each (as write_marks leaves them).
std::vector<int64_t> readMarks(const std::filesystem::path& path) {
  std::vector<int64_t> marks;
  std::istringstream lines(readFile(path));
  for (int64_t end; lines >> end;) marks.push_back(end);
  return marks;
}

bool samePicture(const Picture& a, const Picture& b) {
  if (a.rows != b.rows || a.cols != b.cols || a.cursorRow != b.cursorRow ||
      a.cursorColumn != b.cursorColumn)
    return false;
  for (size_t i = 0; i < a.cells.size(); ++i) {
    const e2e::TermCell &x = a.cells[i], &y = b.cells[i];
    if (x.ch != y.ch || x.fg != y.fg || x.bg != y.bg || x.bold != y.bold || x.blink != y.blink ||
        x.reverse != y.reverse)
      return false;
  }
  return true;
}

}  // namespace

ScriptedRun::ScriptedRun(std::string program, e2e::PtyOptions options,
                         const std::filesystem::path& folder, Cut cut)
    : program_(std::move(program)),
      term_(options.term),
      cut_(cut),
      marks_(folder / "write-marks"),
      t_([&] {
        if (cut == Cut::atWrites) {
          options.env.push_back(std::string("LD_PRELOAD=") + WRITE_MARKS_LIB);
          options.env.push_back("PF_BENCH_WRITE_MARKS=" + marks_.string());
        }
        return std::make_unique<PtyTerminal>(options);
      }()),
      w_(*t_, t_->programPid()) {}

ScriptedRun::~ScriptedRun() = default;

void ScriptedRun::screen(std::string kind, std::string name, PeerDraw peer) {
  kind_ = std::move(kind);
  name_ = std::move(name);
  peer_ = peer;
  for (Frame& f : held_) keep(std::move(f));
  held_.clear();
}

void ScriptedRun::through(const std::string& what, const std::function<bool()>& cond,
                          double timeoutMs) {
  recordUntil(what, cond, timeoutMs, false);
}

void ScriptedRun::before(const std::string& what, const std::function<bool()>& cond,
                         double timeoutMs) {
  recordUntil(what, cond, timeoutMs, true);
}

void ScriptedRun::during(double ms) {
  for (Frame& f : w_.record(ms)) keep(std::move(f));
}

void ScriptedRun::type(std::string_view keys) {
  for (char key : keys) {
    send(std::string_view(&key, 1));
    std::vector<Frame> echo = w_.record(5000, [](const std::vector<Frame>&) { return true; });
    require(!echo.empty(), "no echo of a typed key (" + name_ + ")", *t_);
    for (Frame& f : echo) keep(std::move(f));
  }
}

void ScriptedRun::resize(int rows, int cols) {
  // Where it came among the bytes received, for the replay.
  resizes_.push_back({static_cast<int64_t>(t_->bytesReceived()), rows, cols});
  t_->resize(rows, cols);
}

void ScriptedRun::recordUntil(const std::string& what, const std::function<bool()>& cond,
                              double timeoutMs, bool holdLast) {
  if (cond()) return;
  std::vector<Frame> frames =
      w_.record(timeoutMs, [&](const std::vector<Frame>&) { return cond(); });
  require(
      cond(),
      program_ + " on " + term_ + ": the script waited in vain for " + what + " (" + name_ + ")",
      *t_);
  if (holdLast && !frames.empty()) {
    held_.push_back(std::move(frames.back()));
    frames.pop_back();
  }
  for (Frame& f : frames) keep(std::move(f));
}

void ScriptedRun::keep(Frame f) { seen_.push_back({std::move(f), kind_, name_, peer_}); }

Recording ScriptedRun::finish() {
  for (Frame& f : w_.record(10000)) keep(std::move(f));
  for (Frame& f : held_) keep(std::move(f));
  held_.clear();
  auto status = t_->waitExit(10000);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    throw Failure(program_ + " on " + term_ + " ended with " + e2e::describeStatus(status));
  int64_t seen = 0;
  for (const NamedFrame& f : seen_) seen += f.frame.bytes;
  if (seen != static_cast<int64_t>(t_->bytesReceived()))
    throw Failure(program_ + " on " + term_ + " sent " + std::to_string(t_->bytesReceived()) +
                  " B, but the frames seen hold " + std::to_string(seen) + " B");
  std::vector<NamedFrame> frames = cut_ == Cut::atWrites ? cutIntoWrites() : seen_;
  // Its last frame gives the terminal back.
  frames.back().peer = PeerDraw::leave;
  frames.back().kind = "the program's end (the terminal given back)";
  frames.back().screen = "the program's end: the terminal given back";
  return {program_, term_, std::move(frames), t_->received()};
}

// Two writes that reach the terminal less than a quiet apart look like one
// frame from outside (a notice drawn before a dictionary search, and the
// screen after it): the bytes are cut at the program's own writes instead
// and played again into a terminal emulator of their own, with the
// window's changes of size where they came, for each write's picture
// before and after. Each write is named as the frame seen live that it
// began in; where a frame seen live ends with a write, the replay must
// show what the live terminal showed.
std::vector<NamedFrame> ScriptedRun::cutIntoWrites() const {
  const std::string& bytes = t_->received();
  const int64_t total = static_cast<int64_t>(bytes.size());
  std::vector<int64_t> marks = readMarks(marks_);
  if (marks.empty() || marks.back() != total)
    throw Failure(program_ + " on " + term_ + ": its whole writes add up to " +
                  std::to_string(marks.empty() ? 0 : marks.back()) + " B, its terminal got " +
                  std::to_string(total) + " B");
  e2e::PtyOptions quiet;  // an emulator whose program sends nothing
  quiet.program = "/bin/sleep";
  quiet.args = {"infinity"};
  PtyTerminal replay(quiet);
  std::vector<NamedFrame> out;
  size_t live = 0, resized = 0;
  int64_t from = 0;
  for (int64_t to : marks) {
    if (to == from) continue;
    if (to < from) throw Failure(program_ + ": its writes' marks go backwards");
    for (; resized < resizes_.size() && resizes_[resized].at <= from; ++resized)
      replay.resize(resizes_[resized].rows, resizes_[resized].cols);
    while (seen_[live].frame.offset + seen_[live].frame.bytes <= from) ++live;
    const NamedFrame& began = seen_[live];
    NamedFrame f = began;
    if (!out.empty() && f.peer == PeerDraw::first) f.peer = PeerDraw::change;
    f.frame.offset = from;
    f.frame.bytes = to - from;
    f.frame.before = pictureOf(replay);
    replay.feedEmulator(
        std::string_view(bytes).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    f.frame.after = pictureOf(replay);
    if (began.frame.offset + began.frame.bytes == to &&
        !samePicture(f.frame.after, began.frame.after))
      throw Failure(program_ + " on " + term_ +
                    ": the replay of its writes shows another screen than the terminal did after " +
                    began.screen);
    out.push_back(std::move(f));
    from = to;
  }
  return out;
}

std::string frameName(const NamedFrame& f, int index, int ofScreen) {
  // The longest text among the rows the frame changes, in characters.
  std::vector<std::string> text;
  const Picture& before = f.frame.before;
  const Picture& after = f.frame.after;
  bool resized = before.rows != after.rows || before.cols != after.cols;
  for (int y = 1; y <= after.rows; ++y) {
    bool changed = resized;
    std::vector<std::string> row;
    for (int x = 1; x <= after.cols; ++x) {
      const e2e::TermCell& c = after.at(x, y);
      if (!changed && looksDifferent(before.at(x, y), c)) changed = true;
      row.push_back(c.text());
    }
    auto blank = [](const std::string& ch) { return ch == " "; };
    auto from = std::find_if_not(row.begin(), row.end(), blank);
    auto to = std::find_if_not(row.rbegin(), row.rend(), blank).base();
    if (changed && from < to && to - from > static_cast<long>(text.size())) text.assign(from, to);
  }
  std::string name = f.screen;
  if (ofScreen > 1)
    name += " (frame " + std::to_string(index) + " of " + std::to_string(ofScreen) + ")";
  if (!text.empty()) {
    size_t shown = std::min<size_t>(text.size(), 40);
    std::string written;
    for (size_t i = 0; i < shown; ++i) written += text[i];
    name += ", writing \"" + written + (shown < text.size() ? "..." : "") + "\"";
  }
  return name;
}

}  // namespace pf::bench
