// SPDX-License-Identifier: MIT
// Soak: whole programs run on the simulated platform, driven by random
// keystrokes (letters, digits, command keys, keys without a character,
// control characters, long lines, bursts), with the delivered files or
// hostile ones. Every run must end by itself within its virtual time, clear
// the screen to black, and leave the files well-formed; anything else, and
// any sanitizer report, fails the soak with the seed that replays it.
//
//   soak [--runs N] [--seed S] [--pacing standard|quick|both] [--files delivered|hostile|mixed]
//
// PENTAFLASH_SOAK_GAMES and PENTAFLASH_SOAK_SEED set the number of runs and
// the first seed when the options do not.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "console/simulated_platform.h"
#include "fault/hostile_files.h"
#include "files/runtime_error.h"
#include "files/text_file.h"
#include "game/main_flow.h"
#include "support/sim_game.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define PENTAFLASH_HAVE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define PENTAFLASH_HAVE_SANITIZER 1
#endif
#endif

namespace pf::test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kVirtualLimitMs = 12ull * 3600 * 1000;

struct Options {
  long runs = 200;
  uint32_t seed = 1;
  std::string pacing = "both";
  std::string files = "mixed";
};

// The run in progress, printed when a sanitizer ends the program.
uint32_t currentSeed = 0;
const PacingProfile* currentPacing = &PacingProfile::standard;
bool currentHostile = false;

void printReplay(FILE* out, uint32_t seed, const PacingProfile& pacing, bool hostile) {
  std::fprintf(out, "  replay: soak --runs 1 --seed %u --pacing %s --files %s\n", seed,
               &pacing == &PacingProfile::quick ? "quick" : "standard",
               hostile ? "hostile" : "delivered");
}

// --- keys --------------------------------------------------------------

const uint8_t kScans[] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68,  71,
                          72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};

char randomLetter(std::mt19937& random) {
  char c = static_cast<char>('a' + random() % 26);
  return random() % 3 == 0 ? static_cast<char>(c - 'a' + 'A') : c;
}

// A claim a team could make: its key, five different letters that stand on
// the board in a random order and case, and an answer to the offer to add
// the word to the dictionary.
std::string boardClaim(const Game& game, std::mt19937& random) {
  std::string letters;
  for (char c : game.state.board.view())
    if (c != ' ' && letters.find(c) == std::string::npos) letters.push_back(c);
  if (letters.size() < 5) return "";
  std::shuffle(letters.begin(), letters.end(), random);
  std::string keys(1, "AL10"[random() % 4]);
  for (char c : letters.substr(0, 5))
    keys.push_back(random() % 2 ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                : c);
  keys += "\r";
  keys.push_back("YNyn"[random() % 4]);
  return keys;
}

// Keys for one moment of play, typed at a random time from now on.
void scheduleKeys(SimulatedPlatform& sim, const Game& game, std::mt19937& random) {
  uint64_t at = sim.now();
  switch (random() % 10) {
    case 0:
    case 1:
    case 2:
      break;  // at once
    case 3:
    case 4:
    case 5:
    case 6:
      at += random() % 300;
      break;
    case 7:
    case 8:
      at += 300 + random() % 3000;
      break;
    default:
      at += 3000 + random() % 20000;
  }
  std::string keys;
  int kind = static_cast<int>(random() % 100);
  if (kind < 10) {
    keys = boardClaim(game, random);
    if (keys.empty()) keys = "\r";
  } else if (kind < 30) {
    const char common[] = "AL10al\r\r\r\r YNyn";
    keys.push_back(common[random() % (sizeof common - 1)]);
  } else if (kind < 50) {
    for (int i = 0; i < 5; ++i) keys.push_back(randomLetter(random));
    keys.push_back('\r');
  } else if (kind < 58) {
    // The quit command is rare, so that most games are played to the end.
    const char commands[] = "?$#?$#?$#?$#>9";
    keys.push_back(random() % 2000 == 0 ? '*' : commands[random() % (sizeof commands - 1)]);
  } else if (kind < 68) {
    const char controls[] = {0, 1, 3, 4, 7, 8, 9, 10, 12, 13, 26, 27, 27, 31, 127};
    keys.push_back(controls[random() % sizeof controls]);
  } else if (kind < 73) {
    keys.push_back(static_cast<char>(128 + random() % 128));
  } else if (kind < 83) {
    sim.pressScanAt(at, kScans[random() % sizeof kScans]);
    return;
  } else if (kind < 88) {
    for (int n = 100 + random() % 100; n > 0; --n)
      keys.push_back(static_cast<char>(' ' + random() % 95));
    keys.push_back('\r');
  } else {
    for (int n = 10 + random() % 50; n > 0; --n) {
      int c = static_cast<int>(random() % 300);
      keys.push_back(c < 256 ? static_cast<char>(c) : "\rALYN*"[c % 5]);
    }
    // A burst holds the quit command only as rarely as single keys do.
    for (char& c : keys)
      if (c == '*' && random() % 200 != 0) c = '\r';
  }
  sim.typeAt(at, keys);
}

// --- files -------------------------------------------------------------

std::string randomBytes(std::mt19937& random, size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string hostileDictionary(std::mt19937& random) {
  std::string bytes;
  int lines = static_cast<int>(random() % 4 == 0 ? random() % 2100 : random() % 60);
  for (int i = 0; i < lines; ++i) {
    std::string line;
    switch (random() % 5) {
      case 0:
        line = randomBytes(random, random() % 12);
        break;
      case 1:
        line = std::string(random() % 2000, 'x');
        break;
      default:
        for (int k = 0; k < 5; ++k) line.push_back(static_cast<char>('a' + random() % 26));
    }
    bytes += line + kLineEnds[random() % 3];
  }
  if (random() % 6 == 0) bytes.insert(random() % (bytes.size() + 1), 1, '\x1a');
  return bytes;
}

std::string hostileWords(std::mt19937& random) {
  std::string bytes;
  int lines = static_cast<int>(random() % 5 == 0 ? random() % 3 : 1 + random() % 900);
  for (int i = 0; i < lines; ++i) {
    std::string line;
    if (random() % 4 == 0) {
      line = randomBytes(random, random() % 9);
    } else {
      for (int k = 0; k < 5; ++k) line.push_back(static_cast<char>('a' + random() % 26));
    }
    bytes += line + kLineEnds[random() % 3];
  }
  return bytes;
}

// --- checks ------------------------------------------------------------

std::vector<std::string> crlfLines(const std::string& bytes, bool* wellFormed) {
  std::vector<std::string> lines;
  *wellFormed = true;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      *wellFormed = false;
      break;
    }
    std::string line = bytes.substr(at, end - at);
    if (line.find_first_of("\r\n\x1a") != std::string::npos) *wellFormed = false;
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

// "" or what is wrong with a top-ten file the game wrote.
std::string topTenFault(const std::string& bytes) {
  bool ok = false;
  std::vector<std::string> lines = crlfLines(bytes, &ok);
  if (!ok || lines.size() != 20) return "TP is not 20 CR LF lines";
  for (size_t i = 0; i < 20; i += 2) {
    if (lines[i].size() > 8) return "TP has a name longer than 8";
    long score = std::strtol(lines[i + 1].c_str(), nullptr, 10);
    if (lines[i + 1] != std::to_string(score) || score < -32768 || score > 32767)
      return "TP has a score line that is not a 16-bit decimal: " + lines[i + 1];
  }
  return "";
}

// "" or what is wrong with the dictionary after the run: every former
// line is still there (cut to five characters once the game has added a
// word), and every new line is a word a team could claim.
std::string dictionaryFault(const std::string& before, const std::string& after) {
  if (after == before) return "";
  bool ok = false;
  std::vector<std::string> lines = crlfLines(after, &ok);
  if (!ok) return "dictiona is not CR LF lines";
  TempFolder scratch;
  scratch.write("d", before);
  TextFile f;
  f.assign("d");
  f.openRead();
  std::vector<std::string> former;
  do former.push_back(f.readLine(5));
  while (!f.eof() && former.size() < 2000);
  f.close();
  if (lines.size() < former.size()) return "dictiona lost lines";
  for (size_t i = 0; i < former.size(); ++i)
    if (lines[i] != former[i]) return "dictiona line " + std::to_string(i + 1) + " changed";
  if (lines.size() > 2000) return "dictiona grew past 2000 lines";
  for (size_t i = former.size(); i < lines.size(); ++i) {
    const std::string& w = lines[i];
    std::set<char> letters(w.begin(), w.end());
    bool claimable = w.size() == 5 && letters.size() == 5;
    for (char c : w) claimable &= c >= 'a' && c <= 'z';
    if (!claimable) return "dictiona gained a line no team could claim: " + w;
  }
  return "";
}

// --- one run -----------------------------------------------------------

struct RunResult {
  std::string fault;  // "" when all held
  int gamesStarted = 0;
  bool quit = false;
  int runtimeError = 0;
  uint64_t virtualMs = 0;
  bool topTenChanged = false;
  bool wordAdded = false;
};

RunResult playRun(uint32_t seed, const PacingProfile& pacing, bool hostile) {
  RunResult result;
  std::mt19937 random(seed);
  TempFolder folder;
  for (const char* name : {"dictiona", "WORDS", "TP"}) folder.copyDataFile(name);
  if (hostile) {
    switch (random() % 4) {
      case 0:
        folder.write("dictiona", hostileDictionary(random));
        break;
      case 1:
        folder.write("WORDS", hostileWords(random));
        break;
      case 2:
        folder.write("TP", hostileTopTen(random));
        break;
      default:
        folder.write("dictiona", hostileDictionary(random));
        folder.write("WORDS", hostileWords(random));
        folder.write("TP", hostileTopTen(random));
    }
  }
  const std::string dictionaryBefore = folder.read("dictiona");
  const std::string wordsBefore = folder.read("WORDS");
  const std::string topTenBefore = folder.read("TP");
  const bool topTenValidBefore = topTenFault(topTenBefore).empty();

  SimGame sg(pacing, seed);
  sg.sim.limitMs = kVirtualLimitMs;
  int16_t lastRound = 0;
  sg.sim.onIdle = [&](SimulatedPlatform& sim) {
    int16_t round = sg.game.state.roundNumber;
    if (round == 1 && lastRound != 1) ++result.gamesStarted;
    lastRound = round;
    scheduleKeys(sim, sg.game, random);
  };
  int status = -1;
  try {
    gameMain(sg.game);
    result.fault = "gameMain returned instead of ending the program";
  } catch (const ProgramEnd& end) {
    status = end.code;
  } catch (const RuntimeError& error) {
    result.runtimeError = error.code;
  } catch (const VirtualTimeLimit&) {
    result.fault = "the run did not end within its virtual time";
  } catch (const std::exception& error) {
    result.fault = std::string("unexpected exception: ") + error.what();
  }
  result.virtualMs = sg.sim.now();
  result.quit = sg.game.state.quitFlag == Flag::yes;
  if (!result.fault.empty()) return result;

  if (result.runtimeError != 0) {
    // Only hostile files may end a run early, and only as a file error.
    if (!hostile) return result.fault = "run-time error with the delivered files", result;
    // The hostile files all exist and are readable: only a line that is not
    // a number may end the run.
    if (result.runtimeError != ioerror::kInvalidNumber)
      return result.fault = "run-time error " + std::to_string(result.runtimeError), result;
    // It comes at the first reading of a top-ten file that does not read,
    // before any rewrite of it.
    if (folder.read("TP") != topTenBefore)
      return result.fault = "TP changed by a run that ended with error 106", result;
  } else if (status != 0) {
    return result.fault = "exit status " + std::to_string(status), result;
  } else {
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x)
        if (sg.cell(x, y).ch != ' ' || sg.cell(x, y).attr.bg != 0 || sg.cell(x, y).attr.defaultBg)
          return result.fault = "the screen is not cleared to black at the end", result;
  }
  if (folder.read("WORDS") != wordsBefore) return result.fault = "WORDS changed", result;
  std::string topTen = folder.read("TP");
  result.topTenChanged = topTen != topTenBefore;
  result.wordAdded = folder.read("dictiona") != dictionaryBefore;
  if (topTen != topTenBefore && !topTenFault(topTen).empty())
    return result.fault = topTenFault(topTen), result;
  if (topTenValidBefore && !topTenFault(topTen).empty())
    return result.fault = topTenFault(topTen), result;
  if (std::string fault = dictionaryFault(dictionaryBefore, folder.read("dictiona"));
      !fault.empty())
    return result.fault = fault, result;
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    entries.push_back(entry.path().filename());
  if (entries.size() != 3) return result.fault = "a temporary file was left in the folder", result;
  return result;
}

#ifdef PENTAFLASH_HAVE_SANITIZER
void onSanitizerDeath() {
  std::fprintf(stderr, "soak: a sanitizer ended the run with seed %u\n", currentSeed);
  printReplay(stderr, currentSeed, *currentPacing, currentHostile);
}
#endif

long numberFrom(const char* text, long fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= 0 ? value : fallback;
}

}  // namespace
}  // namespace pf::test

int main(int argc, char** argv) {
  using namespace pf::test;
  Options options;
  options.runs = numberFrom(std::getenv("PENTAFLASH_SOAK_GAMES"), options.runs);
  options.seed =
      static_cast<uint32_t>(numberFrom(std::getenv("PENTAFLASH_SOAK_SEED"), options.seed));
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--runs")
      options.runs = numberFrom(argv[i + 1], options.runs);
    else if (option == "--seed")
      options.seed = static_cast<uint32_t>(numberFrom(argv[i + 1], options.seed));
    else if (option == "--pacing")
      options.pacing = argv[i + 1];
    else if (option == "--files")
      options.files = argv[i + 1];
    else {
      std::fprintf(stderr, "soak: unknown option %s\n", option.c_str());
      return 2;
    }
  }
#ifdef PENTAFLASH_HAVE_SANITIZER
  __sanitizer_set_death_callback(onSanitizerDeath);
#endif
  std::printf("soak: %ld runs from seed %u, pacing %s, files %s\n", options.runs, options.seed,
              options.pacing.c_str(), options.files.c_str());
  long games = 0, completed = 0, quits = 0, fileErrors = 0, failures = 0, tables = 0, additions = 0;
  uint64_t virtualMs = 0;
  for (long i = 0; i < options.runs; ++i) {
    uint32_t seed = options.seed + static_cast<uint32_t>(i);
    const pf::PacingProfile& pacing =
        options.pacing == "quick" || (options.pacing == "both" && i % 2 == 1)
            ? pf::PacingProfile::quick
            : pf::PacingProfile::standard;
    bool hostile = options.files == "hostile" || (options.files == "mixed" && i % 4 == 3);
    currentSeed = seed;
    currentPacing = &pacing;
    currentHostile = hostile;
    RunResult r = playRun(seed, pacing, hostile);
    games += r.gamesStarted;
    completed += r.gamesStarted - (r.quit || r.runtimeError ? 1 : 0);
    quits += r.quit;
    tables += r.topTenChanged;
    additions += r.wordAdded;
    fileErrors += r.runtimeError != 0;
    virtualMs += r.virtualMs;
    if (!r.fault.empty()) {
      ++failures;
      std::printf("soak: FAILED with seed %u: %s\n", seed, r.fault.c_str());
      printReplay(stdout, seed, pacing, hostile);
    }
  }
  std::printf(
      "soak: %ld runs, %ld games started, %ld played to the end, %ld quit, %ld ended by a "
      "bad file; %ld runs changed the top ten, %ld the dictionary; %.1f virtual hours\n",
      options.runs, games, completed, quits, fileErrors, tables, additions, virtualMs / 3.6e6);
  std::printf("%ld passed, %ld failed\n", options.runs - failures, failures);
  return failures == 0 ? 0 : 1;
}
