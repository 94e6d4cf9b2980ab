#include "os_random_linux.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "utf8.hpp"

// glibc declares only the GNU strerror_r under _GNU_SOURCE, which g++ always defines. The
// XSI variant reports unknown error numbers and truncation as failures instead of quietly
// writing "Unknown error N", and the messages rely on that.
extern "C" int __xpg_strerror_r(  // NOLINT(bugprone-reserved-identifier): glibc's own name
    int error_number, char* buffer, std::size_t length);

// getrandom() is glibc 2.25+, and release builds target glibc 2.17: the weak reference is
// null where the C library lacks the function, and the raw system call serves instead.
extern "C" ssize_t getrandom(void* buffer, std::size_t length, unsigned int flags)
    __attribute__((weak));

namespace plinx::detail {
namespace {

class HostSystemCalls final : public SystemCalls {
 public:
  ssize_t getrandom_system_call(void* buffer, std::size_t length, unsigned flags) const override {
    return ::syscall(SYS_getrandom, buffer, length, flags);
  }
  ssize_t getrandom(void* buffer, std::size_t length, unsigned flags) const override {
    if (::getrandom == nullptr) return getrandom_system_call(buffer, length, flags);
    return ::getrandom(buffer, length, flags);
  }
  int open(const char* path, int flags) const override { return ::open(path, flags); }
  int poll(pollfd* fds, nfds_t count, int timeout) const override {
    return ::poll(fds, count, timeout);
  }
  ssize_t pread(int fd, void* buffer, std::size_t length, off_t offset) const override {
    return ::pread(fd, buffer, length, offset);
  }
  int close(int fd) const override { return ::close(fd); }
  int fstat(int fd, struct stat* status) const override { return ::fstat(fd, status); }
};

// Owns a descriptor and closes it through the same calls that opened it.
class ScopedDescriptor {
 public:
  ScopedDescriptor(const SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~ScopedDescriptor() {
    // Nothing useful can be done about a failing close of a read-only descriptor; Linux
    // releases the descriptor even then.
    calls_.close(fd_);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  ScopedDescriptor(ScopedDescriptor&&) = delete;
  ScopedDescriptor& operator=(ScopedDescriptor&&) = delete;
  int get() const { return fd_; }

 private:
  const SystemCalls& calls_;
  int fd_;
};

constexpr SourceFailure kAbandoned{SourceFailure::Kind::kAbandoned};

// How many times a fallback fill reads through a descriptor that then turns out to have been
// taken away before it gives up: only a program that keeps putting other files on the
// numbers the fallback opens, or a /dev/urandom that is itself a pipe, gets that far.
constexpr int kReadAttempts = 4;

// Repeats `call` on the unfilled rest of `buffer` until it is full. `call` has the shape of
// pread(2) without its descriptor: it takes the rest and how much of the buffer is filled,
// and returns a byte count, or -1 with errno set.
template <typename Call>
std::optional<SourceFailure> fill_with(std::span<std::uint8_t> buffer, Waiting& waiting,
                                       Call call) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const std::span<std::uint8_t> rest = buffer.subspan(filled);
    const ssize_t got = call(rest, filled);
    if (got == -1) {
      const int error_number = errno;
      if (error_number != EINTR) return SourceFailure::from_errno(error_number);
      if (!waiting.keep_waiting()) return kAbandoned;
      continue;
    }
    if (got <= 0 || static_cast<std::size_t>(got) > rest.size()) {
      return SourceFailure{SourceFailure::Kind::kUnexpected};
    }
    filled += static_cast<std::size_t>(got);
  }
  return std::nullopt;
}

// Whether a read failed the way only a descriptor that no longer is the file opened fails:
// closed (EBADF), or now a pipe, socket or terminal, which pread refuses (ESPIPE).
bool failed_on_another_file(const std::optional<SourceFailure>& failure) {
  return failure && failure->kind == SourceFailure::Kind::kSystemError &&
         (failure->error_number == EBADF || failure->error_number == ESPIPE);
}

}  // namespace

// The span of a draw's wait that may last, during which the caller's own lock is given up.
// Taking that lock back may end the thread (CPython ends a daemon thread so while it
// finalizes, by unwinding its stack): the destructor lets that through rather than have the
// process terminated.
class LongWait {
 public:
  explicit LongWait(Waiting& waiting) : waiting_(waiting) {
    waiting_.begin_long_wait();
    waiting_now_ = true;
  }
  // NOLINTNEXTLINE(bugprone-unsafe-to-allow-exceptions): lets a thread's unwinding through
  ~LongWait() noexcept(false) { end(); }
  LongWait(const LongWait&) = delete;
  LongWait& operator=(const LongWait&) = delete;
  LongWait(LongWait&&) = delete;
  LongWait& operator=(LongWait&&) = delete;

  // After a call of the wait came back with EINTR: asks the caller's check outside the wait
  // and without `lock` (when given), since the check may run any code, another draw or a
  // fork among it, and then waits again.
  bool keep_waiting(std::unique_lock<std::mutex>* lock) {
    if (lock != nullptr) lock->unlock();
    end();
    const bool go_on = waiting_.keep_waiting();
    waiting_.begin_long_wait();
    waiting_now_ = true;
    if (lock != nullptr) lock->lock();
    return go_on;
  }

 private:
  void end() {
    // Cleared first: should ending the wait unwind the thread, it must not be ended twice.
    if (!std::exchange(waiting_now_, false)) return;
    waiting_.end_long_wait();
  }

  Waiting& waiting_;
  bool waiting_now_ = false;
};

std::string system_error_text(int error_number) {
  std::array<char, 128> text{};
  if (__xpg_strerror_r(error_number, text.data(), text.size()) == 0) {
    const std::string_view message(text.data(), ::strnlen(text.data(), text.size()));
    if (is_valid_utf8(message)) return std::string(message);
  }
  return "OS Error: " + std::to_string(error_number);
}

const SystemCalls& host_system_calls() {
  // Never destroyed, like the process's random source that holds it: a static object would
  // be destroyed at exit while other threads may still be drawing.
  static const SystemCalls* const calls = new HostSystemCalls;
  return *calls;
}

OsRandom::~OsRandom() {
  if (const int fd = fallback_descriptor(); fd >= 0) calls_.close(fd);
}

std::optional<SourceFailure> OsRandom::fill(std::span<std::uint8_t> buffer) {
  Waiting waiting;
  return fill(buffer, waiting);
}

std::optional<SourceFailure> OsRandom::fill(std::span<std::uint8_t> buffer, Waiting& waiting) {
  Availability availability = availability_.load(std::memory_order_relaxed);
  if (availability == Availability::kUndecided) {
    availability = probe(waiting);
    if (availability == Availability::kUndecided) return kAbandoned;
    availability_.store(availability, std::memory_order_relaxed);
  }
  return availability == Availability::kSystemCall ? fill_from_system_call(buffer, waiting)
                                                   : fill_from_file(buffer, waiting);
}

OsRandom::Availability OsRandom::probe(Waiting& waiting) const {
  // A zero-byte request answers whether the kernel has the call (ENOSYS) and whether a
  // seccomp policy forbids it (EPERM) without consuming entropy. Any other error still
  // means the call exists, and later calls report their own errors. It must be the system
  // call itself: glibc 2.41+ answers a zero-length getrandom() without asking the kernel.
  // Like every getrandom, it waits until the kernel's pool is seeded, which early in boot
  // takes a while; an interrupted probe is asked again, so that its wait too can end.
  LongWait wait(waiting);
  std::uint8_t unused = 0;
  while (calls_.getrandom_system_call(&unused, 0, 0) == -1) {
    const int error_number = errno;
    if (error_number == ENOSYS || error_number == EPERM) return Availability::kFile;
    if (error_number != EINTR) break;
    if (!wait.keep_waiting(nullptr)) return Availability::kUndecided;
  }
  return Availability::kSystemCall;
}

std::optional<SourceFailure> OsRandom::fill_from_system_call(std::span<std::uint8_t> buffer,
                                                             Waiting& waiting) const {
  // Through the C library: the same generator as the system call, reseeded by the kernel
  // and wiped for a forked child, at a fraction of the cost where glibc serves it from the
  // vDSO.
  return fill_with(buffer, waiting, [this](std::span<std::uint8_t> rest, std::size_t) {
    return calls_.getrandom(rest.data(), rest.size(), 0);
  });
}

std::optional<SourceFailure> OsRandom::fill_from_file(std::span<std::uint8_t> buffer,
                                                      Waiting& waiting) {
  // The program may close the descriptor, or put another file on its number, at any moment,
  // also from another thread between the checks and the read. So the file is checked before
  // and after each read, and the bytes count only when both checks see the file opened; a
  // read that fails as only another file can, or a check that fails, sends the draw to
  // open /dev/urandom again. Only a swap and a swap back, both within one read, go unseen.
  int fd = fallback_descriptor();
  bool checked = fd >= 0 && holds_urandom(fd);
  std::optional<SourceFailure> failure;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (!checked) {
      if (auto opening_failure = hold_urandom(fd, waiting)) return opening_failure;
    }
    failure = read_urandom(fd, buffer, waiting);
    if (failure && failure->kind == SourceFailure::Kind::kAbandoned) return failure;
    if (!failed_on_another_file(failure) && holds_urandom(fd)) return failure;
    checked = false;  // the careful check, under the lock, decides what to read next
  }
  return failure ? failure : SourceFailure::from_errno(EBADF);
}

std::optional<SourceFailure> OsRandom::read_urandom(int fd, std::span<std::uint8_t> buffer,
                                                    Waiting& waiting) const {
  // pread, not read: a pipe, socket or terminal put on the number fails at once (ESPIPE)
  // instead of blocking the draw for good.
  return fill_with(buffer, waiting, [this, fd](std::span<std::uint8_t> rest, std::size_t filled) {
    return calls_.pread(fd, rest.data(), rest.size(), static_cast<off_t>(filled));
  });
}

bool OsRandom::holds_urandom(int fd) const {
  // The device and inode, not the device number a character device stands for: a regular
  // file bind-mounted over /dev/urandom is as good as the device. Read without the lock, the
  // pair may belong to an older descriptor than `fd`; a mismatch then only sends the draw to
  // the careful check under the lock.
  struct stat status{};
  return calls_.fstat(fd, &status) == 0 &&
         status.st_dev == held_device_.load(std::memory_order_relaxed) &&
         status.st_ino == held_inode_.load(std::memory_order_relaxed);
}

std::optional<SourceFailure> OsRandom::hold_urandom(int& fd, Waiting& waiting) {
  // Rare, and on the first need slow: the caller gives up its lock meanwhile.
  LongWait wait(waiting);
  if (!entropy_ready_.load(std::memory_order_acquire)) {
    // Without the fallback's lock, which a fork or a draw of another interpreter would
    // otherwise wait for as long as this waits. Threads that come meanwhile wait as well.
    if (auto failure = wait_for_entropy(wait)) return failure;
  }
  std::unique_lock lock(fallback_mutex_);
  fd = fallback_descriptor();
  if (fd >= 0 && holds_urandom(fd)) return std::nullopt;  // another thread got here first
  if (fd >= 0) {
    // The program closed the number, or reused it for another file (dup2 of /dev/null onto
    // it, say): it is the program's now, so it is forgotten, never closed, and a draw never
    // reads what it points to.
    held_fd_.store(-1, std::memory_order_release);
  }
  OpenedFile opened;
  if (auto failure = open_urandom(wait, lock, opened)) return failure;
  fd = fallback_descriptor();
  if (fd >= 0) {
    // Another thread opened one while this one ran a signal handler without the lock.
    calls_.close(opened.fd);
    return std::nullopt;
  }
  fd = opened.fd;
  held_device_.store(opened.device, std::memory_order_relaxed);
  held_inode_.store(opened.inode, std::memory_order_relaxed);
  held_fd_.store(fd, std::memory_order_release);
  entropy_ready_.store(true, std::memory_order_release);
  return std::nullopt;
}

std::optional<SourceFailure> OsRandom::wait_for_entropy(LongWait& wait) const {
  // /dev/urandom never blocks, even before the kernel's pool is seeded; /dev/random becomes
  // readable once it is, so waiting on it once makes every later urandom read safe.
  int fd = -1;
  if (auto failure = open_read_only("/dev/random", wait, nullptr, fd)) return failure;
  const ScopedDescriptor random_device(calls_, fd);
  pollfd request{.fd = random_device.get(), .events = POLLIN, .revents = 0};
  // Any poll that returns ends the wait: whatever it reports, a read of urandom will not
  // be any safer for waiting longer.
  while (calls_.poll(&request, 1, -1) < 0) {
    const int error_number = errno;
    if (error_number == EINTR) {
      if (!wait.keep_waiting(nullptr)) return kAbandoned;
    } else if (error_number != EAGAIN) {
      return SourceFailure::from_errno(error_number);
    }
  }
  return std::nullopt;
}

std::optional<SourceFailure> OsRandom::open_urandom(LongWait& wait,
                                                    std::unique_lock<std::mutex>& lock,
                                                    OpenedFile& opened) const {
  if (auto failure = open_read_only("/dev/urandom", wait, &lock, opened.fd)) return failure;
  struct stat status{};
  if (calls_.fstat(opened.fd, &status) != 0) {
    const SourceFailure failure = SourceFailure::from_errno(errno);
    calls_.close(opened.fd);
    return failure;
  }
  opened.device = status.st_dev;
  opened.inode = status.st_ino;
  return std::nullopt;
}

std::optional<SourceFailure> OsRandom::open_read_only(const char* path, LongWait& wait,
                                                      std::unique_lock<std::mutex>* lock,
                                                      int& fd) const {
  while ((fd = calls_.open(path, O_RDONLY | O_CLOEXEC)) < 0) {
    const int error_number = errno;
    if (error_number != EINTR) return SourceFailure::from_errno(error_number);
    if (!wait.keep_waiting(lock)) return kAbandoned;
  }
  return std::nullopt;
}

std::optional<SourceFailure> fill_from_os(std::span<std::uint8_t> buffer, Waiting& waiting) {
  return process_random_source().fill(buffer, waiting);
}

OsRandom& process_random_source() {
  // Never destroyed: other threads may still draw while the process exits.
  static OsRandom* const source = [] {
    auto* made = new OsRandom(host_system_calls());
    // Without the handlers, a fork while another thread holds the fallback's lock (a thread
    // of another interpreter, with a GIL of its own) would leave the child a lock that no
    // thread of its own will ever release, and its first fallback draw would wait for good.
    (void)::pthread_atfork([] { process_random_source().lock_for_fork(); },
                           [] { process_random_source().unlock_after_fork(); },
                           [] { process_random_source().unlock_after_fork(); });
    return made;
  }();
  return *source;
}

}  // namespace plinx::detail
