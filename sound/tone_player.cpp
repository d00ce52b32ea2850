// SPDX-License-Identifier: MIT
#include "sound/tone_player.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "files/unique_fd.h"
#include "sound/alsa_output.h"
#include "sound/audio_output.h"
#include "sound/tone_timeline.h"

namespace pf {

namespace {

using Clock = TonePlayer::Clock;
constexpr int kRate = TonePlayer::kSampleRate;
constexpr int kBuffer = TonePlayer::kBufferSamples;
// What the device is asked to hold: four of the player's buffers.
constexpr int kDeviceLatency = 4 * kBuffer;
// Silence written ahead of the first buffer after the device opens or runs
// dry, so that a late wakeup of the player's thread does not run it dry.
constexpr int kCushion = 2 * kBuffer;
static_assert(kRate == ToneTimeline::kRate);

// While the device opens or closes, standard error points at /dev/null:
// ALSA's plugins, and the libraries they load, write there, and on a
// terminal that scars the screen. Process-wide, so that the program's own thread can take
// it back when the player's thread is stuck in the library.
std::mutex stderrMutex;
UniqueFd savedStderr;

void quietStderr() {
  std::lock_guard<std::mutex> lock(stderrMutex);
  if (savedStderr.valid()) return;
  std::fflush(stderr);
  savedStderr.reset(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
  UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null.valid()) ::dup2(null.get(), STDERR_FILENO);
}

void restoreStderr() {
  std::lock_guard<std::mutex> lock(stderrMutex);
  if (!savedStderr.valid()) return;
  std::fflush(stderr);
  ::dup2(savedStderr.get(), STDERR_FILENO);
  savedStderr.reset();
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

// Where the device stands. The callers ask for it to open (closed ->
// wanted); everything else is the player's thread's, under the mutex.
enum class DeviceState {
  closed,   // no device, no thread working
  wanted,   // asked for: the thread opens it
  opening,  // the thread is opening it, without the mutex
  open,     // taking a buffer each time the timeline has passed one
  paused,   // open, stopped where it stood, waking no thread
  failed,   // it did not open, or went away: silent until a retry
  lost,     // its thread was left stuck in the library: silence for good
};

struct TonePlayer::Core {
  explicit Core(const Settings& s) : settings(s), timeline(s.lead, s.longestLag) {}
  void wakeLocked(const std::shared_ptr<Core>& self);
  // Asks for the device to open, when it is closed; needs mutex.
  void wantLocked(const std::shared_ptr<Core>& self) {
    if (state != DeviceState::closed) return;
    state = DeviceState::wanted;
    wakeLocked(self);
  }
  bool isOpen() const { return state == DeviceState::open || state == DeviceState::paused; }
  bool silent() const { return state == DeviceState::failed || state == DeviceState::lost; }
  void run();
  bool openDevice();
  void closeDevice();
  // Closes the device, releasing the mutex held by lock meanwhile.
  void closeLocked(std::unique_lock<std::mutex>& lock);
  // The output went away: closes it, and fails. Needs mutex, held by lock.
  void giveUp(std::unique_lock<std::mutex>& lock);
  // The output did not open or went away: silent until kRetryPause after the
  // last opening began, or, when that has passed already and a tone
  // sequence is under way, opened afresh at once. Needs mutex.
  void failLocked();
  // Stops the device where it stands and readies it for the next samples:
  // a paused device wakes no thread.
  bool pauseDevice();
  // Starts it again behind a cushion of silence.
  bool resumeDevice();
  // Hands the device samples; false when the device is gone.
  bool write(const int16_t* samples, int count);

  const Settings settings;
  std::atomic<uint64_t> samples{0};

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;
  std::thread thread;
  bool threadRunning = false;
  bool threadEnded = false;
  bool stop = false;
  DeviceState state = DeviceState::closed;
  Clock::time_point lastActivity{};
  // When the last opening began, and when a failed output may be tried again.
  Clock::time_point openedAt{};
  Clock::time_point retryAt{};
  ToneTimeline timeline;
  // The device's buffer in samples.
  int64_t deviceBuffer = 0;

  // The player's thread alone.
  std::unique_ptr<AudioOutput> output;
};

TonePlayer::TonePlayer(const Settings& settings)
    : sound_(settings.sound), core_(std::make_shared<Core>(settings)) {}

TonePlayer::~TonePlayer() { close(); }

void TonePlayer::play(int hz, Clock::time_point at) {
  hz = std::max(hz, 0);
  int was = hz_.exchange(hz);
  if (!sound_) return;
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  Clock::time_point now = Clock::now();
  // A failed output is tried again by the first tone of a sequence (a tone
  // after silence) once the pause since the last try has passed: a server
  // that restarted plays the next sequence, and one that is gone costs an
  // opening on the player's thread every kRetryPause at most.
  if (c.state == DeviceState::failed && hz > 0 && was == 0 && now >= c.retryAt)
    c.state = DeviceState::closed;
  if (c.silent()) return;
  c.lastActivity = now;
  // Nothing sounds and nothing is on its way: silence needs no device.
  if (hz == 0 && !c.isOpen() && !c.timeline.hasPending()) return;
  c.timeline.change(ToneTimeline::sampleAt(at), hz);
  if (c.state == DeviceState::closed) {
    c.wantLocked(core_);
  } else if (c.state == DeviceState::paused) {
    c.wake.notify_one();
  }
}

void TonePlayer::expect() {
  if (!sound_) return;
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.silent()) return;
  c.lastActivity = Clock::now();
  c.wantLocked(core_);
}

void TonePlayer::drain(int maxMs) {
  Core& c = *core_;
  std::unique_lock<std::mutex> lock(c.mutex);
  auto until = Clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    bool waiting = c.timeline.hasPending() && !c.silent();
    bool playing =
        c.isOpen() && c.timeline.cursor() < c.timeline.lastChangeAt() + c.deviceBuffer + kBuffer;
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
    c.state = DeviceState::lost;
    c.timeline.dropPending();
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
  if (!c.silent()) c.state = DeviceState::closed;
  c.timeline.reset();
}

bool TonePlayer::leftAThread() { return anyThreadLeft.load(); }

bool TonePlayer::deviceOpen() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->isOpen();
}

bool TonePlayer::failed() const {
  std::lock_guard<std::mutex> lock(core_->mutex);
  return core_->silent();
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
      state = DeviceState::lost;  // no thread to spare: the program plays on in silence
      timeline.dropPending();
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
    switch (state) {
      case DeviceState::wanted: {
        state = DeviceState::opening;
        openedAt = Clock::now();
        timeline.restart();
        lock.unlock();
        bool opened = openDevice();
        lock.lock();
        if (state != DeviceState::opening) {
          // Given up on meanwhile (close() waited no longer): the device goes.
          if (opened) closeLocked(lock);
          continue;
        }
        if (opened) {
          state = DeviceState::open;
        } else {
          failLocked();
        }
        continue;
      }
      case DeviceState::closed:
      case DeviceState::opening:
      case DeviceState::failed:
      case DeviceState::lost:
        wake.wait(lock);
        continue;
      case DeviceState::open:
      case DeviceState::paused:
        break;
    }
    Clock::time_point now = Clock::now();
    if (now >= lastActivity + settings.linger && timeline.quiet()) {
      closeLocked(lock);
      // A change that came while the device closed opens it again.
      if (timeline.hasPending()) state = DeviceState::wanted;
      continue;
    }
    if (state == DeviceState::paused) {
      if (!timeline.hasPending()) {
        wake.wait_until(lock, lastActivity + settings.linger);
        continue;
      }
      // A change came: the device runs again from where the change falls.
      state = DeviceState::open;
      timeline.restart();
      lock.unlock();
      bool resumed = resumeDevice();
      lock.lock();
      if (!resumed) giveUp(lock);
      continue;
    }
    if (timeline.mayPause()) {
      lock.unlock();
      bool pausedNow = pauseDevice();
      lock.lock();
      if (pausedNow) {
        state = DeviceState::paused;
      } else {
        giveUp(lock);
      }
      continue;
    }
    // A buffer is worked out once the timeline, lead behind the clock, has
    // passed its end: every change in it is known by then.
    if (timeline.anchored()) {
      Clock::time_point due =
          ToneTimeline::timeOfSample(timeline.cursor() + kBuffer) + settings.lead;
      if (now < due) {
        wake.wait_until(lock, due);
        continue;
      }
    }
    timeline.fill(buffer.data(), kBuffer, ToneTimeline::sampleAt(now));
    samples.fetch_add(kBuffer);
    lock.unlock();
    bool written = write(buffer.data(), kBuffer);
    lock.lock();
    if (!written) giveUp(lock);
  }
  if (isOpen()) closeLocked(lock);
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
  if (!silent()) state = DeviceState::closed;
}

void TonePlayer::Core::giveUp(std::unique_lock<std::mutex>& lock) {
  closeLocked(lock);
  if (!silent()) failLocked();
}

void TonePlayer::Core::failLocked() {
  retryAt = openedAt + kRetryPause;
  if (timeline.hasPending() && Clock::now() >= retryAt) {
    state = DeviceState::wanted;  // the output of long ago went away mid-sequence
    return;
  }
  state = DeviceState::failed;
  timeline.dropPending();
}

// What is still queued is dropped, never waited for.
void TonePlayer::Core::closeDevice() {
  if (output == nullptr) return;
  QuietStderr quiet;
  output.reset();
}

bool TonePlayer::Core::write(const int16_t* out, int count) { return output->write(out, count); }

}  // namespace pf
