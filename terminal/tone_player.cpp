#include "terminal/tone_player.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "terminal/sdl_audio_library.h"

namespace pf {

namespace {

constexpr int16_t kAmplitude = 6000;  // about a fifth of full scale
// Changes kept while the device cannot take them (it is opening, or hangs).
constexpr size_t kMostPending = 4096;
// How long a silence lasts before the sound catches up with the clock.
constexpr std::chrono::milliseconds kCatchUp{1000};

int64_t samplesIn(std::chrono::milliseconds ms) {
  return static_cast<int64_t>(ms.count()) * TonePlayer::kSampleRate / 1000;
}

// While the device opens or closes, standard error points at /dev/null:
// the audio back ends write there, and on a terminal that scars the screen.
// Process-wide, so that the program's own thread can take it back when the
// player's thread is stuck in the library.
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

int64_t TonePlayer::sampleAt(Clock::time_point t) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  return static_cast<int64_t>(us) * (kSampleRate / 1000) / 1000;
}

void TonePlayer::play(int hz, Clock::time_point at) {
  hz = std::max(hz, 0);
  hz_.store(hz);
  if (!settings_.sound) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_) return;
  lastActivity_ = Clock::now();
  // Nothing sounds and nothing is on its way: silence needs no device.
  if (hz == 0 && !open_ && pending_.empty()) return;
  pending_.push_back({sampleAt(at), hz});
  if (pending_.size() > kMostPending) pending_.pop_front();
  lastChangeAt_ = pending_.back().at;
  if (!open_) {
    openWanted_ = true;
    wakeLocked();
  }
}

void TonePlayer::expect() {
  if (!settings_.sound) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_) return;
  lastActivity_ = Clock::now();
  if (!open_) {
    openWanted_ = true;
    wakeLocked();
  }
}

void TonePlayer::drain(int maxMs) {
  auto until = Clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bool waiting = !pending_.empty() && !failed_;
      bool playing = open_ && cursor_ < lastChangeAt_ + kBufferSamples;
      if (!waiting && !playing) return;
    }
    if (Clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TonePlayer::close() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!threadRunning_) return;
  stop_ = true;
  wake_.notify_all();
  // The thread may be stuck in the audio library (a sound server that never
  // answers): the program's end never waits on it for long.
  if (!ended_.wait_for(lock, kLongestClose, [this] { return threadEnded_; })) {
    thread_.detach();
    threadRunning_ = false;
    failed_ = true;  // silent for good: the thread keeps this player's state
    pending_.clear();
    anyThreadLeft.store(true);
    lock.unlock();
    restoreStderr();
    return;
  }
  lock.unlock();
  thread_.join();
  lock.lock();
  threadRunning_ = false;
  threadEnded_ = false;
  stop_ = false;
  openWanted_ = false;
  pending_.clear();
  currentHz_ = 0;
  phase_ = 0;
}

bool TonePlayer::leftAThread() { return anyThreadLeft.load(); }

bool TonePlayer::deviceOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

bool TonePlayer::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void TonePlayer::wakeLocked() {
  if (!threadRunning_) {
    // The player's thread, and the audio thread it starts, take no signal:
    // the program's handlers run on its own thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
      thread_ = std::thread(&TonePlayer::run, this);
      threadRunning_ = true;
    } catch (const std::system_error&) {
      failed_ = true;  // no thread to spare: the program plays on in silence
      pending_.clear();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  wake_.notify_one();
}

// The player's thread: opens the device when it is wanted and closes it once
// a silence has lasted. While the device is closed it sleeps until called.
void TonePlayer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (openWanted_ && !open_ && !failed_) {
      openWanted_ = false;
      anchored_ = false;
      lock.unlock();
      bool opened = openDevice();
      lock.lock();
      open_ = opened;
      if (!opened) {
        failed_ = true;
        pending_.clear();
      }
      continue;
    }
    openWanted_ = false;
    if (!open_) {
      wake_.wait(lock);
      continue;
    }
    Clock::time_point now = Clock::now();
    Clock::time_point closeAt = lastActivity_ + settings_.linger;
    if (now >= closeAt && quietLocked()) {
      lock.unlock();
      closeDevice();
      lock.lock();
      open_ = false;
      // A change that came while the device closed opens it again.
      if (!pending_.empty()) openWanted_ = true;
      continue;
    }
    wake_.wait_until(lock, now >= closeAt ? now + settings_.linger : closeAt);
  }
  if (open_) {
    lock.unlock();
    closeDevice();
    lock.lock();
    open_ = false;
  }
  if (library_ != nullptr && library_->threadCleanup != nullptr) library_->threadCleanup();
  threadEnded_ = true;
  ended_.notify_all();
}

bool TonePlayer::openDevice() {
  if (library_ == nullptr) {
    library_ = loadSdlAudioLibrary(settings_.library);
    if (library_ == nullptr) return false;
  }
  QuietStderr quiet;
  // The program handles its own signals; SDL would otherwise take SIGINT.
  library_->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (library_->initSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &TonePlayer::fillThunk;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = library_->openAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    library_->quitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  library_->pauseAudioDevice(device_, 0);
  return true;
}

// Closing the device ends SDL's audio thread; quitting the subsystem ends
// the threads of its back end (ALSA's device watch wakes ten times a second).
void TonePlayer::closeDevice() {
  QuietStderr quiet;
  library_->closeAudioDevice(device_);
  device_ = 0;
  library_->quitSubSystem(SDL_INIT_AUDIO);
}

void TonePlayer::fillThunk(void* self, uint8_t* stream, int len) {
  static_cast<TonePlayer*>(self)->fill(reinterpret_cast<int16_t*>(stream),
                                       len / static_cast<int>(sizeof(int16_t)));
}

// The buffer covers the timeline from cursor_ on, which runs lead behind the
// clock. While nothing sounds the cursor follows the clock; while tones
// sound it runs on by whole buffers, so that every change lands exactly its
// distance from the one before. A square wave whose phase runs on across
// pitch changes: one tone follows the other with no click of a restarted
// cycle.
void TonePlayer::fill(int16_t* out, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t target = sampleAt(Clock::now()) - samplesIn(settings_.lead);
  if (!anchored_) {
    // The first buffer since the device opened starts at the first change
    // asked for meanwhile, so the opening cuts no tone short.
    anchored_ = true;
    cursor_ = pending_.empty() ? target : std::min(pending_.front().at, target);
  } else if (quietLocked() &&
             (cursor_ > target || cursor_ - lastChangeAt_ >= samplesIn(kCatchUp))) {
    // A silence that has lasted (or a device that takes samples faster than
    // the clock) puts the cursor back on the clock; a shorter one between two
    // tones keeps its length.
    cursor_ = target;
  }
  cursor_ = std::max(cursor_, target - samplesIn(settings_.longestLag));
  const uint64_t cycle = kSampleRate;
  for (int i = 0; i < count; ++i) {
    while (!pending_.empty() && pending_.front().at <= cursor_ + i) {
      currentHz_ = pending_.front().hz;
      pending_.pop_front();
    }
    if (currentHz_ <= 0 || currentHz_ >= kSampleRate / 2) {
      out[i] = 0;
      phase_ = 0;
      continue;
    }
    out[i] = phase_ < cycle / 2 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    phase_ = (phase_ + static_cast<uint64_t>(currentHz_)) % cycle;
  }
  cursor_ += count;
  samples_.fetch_add(static_cast<uint64_t>(count));
}

}  // namespace pf
