#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "os_random.hpp"
#include "plinx/waiting.hpp"

namespace plinx::detail {

// The system calls behind the random source. Each returns what the call returns and leaves
// its error in errno; tests substitute a scripted implementation to force every failure.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;
  // The getrandom system call itself.
  virtual ssize_t getrandom_system_call(void* buffer, std::size_t length, unsigned flags) const = 0;
  // The C library's getrandom(): the same kernel generator, which glibc 2.41+ serves from the
  // vDSO without entering the kernel.
  virtual ssize_t getrandom(void* buffer, std::size_t length, unsigned flags) const = 0;
  virtual int open(const char* path, int flags) const = 0;
  virtual int poll(pollfd* fds, nfds_t count, int timeout) const = 0;
  virtual ssize_t pread(int fd, void* buffer, std::size_t length, off_t offset) const = 0;
  virtual int close(int fd) const = 0;
  virtual int fstat(int fd, struct stat* status) const = 0;
};

// The calls of the running kernel, through the C library.
const SystemCalls& host_system_calls();

// Lets the caller of a draw give up its lock for the length of a wait that may last
// (os_random_linux.cpp).
class LongWait;

// The operating system's random number generator: getrandom when the kernel has it,
// otherwise a /dev/urandom descriptor, opened once /dev/random has signalled that the pool is
// initialised, and opened again should the program take that descriptor away.
class OsRandom {
 public:
  explicit OsRandom(const SystemCalls& calls) : calls_(calls) {}
  ~OsRandom();
  OsRandom(const OsRandom&) = delete;
  OsRandom& operator=(const OsRandom&) = delete;
  OsRandom(OsRandom&&) = delete;
  OsRandom& operator=(OsRandom&&) = delete;

  // Fills `buffer` completely, or says why it could not; the bytes of a failed fill are not
  // randomness and must not be used. `waiting` hears of every wait that may last and decides
  // whether a call that a signal interrupted is repeated.
  [[nodiscard]] std::optional<SourceFailure> fill(std::span<std::uint8_t> buffer, Waiting& waiting);
  // The same, waiting without giving anything up and repeating every interrupted call.
  [[nodiscard]] std::optional<SourceFailure> fill(std::span<std::uint8_t> buffer);

  // The descriptor the fallback holds, or -1 while it holds none.
  int fallback_descriptor() const { return held_fd_.load(std::memory_order_acquire); }

  // Fork may come while another thread holds the fallback's lock (with several interpreters
  // in the process, one with a GIL of its own): the prepare step waits until it is free and
  // keeps it over the fork, and both processes then release it. The lock is held only for
  // the short steps of opening /dev/urandom, never across a wait.
  void lock_for_fork() { fallback_mutex_.lock(); }
  void unlock_after_fork() { fallback_mutex_.unlock(); }

 private:
  enum class Availability : std::uint8_t { kUndecided, kSystemCall, kFile };
  // A descriptor and the file it was opened on.
  struct OpenedFile {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
  };

  Availability probe(Waiting& waiting) const;
  std::optional<SourceFailure> fill_from_system_call(std::span<std::uint8_t> buffer,
                                                     Waiting& waiting) const;
  std::optional<SourceFailure> fill_from_file(std::span<std::uint8_t> buffer, Waiting& waiting);
  std::optional<SourceFailure> read_urandom(int fd, std::span<std::uint8_t> buffer,
                                            Waiting& waiting) const;
  bool holds_urandom(int fd) const;
  std::optional<SourceFailure> hold_urandom(int& fd, Waiting& waiting);
  std::optional<SourceFailure> wait_for_entropy(LongWait& wait) const;
  std::optional<SourceFailure> open_urandom(LongWait& wait, std::unique_lock<std::mutex>& lock,
                                            OpenedFile& opened) const;
  std::optional<SourceFailure> open_read_only(const char* path, LongWait& wait,
                                              std::unique_lock<std::mutex>* lock, int& fd) const;

  const SystemCalls& calls_;
  // Decided on first use without a lock: every thread that decides stores the same answer.
  std::atomic<Availability> availability_{Availability::kUndecided};

  // The fallback's descriptor and the file it was opened on. They change only under the
  // mutex; draws read them without it and check the file before and after every read, so
  // that a number the program has closed or reused is never read as randomness.
  std::mutex fallback_mutex_;
  std::atomic<int> held_fd_{-1};
  std::atomic<dev_t> held_device_{0};
  std::atomic<ino_t> held_inode_{0};
  // Whether a descriptor has been held, and so /dev/random has signalled: opening again after
  // the program took the descriptor away need not wait.
  std::atomic<bool> entropy_ready_{false};
};

// The source every draw of the process reads, created on first use and kept until exit.
OsRandom& process_random_source();

}  // namespace plinx::detail
