// SPDX-License-Identifier: MIT
#include "terminal/tone_player.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "terminal/audio_output.h"

namespace pf {

namespace {

using Clock = TonePlayer::Clock;
constexpr int kRate = TonePlayer::kSampleRate;
constexpr int kBuffer = TonePlayer::kBufferSamples;
constexpr int16_t kAmplitude = 6000;  // about a fifth of full scale
// Changes kept while the device cannot take them (it is opening, or hangs).
constexpr size_t kMostPending = 4096;
// How long a silence lasts before the sound catches up with the clock.
constexpr std::chrono::milliseconds kCatchUp{1000};
// What the device is asked to hold: four of the player's buffers.
constexpr int kDeviceLatency = 4 * kBuffer;
// Silence written ahead of the first buffer after the device opens or runs
// dry, so that a late wakeup of the player's thread does not run it dry.
constexpr int kCushion = 2 * kBuffer;

int64_t samplesIn(std::chrono::milliseconds ms) {
  return static_cast<int64_t>(ms.count()) * kRate / 1000;
}

// The timeline: kRate samples per second of Clock.
int64_t sampleAt(Clock::time_point t) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  return static_cast<int64_t>(us) * (kRate / 1000) / 1000;
}

// The first time whose sample is at least sample.
Clock::time_point timeOfSample(int64_t sample) {
  return Clock::time_point(
      std::chrono::microseconds((sample * 1000 + kRate / 1000 - 1) / (kRate / 1000)));
}

// While the device opens or closes, standard error points at /dev/null:
// the sound server's client libraries write there, and on a terminal that
// scars the screen. Process-wide, so that the program's own thread can take
// it back when the player's thread is stuck in the library.
std::mutex stderrMutex;
int savedStderr = -1;

void quietStderr() {
  std::lock_guard<std::mutex> lock(stderrMutex);
  if (savedStderr >= 0) return;
  std::fflush(stderr);
  savedStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
}

void restoreStderr() {
  std::lock_guard<std::mutex> lock(stderrMutex);
  if (savedStderr < 0) return;
  std::fflush(stderr);
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  savedStderr = -1;
}

class QuietStderr {
 public:
  QuietStderr() { quietStderr(); }
  ~QuietStderr() { restoreStderr(); }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

std::atomic<bool> anyThreadLeft{false};

}  // namespace

struct TonePlayer::Core {
  struct Change {
    int64_t at;  // on the timeline
    int hz;
  };

  explicit Core(const Settings& s) : settings(s) {}
  bool quietLocked() const { return currentHz == 0 && pending.empty(); }
  void wakeLocked(const std::shared_ptr<Core>& self);
  void run();
  bool openDevice();
  void closeDevice();
  // Closes the device, releasing the mutex held by lock meanwhile.
  void closeLocked(std::unique_lock<std::mutex>& lock);
  // Closes the device and stays silent for good; needs mutex, held by lock.
  void giveUp(std::unique_lock<std::mutex>& lock);
  // Stops the device where it stands and readies it for the next samples:
  // a paused device wakes no thread.
  bool pauseDevice();
  // Starts it again behind a cushion of silence.
  bool resumeDevice();
  // Whether the device may pause: nothing sounds or is on its way, and
  // either nothing has sounded since it started or the silence has lasted
  // long enough for the sound to catch up with the clock anyway.
  bool mayPauseLocked() const {
    return quietLocked() && (!anchored || !sounded || cursor - silenceFrom >= samplesIn(kCatchUp));
  }
  // Hands the device samples; false when the device is gone.
  bool write(const int16_t* samples, int count);
  // The next buffer of the timeline, from cursor on; needs mutex.
  void fill(int16_t* out, int count, Clock::time_point now);

  const Settings settings;
  std::atomic<uint64_t> samples{0};

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;
  std::thread thread;
  bool threadRunning = false;
  bool threadEnded = false;
  bool stop = false;
  bool openWanted = false;
  bool open = false;
  bool paused = false;
  bool failed = false;
  Clock::time_point lastActivity{};
  std::deque<Change> pending;
  int64_t lastChangeAt = 0;
  // The player's thread's side: the timeline's position of the next sample,
  // whether it has been placed since the device opened, where the silence
  // under way began, the pitch sounding and the position in its wave period
  // (in 1/kSampleRate cycles), and the device's buffer in samples.
  int64_t cursor = 0;
  bool anchored = false;
  int64_t silenceFrom = 0;
  bool sounded = false;
  int currentHz = 0;
  uint64_t phase = 0;
  int64_t deviceBuffer = 0;

  // The player's thread alone.
  std::unique_ptr<AudioOutput> output;
};

TonePlayer::TonePlayer(const Settings& settings)
    : sound_(settings.sound), core_(std::make_shared<Core>(settings)) {}

TonePlayer::~TonePlayer() { close(); }

void TonePlayer::play(int hz, Clock::time_point at) {
  hz = std::max(hz, 0);
  hz_.store(hz);
  if (!sound_) return;
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.failed) return;
  c.lastActivity = Clock::now();
  // Nothing sounds and nothing is on its way: silence needs no device.
  if (hz == 0 && !c.open && c.pending.empty()) return;
  c.pending.push_back({sampleAt(at), hz});
  if (c.pending.size() > kMostPending) c.pending.pop_front();
  c.lastChangeAt = c.pending.back().at;
  if (!c.open) {
    c.openWanted = true;
    c.wakeLocked(core_);
  } else if (c.paused) {
    c.wake.notify_one();
  }
}

void TonePlayer::expect() {
  if (!sound_) return;
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.failed) return;
  c.lastActivity = Clock::now();
  if (!c.open) {
    c.openWanted = true;
    c.wakeLocked(core_);
  }
}

void TonePlayer::drain(int maxMs) {
  Core& c = *core_;
  std::unique_lock<std::mutex> lock(c.mutex);
  auto until = Clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    bool waiting = !c.pending.empty() && !c.failed;
    bool playing = c.open && c.cursor < c.lastChangeAt + c.deviceBuffer + kBuffer;
    if (!waiting && !playing) return;
    if (Clock::now() >= until) return;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
}

void TonePlayer::close() {
  Core& c = *core_;
  std::unique_lock<std::mutex> lock(c.mutex);
  if (!c.threadRunning) return;
  c.stop = true;
  c.wake.notify_all();
  if (!c.ended.wait_for(lock, kLongestClose, [&] { return c.threadEnded; })) {
    // Stuck in the library: the thread keeps the core, and this player stays
    // silent.
    c.thread.detach();
    c.threadRunning = false;
    c.failed = true;
    c.pending.clear();
    anyThreadLeft.store(true);
    lock.unlock();
    restoreStderr();
    return;
  }
  lock.unlock();
  c.thread.join();
  lock.lock();
  c.threadRunning = false;
  c.threadEnded = false;
  c.stop = false;
  c.openWanted = false;
  c.pending.clear();
  c.currentHz = 0;
  c.phase = 0;
}

bool TonePlayer::leftAThread() { return anyThreadLeft.load(); }

bool TonePlayer::deviceOpen() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->open;
}

bool TonePlayer::failed() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->failed;
}

uint64_t TonePlayer::samplesPlayed() const { return core_->samples.load(); }

void TonePlayer::Core::wakeLocked(const std::shared_ptr<Core>& self) {
  if (!threadRunning) {
    // The player's thread, and the threads the library starts, take no
    // signal: the program's handlers run on its own thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      thread = std::thread([self] { self->run(); });
      threadRunning = true;
    } catch (const std::system_error&) {
      failed = true;  // no thread to spare: the program plays on in silence
      pending.clear();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  wake.notify_one();
}

// The player's thread: opens the device when it is wanted, hands it a
// buffer each time the timeline has passed one, pauses it while nothing
// sounds, and closes it once a silence has lasted. While the device is
// closed or paused the thread sleeps until called (or, paused, until the
// silence has lasted).
void TonePlayer::Core::run() {
  std::vector<int16_t> buffer(kBuffer);
  std::unique_lock<std::mutex> lock(mutex);
  while (!stop) {
    if (openWanted && !open && !failed) {
      openWanted = false;
      anchored = false;
      lock.unlock();
      bool opened = openDevice();
      lock.lock();
      open = opened;
      if (!opened) {
        failed = true;
        pending.clear();
      }
      continue;
    }
    openWanted = false;
    if (!open) {
      wake.wait(lock);
      continue;
    }
    Clock::time_point now = Clock::now();
    if (now >= lastActivity + settings.linger && quietLocked()) {
      closeLocked(lock);
      // A change that came while the device closed opens it again.
      if (!pending.empty()) openWanted = true;
      continue;
    }
    if (paused) {
      if (pending.empty()) {
        wake.wait_until(lock, lastActivity + settings.linger);
        continue;
      }
      // A change came: the device runs again from where the change falls.
      paused = false;
      anchored = false;
      lock.unlock();
      bool resumed = resumeDevice();
      lock.lock();
      if (!resumed) giveUp(lock);
      continue;
    }
    if (mayPauseLocked()) {
      lock.unlock();
      bool pausedNow = pauseDevice();
      lock.lock();
      if (pausedNow) {
        paused = true;
      } else {
        giveUp(lock);
      }
      continue;
    }
    // A buffer is worked out once the timeline, lead behind the clock, has
    // passed its end: every change in it is known by then.
    if (anchored) {
      Clock::time_point due = timeOfSample(cursor + kBuffer) + settings.lead;
      if (now < due) {
        wake.wait_until(lock, due);
        continue;
      }
    }
    fill(buffer.data(), kBuffer, now);
    lock.unlock();
    bool written = write(buffer.data(), kBuffer);
    lock.lock();
    if (!written) giveUp(lock);
  }
  if (open) closeLocked(lock);
  threadEnded = true;
  ended.notify_all();
}

bool TonePlayer::Core::openDevice() {
  {
    QuietStderr quiet;
    output = openAudioOutput({kRate, kDeviceLatency, kCushion, kBuffer},
                             {settings.library, settings.device});
  }
  if (output == nullptr) return false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    deviceBuffer = output->bufferSamples();
  }
  if (resumeDevice()) return true;
  closeDevice();
  return false;
}

bool TonePlayer::Core::pauseDevice() {
  QuietStderr quiet;
  return output->pause();
}

bool TonePlayer::Core::resumeDevice() {
  std::vector<int16_t> cushion(kCushion, 0);
  return write(cushion.data(), static_cast<int>(cushion.size()));
}

void TonePlayer::Core::closeLocked(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  closeDevice();
  lock.lock();
  open = false;
  paused = false;
}

// The device went away (a sound server that ended): silence for good.
void TonePlayer::Core::giveUp(std::unique_lock<std::mutex>& lock) {
  closeLocked(lock);
  failed = true;
  pending.clear();
}

// Closing the device ends the threads of ALSA's sound-server plugin; what
// is still queued is dropped, never waited for.
void TonePlayer::Core::closeDevice() {
  if (output == nullptr) return;
  QuietStderr quiet;
  output.reset();
}

bool TonePlayer::Core::write(const int16_t* out, int count) { return output->write(out, count); }

// The buffer covers the timeline from cursor on. While tones sound the
// cursor runs on by whole buffers, so that every change lands exactly its
// distance from the one before; a silence that has lasted while the sound
// runs behind the clock (after a slow opening, or a stop) lets it catch up.
// A square wave whose phase runs on across pitch changes: one tone follows
// the other with no click of a restarted cycle.
void TonePlayer::Core::fill(int16_t* out, int count, Clock::time_point now) {
  int64_t latest = sampleAt(now) - samplesIn(settings.lead) - count;
  if (!anchored) {
    // The first buffer since the device opened starts at the first change
    // asked for meanwhile, so the opening cuts no tone short.
    anchored = true;
    sounded = false;
    cursor = pending.empty() ? latest : std::min(pending.front().at, latest);
    silenceFrom = cursor;
  } else if (currentHz == 0 && latest - cursor > count) {
    int64_t silenceTo = pending.empty() ? latest : std::min(pending.front().at, latest);
    if (silenceTo - silenceFrom >= samplesIn(kCatchUp)) cursor = std::max(cursor, silenceTo);
  }
  cursor = std::max(cursor, latest - samplesIn(settings.longestLag));
  const uint64_t cycle = kRate;
  for (int i = 0; i < count; ++i) {
    while (!pending.empty() && pending.front().at <= cursor + i) {
      if (pending.front().hz == 0 && currentHz != 0) silenceFrom = cursor + i;
      currentHz = pending.front().hz;
      if (currentHz != 0) sounded = true;
      pending.pop_front();
    }
    if (currentHz <= 0 || currentHz >= kRate / 2) {
      out[i] = 0;
      phase = 0;
      continue;
    }
    out[i] = phase < cycle / 2 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase = (phase + static_cast<uint64_t>(currentHz)) % cycle;
  }
  cursor += count;
  samples.fetch_add(static_cast<uint64_t>(count));
}

}  // namespace pf
