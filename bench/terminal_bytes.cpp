// SPDX-License-Identifier: MIT
#include "terminal_bytes.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>

#include "curses_bytes.h"
#include "figure_table.h"
#include "game_harness.h"

namespace pf::bench {

namespace {

// Each group's bytes against what its changed cells need: the mean, and the
// worst group, which the target holds to.
void addBytes(const std::string& what, const std::vector<std::vector<Frame>>& groups) {
  if (groups.empty()) {
    add("Bytes per " + what, "no frames seen", "≤ 1.5 × changed cells", "", false);
    return;
  }
  FrameBytes total;
  std::vector<double> sent;
  double worst = 0;
  for (const auto& g : groups) {
    FrameBytes b = bytesOf(g);
    sent.push_back(static_cast<double>(b.sent));
    total.sent += b.sent;
    total.changedCellBytes += b.changedCellBytes;
    total.fullRepaintBytes += b.fullRepaintBytes;
    total.changedCells += b.changedCells;
    if (b.changedCellBytes > 0)
      worst =
          std::max(worst, static_cast<double>(b.sent) / static_cast<double>(b.changedCellBytes));
  }
  double n = static_cast<double>(groups.size());
  double ratio = static_cast<double>(total.sent) / static_cast<double>(total.changedCellBytes);
  add("Bytes per " + what + " (" + std::to_string(groups.size()) + ")",
      fixed(total.sent / n, 0) + " B mean, median " + fixed(percentile(sent, 50), 0) +
          " B: " + fixed(ratio, 2) + " × changed cells, worst " + fixed(worst, 2) + " ×",
      "each ≤ 1.5 × (" + fixed(total.changedCellBytes / n, 0) + " B for " +
          fixed(total.changedCells / n, 0) + " changed cells)",
      "full repaint " + fixed(total.fullRepaintBytes / n, 0) + " B", worst <= 1.5);
}

// Each frame after the first, on its own.
std::vector<std::vector<Frame>> oneByOne(const std::vector<Frame>& frames) {
  std::vector<std::vector<Frame>> out;
  for (size_t i = 1; i < frames.size(); ++i) out.push_back({frames[i]});
  return out;
}

}  // namespace

void addTerminalBytes(const StandardGame& g) {
  section("Bytes to the terminal");
  addBytes("deal (standard)", g.perDeal);
  addBytes("title burst (10 writes)", g.titleBursts);
  addBytes("goodbye pass", oneByOne(g.goodbye));
  addBytes("round intro write", oneByOne(g.intro));
  double repaint = static_cast<double>(g.repaintSent) / static_cast<double>(g.repaintModel);
  add("Full repaint of the round screen (after a resize)",
      std::to_string(g.repaintSent) + " B: " + fixed(repaint, 2) + " × the model",
      "≤ 1.2 × (" + std::to_string(g.repaintModel) + " B for every cell)", "", repaint <= 1.2);
}

void addQuickTerminalBytes(const QuickGame& g) {
  section("Bytes to the terminal, quick pace");
  addBytes("claim screen (a team's key to the word entry)", g.claimFrames);
}

namespace {

using e2e::PtyTerminal;

// The frames of one kind, in groups that each make one change a player sees.
struct Kind {
  std::string name;
  std::vector<std::vector<Frame>> groups;
  enum class Peer { change, first, repaint } peer = Peer::change;
};

// Frames that follow one another as one.
Frame merged(const std::vector<Frame>& frames) {
  Frame all = frames.front();
  all.after = frames.back().after;
  all.lastMs = frames.back().lastMs;
  all.bytes = 0;
  for (const Frame& f : frames) all.bytes += f.bytes;
  return all;
}

std::vector<std::vector<Frame>> each(const std::vector<Frame>& frames) {
  std::vector<std::vector<Frame>> out;
  for (const Frame& f : frames) out.push_back({f});
  return out;
}

// Which of the sequences that some terminals do without the game sent, by
// their final bytes: what the bytes above were drawn with.
std::string sequencesSent(const std::string& bytes) {
  struct Count {
    const char* name;
    const char* finals;
    int n = 0;
  } counts[] = {{"repeat (rep)", "b"},         {"insert/delete characters", "@P"},
                {"insert/delete lines", "LM"}, {"scroll region", "r"},
                {"erase (el, ech)", "KX"},     {"clear (ed)", "J"}};
  for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= ';') ++j;
    for (Count& c : counts)
      if (j < bytes.size() && std::strchr(c.finals, bytes[j]) != nullptr) ++c.n;
  }
  std::string out;
  for (const Count& c : counts)
    out += (out.empty() ? "" : ", ") + std::string(c.name) + " " + std::to_string(c.n);
  return out;
}

std::vector<Kind> playOn(const std::string& term, std::string& sent) {
  progress("bytes beside ncurses: a quick game on " + term);
  GameFolder folder;
  e2e::PtyOptions options = optionsFor(PENTAFLASH_QUICK_BIN, folder);
  options.term = term;
  PtyTerminal t(options);
  Watch w(t, findDescendant(PENTAFLASH_QUICK_BIN));
  std::vector<Kind> kinds;

  std::vector<Frame> start = w.record(10000, [&](const std::vector<Frame>&) {
    return t.row(20).find("INSTRUCTIONS") != std::string::npos;
  });
  require(!start.empty() && t.row(20).find("INSTRUCTIONS") != std::string::npos, "no title", t);
  kinds.push_back({"First frame (the title screen)", {{merged(start)}}, Kind::Peer::first});
  kinds.push_back({"Title write", each(w.record(2000))});

  reachRoundIntro(w);
  kinds.push_back({"Round intro write", each(w.record(2000))});
  t.send("\r");
  require(
      w.spinUntil([&] { return t.row(2).find("PUSH YOUR BUTTON") != std::string::npos; }, 15000),
      "no round", t);
  kinds.push_back({"Deal", bursts(w.record(8000), 500)});

  Kind claims{"Claim screen (a team's key to the word entry)", {}};
  for (int i = 0; i < 3; ++i) {
    t.pump(700);
    t.send("a");
    std::vector<Frame> claim =
        w.record(5000, [&](const std::vector<Frame>&) { return rowsHold(t, 8, 17, "ENTER WORD"); });
    require(rowsHold(t, 8, 17, "ENTER WORD"), "no claim", t);
    claims.groups.push_back(claim);
    t.send("\r");  // an empty word: rejected, and dealing goes on
    w.record(300);
  }
  kinds.push_back(claims);

  t.pump(500);
  t.resize(25, 81);
  w.record(300);
  t.resize(25, 80);
  std::vector<Frame> repaint = w.record(300);
  require(!repaint.empty(), "no repaint after a resize", t);
  kinds.push_back({"Full repaint (after a resize)", {{merged(repaint)}}, Kind::Peer::repaint});

  t.send("*");
  require(w.spinUntil([&] { return rowsHold(t, 12, 20, "HAVE A NICE DAY!"); }, 10000), "no goodbye",
          t);
  t.pump(300);
  kinds.push_back({"Goodbye pass", each(w.record(2000))});
  t.send(" ");
  auto status = t.waitExit(10000);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    throw Failure("pentaflash-quick on " + term + " ended with " + e2e::describeStatus(status));
  sent = sequencesSent(t.received());
  for (const Kind& k : kinds)
    listFrames(term + " " + k.name, [&] {
      std::vector<Frame> all;
      for (const auto& g : k.groups) all.insert(all.end(), g.begin(), g.end());
      return all;
    }());
  return kinds;
}

}  // namespace

void bytesBesideCurses() {
  section("Bytes to the terminal beside ncurses (the same change, the same terminal type)");
  for (const std::string term : {"xterm-256color", "screen", "linux"}) {
    std::string sent;
    std::vector<Kind> kinds = playOn(term, sent);
    for (const Kind& kind : kinds) {
      int64_t sent = 0, curses = 0;
      double worst = 0;
      // Each group's ncurses bytes the least of the ways to draw blanks.
      std::vector<int64_t> least(kind.groups.size(), std::numeric_limits<int64_t>::max());
      for (CursesPeer::Blanks blanks : CursesPeer::kAllBlanks) {
        std::optional<CursesPeer> peer;
        if (kind.peer != Kind::Peer::first) peer.emplace(term, blanks);
        for (size_t i = 0; i < kind.groups.size(); ++i) {
          const auto& group = kind.groups[i];
          int64_t bytes = 0;
          if (kind.peer == Kind::Peer::change) {
            for (const Frame& f : group)
              bytes += static_cast<int64_t>(peer->change(f.before, f.after));
          } else {
            Frame all = merged(group);
            bytes = static_cast<int64_t>(kind.peer == Kind::Peer::first
                                             ? CursesPeer::firstFrame(term, blanks, all.after)
                                             : peer->repaint(all.before, all.after));
          }
          least[i] = std::min(least[i], bytes);
        }
      }
      for (size_t i = 0; i < kind.groups.size(); ++i) {
        int64_t groupSent = 0;
        for (const Frame& f : kind.groups[i]) groupSent += f.bytes;
        sent += groupSent;
        curses += least[i];
        double ratio = least[i] > 0 ? static_cast<double>(groupSent) / static_cast<double>(least[i])
                       : groupSent > 0 ? std::numeric_limits<double>::infinity()
                                       : 0;
        worst = std::max(worst, ratio);
        if (std::getenv("BENCH_VERBOSE") != nullptr)
          std::cerr << term << " " << kind.name << " " << i << ": " << groupSent << " B, ncurses "
                    << least[i] << " B\n";
      }
      double n = std::max<double>(1, static_cast<double>(kind.groups.size()));
      std::string count =
          kind.groups.size() > 1 ? " (" + std::to_string(kind.groups.size()) + ")" : "";
      add(kind.name + ", " + term + count,
          fixed(sent / n, 0) + " B" + (kind.groups.size() > 1 ? " mean" : "") + ": " +
              fixed(curses > 0 ? static_cast<double>(sent) / curses : NAN, 2) +
              " × ncurses, worst " + (std::isinf(worst) ? "∞" : fixed(worst, 2)) + " ×",
          "each ≤ 1.0 × ncurses", "ncurses " + fixed(curses / n, 0) + " B", worst <= 1.0);
    }
    // The terminal here is libvterm, which answers the first frame's
    // questions as xterm does: the sequences the game uses by default.
    add("Sequences sent over the game, " + term, sent, "report");
  }
}

}  // namespace pf::bench
