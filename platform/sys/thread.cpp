// Worker threads with a cooperative stop. The shared record outlives both sides, so a detached
// worker never touches freed memory of its former owner.
#include "platform/sys/thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/host/host.h"

namespace sys {

struct ThreadShared {
  std::mutex mutex;
  std::condition_variable wake;      // stop requests
  std::condition_variable finished;  // the body returned
  bool stop = false;
  bool done = false;
};

namespace {
// The host clock of the headless host moves only when the test advances it; waits poll it in
// short real-time slices, and a stop request ends them at once.
constexpr auto kHostPollSlice = std::chrono::milliseconds(1);
}  // namespace

bool StopToken::StopRequested() const {
  if (!shared_) return false;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->stop;
}

bool StopToken::WaitFor(uint32_t hostMs) const {
  if (!shared_) return false;
  uint32_t start = host::Current()->Milliseconds();
  std::unique_lock<std::mutex> lock(shared_->mutex);
  for (;;) {
    if (shared_->stop) return true;
    lock.unlock();
    uint32_t elapsed = host::Current()->Milliseconds() - start;
    lock.lock();
    if (elapsed >= hostMs) return shared_->stop;
    shared_->wake.wait_for(lock, kHostPollSlice);
  }
}

bool StopToken::WaitForReal(uint32_t realMs) const {
  if (!shared_) return false;
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->wake.wait_for(lock, std::chrono::milliseconds(realMs),
                                [&] { return shared_->stop; });
}

Thread::~Thread() {
  if (shared_) {
    RequestStop();
    Join(0xFFFFFFFFu);
  }
}

bool Thread::Start(std::function<void(const StopToken&)> body) {
  if (shared_ || !body) return false;
  auto shared = std::make_shared<ThreadShared>();
  StopToken token;
  token.shared_ = shared;
  try {
    thread_ = std::thread([token, body = std::move(body)]() mutable {
      body(token);
      body = nullptr;  // whatever the body holds is released before it reports its end
      std::lock_guard<std::mutex> lock(token.shared_->mutex);
      token.shared_->done = true;
      token.shared_->finished.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  shared_ = shared;
  return true;
}

void Thread::RequestStop() {
  if (!shared_) return;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->stop = true;
  shared_->wake.notify_all();
}

bool Thread::Join(uint32_t realMs) {
  if (!shared_) return true;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (realMs == 0xFFFFFFFFu)
      shared_->finished.wait(lock, [&] { return shared_->done; });
    else if (!shared_->finished.wait_for(lock, std::chrono::milliseconds(realMs),
                                         [&] { return shared_->done; }))
      return false;
  }
  if (thread_.joinable()) thread_.join();  // the body has returned: this ends at once
  shared_.reset();
  return true;
}

void Thread::Detach() {
  if (thread_.joinable()) thread_.detach();
  shared_.reset();
}

bool Thread::Attached() const { return shared_ != nullptr; }

bool Thread::Finished() const {
  if (!shared_) return false;
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->done;
}

}  // namespace sys
