#pragma once

namespace plinx {

// What the caller of a draw does while the draw waits for the kernel. A draw waits for long
// only on the process's first need of randomness: while the kernel's pool is not yet seeded
// (early in boot), and on the /dev fallback for /dev/random and the first opening of
// /dev/urandom. Every other draw runs straight through and calls nothing here unless a
// signal interrupts a system call.
//
// The defaults wait without giving anything up and repeat every interrupted call.
class Waiting {
 public:
  Waiting() = default;
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;
  Waiting(Waiting&&) = delete;
  Waiting& operator=(Waiting&&) = delete;
  virtual ~Waiting() = default;

  // Called before a wait that may last, and after it, in pairs that never nest, and never
  // while the engine holds a lock of its own: a caller that holds a lock other threads need
  // (an interpreter's) releases it in the first and takes it back in the second.
  virtual void begin_long_wait() {}
  virtual void end_long_wait() {}

  // Asked after a system call came back interrupted by a signal (EINTR), outside any long
  // wait and without any lock of the engine's, before the call is repeated: true repeats
  // it, false abandons the draw (plinx::DrawInterrupted). An application with signal
  // handlers of its own runs them here; they may run any code, another draw or a fork
  // among it.
  virtual bool keep_waiting() { return true; }
};

}  // namespace plinx
