// SPDX-License-Identifier: MIT
#include "pause_tone_timing.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <numeric>
#include <sstream>

#include "figure_table.h"
#include "game_harness.h"
#include "tests/support/audio_test_device.h"

namespace pf::bench {

namespace fs = std::filesystem;
using e2e::PtyOptions;
using e2e::PtyTerminal;

namespace {

struct Sound {
  double startMs, lengthMs;
};

// Splits the recording into runs of non-zero samples; one zero sample is enough to end a run. At
// 48,000 samples/s a run from sample 4,800 up to 28,800 starts at 100 ms and lasts 500 ms.
std::vector<Sound> soundsIn(const std::vector<int16_t>& samples, double rate) {
  std::vector<Sound> out;
  size_t i = 0;
  while (i < samples.size()) {
    while (i < samples.size() && samples[i] == 0) ++i;
    size_t start = i;
    while (i < samples.size() && samples[i] != 0) ++i;
    // The run is empty when the recording ends in silence, or holds nothing else.
    if (i > start) out.push_back({start * 1000.0 / rate, (i - start) * 1000.0 / rate});
  }
  return out;
}

}  // namespace

void addStandardTiming(const StandardGame& g) {
  std::vector<double> pauses, periods;
  // A pause runs from a deal's last output to the next deal's first, a period from first output to
  // first output. If a deal's output spans 0 to 3 ms and the next starts at 6,001, the pause is
  // 5,998 and the period 6,001.
  for (size_t i = 0; i + 1 < g.perDeal.size(); ++i) {
    pauses.push_back(g.perDeal[i + 1].front().firstMs - g.perDeal[i].back().lastMs);
    periods.push_back(g.perDeal[i + 1].front().firstMs - g.perDeal[i].front().firstMs);
  }
  section("Timing on the real clock (through the terminal platform)");
  if (!pauses.empty()) {
    // Worst means farthest from 6,000 ms on either side, so 5,990 counts as worse than 6,004.
    double worst = pauses.front();
    for (double p : pauses)
      if (std::abs(p - 6000) > std::abs(worst - 6000)) worst = p;
    add("Standard deal pause, mean of " + std::to_string(pauses.size()),
        fixed(mean(pauses), 2) + " ms (worst " + fixed(worst, 2) + ")", timeTarget(6000), "",
        onTime(mean(pauses), 6000) && onTime(worst, 6000));
    // Early and late periods cancel in the sum, which leaves only the error that builds up. Twenty
    // periods are held against 120,000 ms.
    double drift = std::accumulate(periods.begin(), periods.end(), 0.0) - 6000.0 * periods.size();
    add("Drift over " + std::to_string(periods.size()) +
            " consecutive deals (sum of periods - n × 6000)",
        fixed(drift, 2) + " ms", "≤ 10 ms over the round", "", std::abs(drift) <= 10);
  } else {
    // A run without two deals to compare still gets a row, marked as failed, so the gap shows in
    // the table.
    add("Standard deal pause", "no deals seen", timeTarget(6000), "", false);
  }
}

void addQuickTiming(const QuickGame& g) {
  const auto& deals = g.deals;
  section("Timing on the real clock, quick pace");
  for (size_t i = 0; i + 1 < deals.size(); ++i) {
    // Only neighbouring counts bound a single pause; a pair with a deal missing between them would
    // span more than one.
    if (deals[i + 1].count != deals[i].count - 1) continue;
    // The pause shrinks by 5 ms a deal: a count of 98 is deal 3 and wants 1,500 - 15 = 1,485 ms.
    double wanted = quickPauseAfter(deals[i].count);
    double got = deals[i + 1].atMs - deals[i].atMs;
    if (i == 0 || i + 2 == deals.size())
      add("Quick pause after deal " + std::to_string(101 - deals[i].count), fixed(got, 2) + " ms",
          timeTarget(wanted), "", onTime(got, wanted));
  }
  // Still the whole time from first deal to last; the expected pauses are taken off when the row
  // is added. The list must not be empty.
  double drift = (deals.back().atMs - deals.front().atMs);
  double wanted = 0;
  for (size_t i = 0; i + 1 < deals.size(); ++i) wanted += quickPauseAfter(deals[i].count);
  add("Quick drift over " + std::to_string(deals.size() - 1) + " deals",
      fixed(drift - wanted, 2) + " ms", "≤ 10 ms", "", std::abs(drift - wanted) <= 10);
}

void tonesAndHold() {
  progress("tones and the 30 s hold (about 35 s)");
  GameFolder folder;
  const fs::path audio = folder.file("audio.raw");
  const fs::path results = folder.file("results");
  PtyOptions options = optionsFor(TIMING_PROBE_BIN, folder);
  // The settings reach the probe through its environment: the device that records into the audio
  // file, and the path for its timings.
  options.prefix = {"env", test_audio::recordingDevice(folder.path, audio),
                    "BENCH_RESULTS=" + results.string()};
  PtyTerminal t(options);
  // The results and the recording are read only after the probe has exited, when both are
  // complete.
  auto status = t.waitExit(60000);
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
    throw Failure("the timing probe ended with " + e2e::describeStatus(status) + "\n" +
                  t.screenText());
  // Looking up a name the probe didn't write gives 0, so its row shows 0.00 ms.
  std::map<std::string, double> clock;
  std::istringstream lines(readFile(results));
  std::string name;
  double value;
  while (lines >> name >> value) clock[name] = value;

  std::string bytes = readFile(audio);
  // Samples are 16 bits wide, two bytes each; an odd last byte is left out.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  // The recording device takes samples as fast as the player hands them
  // over, which it does on the system clock, a buffer at a time. The rate
  // over the tones' stretch (first tone's start to the last one's end, as
  // timed by the probe) turns sample counts into real time.
  const double nominal = 48000;
  // This first pass at the nominal rate serves to find the tones' ends, from which the real rate
  // follows.
  std::vector<Sound> sounds = soundsIn(samples, nominal);
  double rate = nominal;
  if (sounds.size() == 2 && clock["tonesSpan"] > 0) {
    double spanMs = sounds[1].startMs + sounds[1].lengthMs - sounds[0].startMs;
    // If the tones span 2,400 ms at the nominal rate but the probe timed 2,500, the rate is 48,000
    // × 2,400 / 2,500 = 46,080 samples/s. The second pass finds the same runs and changes only
    // their times.
    rate = nominal * spanMs / clock["tonesSpan"];
    sounds = soundsIn(samples, rate);
  }
  section("Tones and holds on the real clock");
  add("toneError, the call's length", fixed(clock["toneError"], 2) + " ms", timeTarget(500), "",
      onTime(clock["toneError"], 500));
  add("toneFall, the call's length", fixed(clock["toneFall"], 2) + " ms", timeTarget(1800), "",
      onTime(clock["toneFall"], 1800));
  std::string rateNote = "recording at " + fixed(rate, 0) + " samples/s";
  // The device takes the pitch once per buffer, so a recorded length is
  // known to one buffer; the verdict allows for that on top of the target.
  const double buffer = 10;
  // The allowance is 10 ms or 1% of the length, whichever is larger, plus one buffer: 20 ms for
  // the 500 ms tone, 28 ms for the 1,800 ms one.
  auto recorded = [&](const char* name, const Sound& sound, double wanted) {
    add(std::string(name) + " as recorded (± one 10 ms device buffer)",
        fixed(sound.lengthMs, 1) + " ms", timeTarget(wanted) + " (+ 10 resolution)", rateNote,
        std::abs(sound.lengthMs - wanted) <= std::max(10.0, wanted * 0.01) + buffer);
  };
  // Sounds are matched to tones by order alone, so any other number of them can't be assigned and
  // becomes a failed row.
  if (sounds.size() == 2) {
    recorded("toneError", sounds[0], 500);
    recorded("toneFall", sounds[1], 1800);
  } else {
    add("Tones as recorded", std::to_string(sounds.size()) + " sounds found, 2 expected",
        "2 sounds", rateNote, false);
  }
  add("Dictionary-full hold (delayMs 30000)", fixed(clock["delay30000"], 2) + " ms",
      timeTarget(30000), "", onTime(clock["delay30000"], 30000));
}

}  // namespace pf::bench
