// Worker threads with a cooperative stop: the owner requests a stop, which wakes the worker's
// waits at once; it joins the worker with a real-time limit and detaches one that misses it
// (the worker then owns what it uses and releases it itself). Nothing is killed mid-work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace sys {

struct ThreadShared;

// The worker's view of its stop request; copies share it and keep it alive.
class StopToken {
 public:
  StopToken() = default;
  bool StopRequested() const;
  // Waits until `hostMs` milliseconds of the host clock have passed (the test's clock under
  // the headless host) or a stop is requested. True when the stop was requested.
  bool WaitFor(uint32_t hostMs) const;
  // The same on the real clock, for waits that no game logic depends on.
  bool WaitForReal(uint32_t realMs) const;

 private:
  friend class Thread;
  std::shared_ptr<ThreadShared> shared_;
};

class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread still attached is asked to stop and joined without a limit.
  ~Thread();

  // False when a thread is still attached or the system cannot start one.
  bool Start(std::function<void(const StopToken&)> body);
  void RequestStop();
  // Waits up to `realMs` milliseconds of real time (0xFFFFFFFF: no limit) for the worker to
  // end; true when it ended and was joined (or none is attached).
  bool Join(uint32_t realMs);
  // Lets an attached worker run on alone; it is never joined.
  void Detach();
  // A worker is attached (started, not yet joined or detached).
  bool Attached() const;
  // The attached worker has returned from its body.
  bool Finished() const;

 private:
  std::shared_ptr<ThreadShared> shared_;
  std::thread thread_;
};

}  // namespace sys
