// SPDX-License-Identifier: MIT
// How sound comes back after a sound server restarts, on each server of the
// run's own (PulseAudio, PipeWire's pulse server): the server is killed
// under an open stream and started again, and once the pause between tries
// has passed, the first tone of the next sequence opens a fresh stream. The
// figures, over interleaved rounds, median and worst: the time from that
// tone's call to the stream's opening, and the length of the tone call
// itself while the player reconnects, beside the same call with the stream
// open (the caller never waits on the reconnection). Prints a table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sound/tone_player.h"
#include "tests/support/audio_test_device.h"

namespace {

using Clock = pf::TonePlayer::Clock;
using pf::test_audio::PulseServer;
using pf::test_audio::ServerKind;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The length of a play() call, in milliseconds.
double timedPlay(pf::TonePlayer& player, int hz) {
  auto start = Clock::now();
  player.play(hz);
  return msSince(start);
}

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds most) {
  auto until = Clock::now() + most;
  while (!cond()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

struct Figures {
  std::vector<double> reconnectMs, callWhileReconnectingMs, callOpenMs;
};

std::string fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

std::string medianAndWorst(std::vector<double> v) {
  if (v.empty()) return "not measured";
  std::sort(v.begin(), v.end());
  return fixed(v[v.size() / 2]) + " / " + fixed(v.back()) + " ms";
}

// One round: the stream open and playing a tone, the server killed and the
// stream broken, the server started again, the pause waited out, and the
// next sequence's first tone timed.
bool round(PulseServer& server, Figures& f) {
  setenv("PULSE_SERVER", ("unix:" + server.socket().string()).c_str(), 1);
  pf::TonePlayer player;
  player.play(440);
  if (!waitFor([&] { return player.deviceOpen(); }, std::chrono::seconds(2))) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  f.callOpenMs.push_back(timedPlay(player, 0));
  f.callOpenMs.push_back(timedPlay(player, 440));
  server.kill();
  if (!waitFor([&] { return player.failed(); }, std::chrono::seconds(5))) return false;
  auto failedAt = Clock::now();
  player.play(0);
  if (!server.restart()) return false;
  std::this_thread::sleep_until(failedAt + pf::TonePlayer::kRetryPause +
                                std::chrono::milliseconds(100));
  auto start = Clock::now();
  player.play(880);
  f.callWhileReconnectingMs.push_back(msSince(start));
  if (!waitFor([&] { return player.deviceOpen(); }, std::chrono::seconds(5))) return false;
  f.reconnectMs.push_back(msSince(start));
  player.play(0);
  player.close();
  return true;
}

}  // namespace

int main() {
  const int kRounds = 9;
  // No ALSA device to fall back on: the server or silence.
  setenv("ALSA_CONFIG_PATH", "/nonexistent/pf-no-alsa-configuration", 1);
  struct Server {
    const char* name;
    ServerKind kind;
  };
  const Server servers[] = {{"PulseAudio 16", ServerKind::pulseAudio},
                            {"PipeWire's pulse server", ServerKind::pipeWire}};
  std::map<std::string, Figures> figures;
  for (const Server& s : servers) {
    PulseServer server(s.kind);
    if (!server.ready()) {
      std::cout << s.name << ": the server did not start\n";
      continue;
    }
    for (int i = 0; i < kRounds; ++i) {
      if (!round(server, figures[s.name])) {
        std::cout << s.name << ": round " << i << " did not reconnect\n";
        break;
      }
    }
  }
  std::cout << "Sound after a server restart (" << kRounds << " rounds each; median / worst):\n";
  for (const Server& s : servers) {
    const Figures& f = figures[s.name];
    std::cout << "  " << s.name << ": " << f.reconnectMs.size()
              << " reconnections; from the tone's call to the new stream "
              << medianAndWorst(f.reconnectMs) << "; the tone call itself "
              << medianAndWorst(f.callWhileReconnectingMs) << ", beside "
              << medianAndWorst(f.callOpenMs) << " with the stream open\n";
  }
  return 0;
}
