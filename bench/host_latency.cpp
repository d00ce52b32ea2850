// SPDX-License-Identifier: MIT
// What a guest of pentaflash-host pays for playing from afar, measured on
// 127.0.0.1 beside the host's own keyboard in the same run:
//  - key latency: a key typed at the team-name prompt until its echo moves
//    the cursor on the typist's own terminal (a letter, then Backspace), for
//    the game in a plain terminal, the host's terminal (tmux), and a guest's
//    (SSH and tmux); median and worst;
//  - bytes for a deal: what each terminal receives while the quick game
//    deals letters in round 1, per letter dealt.
// Prints a table; measures, asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using pf::e2e::PtyOptions;
using pf::e2e::PtyTerminal;
using namespace pf::host_test;

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads every terminal, the measured one in a tight loop, until cond holds.
void spin(PtyTerminal& t, const std::vector<PtyTerminal*>& others,
          const std::function<bool()>& cond, const char* what) {
  double deadline = nowMs() + 10000;
  while (!cond()) {
    t.pump(0);
    for (PtyTerminal* other : others) other->pump(0);
    if (nowMs() > deadline)
      throw std::runtime_error(std::string("no ") + what + "\n" + t.screenText());
  }
}

bool shows(PtyTerminal& t, const std::string& text) {
  return t.screenText().find(text) != std::string::npos;
}

// A letter and a Backspace, keys times each, at the first team's name
// prompt: each until the terminal shows the name changed.
std::vector<double> echoLatencies(PtyTerminal& t, const std::vector<PtyTerminal*>& others,
                                  int keys) {
  std::vector<double> out;
  for (int i = 0; i < keys; ++i) {
    double sent = nowMs();
    t.send("x");
    spin(
        t, others, [&] { return shows(t, "TEAM 1>x"); }, "echo");
    out.push_back(nowMs() - sent);
    sent = nowMs();
    t.send("\b");
    spin(
        t, others, [&] { return !shows(t, "TEAM 1>x"); }, "backspace");
    out.push_back(nowMs() - sent);
  }
  return out;
}

struct Figures {
  double median = 0;
  double worst = 0;
};

Figures figures(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.back()};
}

// The letters still to come, as the box under the board counts them (the
// number on the row below its title).
int lettersLeft(PtyTerminal& t) {
  for (int y = 1; y < 25; ++y) {
    if (t.row(y).find("Remaining letters:") == std::string::npos) continue;
    std::string digits;
    for (char c : t.row(y + 1)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    if (!digits.empty()) return std::stoi(digits);
  }
  return -1;
}

// From the first team's name prompt to round 1's dealing.
void startDealing(PtyTerminal& t, const std::vector<PtyTerminal*>& others) {
  t.send("A\r");
  spin(
      t, others, [&] { return shows(t, "TEAM 2>"); }, "team 2");
  t.send("B\r");
  spin(
      t, others, [&] { return shows(t, "ARE YOU SURE"); }, "confirmation");
  t.send("y");
  spin(
      t, others, [&] { return shows(t, "press ENTER to begin ROUND 1"); }, "round");
  t.send("\r");
  spin(
      t, others, [&] { return lettersLeft(t) >= 0 && lettersLeft(t) < 99; }, "dealing");
}

struct Deal {
  int letters = 0;
  double bytesPerLetter = 0;
};

// Bytes t receives while letters are dealt for ms milliseconds.
Deal dealBytes(PtyTerminal& t, const std::vector<PtyTerminal*>& others, int ms) {
  int before = lettersLeft(t);
  size_t bytes = t.bytesReceived();
  double until = nowMs() + ms;
  while (nowMs() < until) {
    t.pump(5);
    for (PtyTerminal* other : others) other->pump(0);
  }
  Deal deal;
  deal.letters = before - lettersLeft(t);
  if (deal.letters > 0) {
    deal.bytesPerLetter = static_cast<double>(t.bytesReceived() - bytes) / deal.letters;
  }
  return deal;
}

}  // namespace

int main(int argc, char** argv) {
  int keys = argc > 1 ? std::atoi(argv[1]) : 50;
  try {
    ScratchFolder folder;
    SshServer server(folder);
    if (!server.unavailable().empty()) {
      std::cerr << "host bench: " << server.unavailable() << "\n";
      return 1;
    }
    makeKey(folder / "guest", "guest");
    writeFile(server.authorizedKeys(), "", 0600);

    // The game alone in a terminal: the local baseline.
    std::vector<double> local;
    Deal localDeal;
    {
      ScratchFolder play;
      copyGameFiles(play.path());
      PtyOptions options;
      options.program = PENTAFLASH_QUICK_BIN;
      options.args = {"--mute"};
      options.folder = play.path();
      options.env = {"ASAN_OPTIONS=detect_leaks=0"};
      PtyTerminal game(options);
      spin(
          game, {}, [&] { return shows(game, "WOULD YOU LIKE INSTRUCTIONS"); }, "title");
      game.send("n");
      spin(
          game, {}, [&] { return shows(game, "TEAM 1>"); }, "name prompt");
      game.settle(200, 1000);
      local = echoLatencies(game, {}, keys);
      startDealing(game, {});
      localDeal = dealBytes(game, {}, 8000);
    }

    HostRun host(folder, withArgs({"--quick", "--mute", "--guest", folder / "guest.pub",
                                   "--authorized-keys", server.authorizedKeys(), "--address",
                                   "127.0.0.1", "--port", std::to_string(server.port())}));
    PtyTerminal& h = host.terminal();
    spin(
        h, {}, [&] { return shows(h, "Press Enter"); }, "the guests' line");
    std::vector<std::string> command = guestCommand(h.screenText(), server, folder / "guest");
    h.send("\r");
    PtyOptions options;
    options.program = command[0];
    options.args.assign(command.begin() + 1, command.end());
    options.env = {"HOME=" + (folder / "home")};
    PtyTerminal guest(options);
    spin(
        guest, {&h}, [&] { return shows(guest, "WOULD YOU LIKE INSTRUCTIONS"); }, "title");
    guest.send("n");
    spin(
        guest, {&h}, [&] { return shows(guest, "TEAM 1>") && shows(h, "TEAM 1>"); }, "name prompt");
    guest.settle(200, 1000);
    h.settle(200, 1000);
    std::vector<double> hosted = echoLatencies(h, {&guest}, keys);
    std::vector<double> remote = echoLatencies(guest, {&h}, keys);

    // A round of dealing: bytes per letter on the guest's terminal.
    startDealing(guest, {&h});
    Deal guestDeal = dealBytes(guest, {&h}, 8000);

    Figures l = figures(local), hs = figures(hosted), g = figures(remote);
    std::printf("pentaflash-host on 127.0.0.1, %d keys each way (a letter and Backspace)\n", keys);
    std::printf("%-34s %10s %10s %12s\n", "key to echo", "median ms", "worst ms", "x local");
    std::printf("%-34s %10.2f %10.2f %12s\n", "game in a terminal (local)", l.median, l.worst,
                "1.0");
    std::printf("%-34s %10.2f %10.2f %12.1f\n", "host's terminal (tmux)", hs.median, hs.worst,
                hs.median / l.median);
    std::printf("%-34s %10.2f %10.2f %12.1f\n", "guest's terminal (SSH + tmux)", g.median, g.worst,
                g.median / l.median);
    std::printf(
        "bytes for a deal in round 1: game in a terminal %.0f a letter (%d letters), "
        "guest %.0f a letter (%d letters)\n",
        localDeal.bytesPerLetter, localDeal.letters, guestDeal.bytesPerLetter, guestDeal.letters);
    guest.send("*");
    h.waitExit(10000);
    guest.waitExit(10000);
  } catch (const std::exception& e) {
    std::cerr << "host bench: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
