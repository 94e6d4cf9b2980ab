#include "os_random_linux.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plinx/bytes.hpp"

namespace plinx::detail {
namespace {

// What one scripted call returns: a result and, when the result is -1, an errno value.
// A positive result from getrandom or read writes that many bytes of a running counter.
struct Reply {
  long result;
  int error = 0;
};

Reply fails(int error) { return Reply{-1, error}; }

constexpr int kRandomFd = 100;
constexpr int kUrandomFd = 101;

// A file as fstat tells them apart: device and inode.
struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};
constexpr FileId kRandomFile{5, 8};
constexpr FileId kUrandomFile{5, 9};
constexpr FileId kZeroFile{5, 5};

// A kernel that answers from scripts and logs every call. Calls beyond a script succeed; a
// pread beyond its script reads what the descriptor is open on: nothing (EBADF), zeros, or
// a running counter. The kernel knows which file each descriptor it handed out is open on,
// and tests may change that, as a program closing or reusing a number would.
class ScriptedCalls : public SystemCalls {
 public:
  mutable std::deque<Reply> getrandom_replies, open_replies, poll_replies, read_replies;
  bool getrandom_missing = false;  // every getrandom fails with ENOSYS, as on an old kernel
  // Beyond its script, an open of /dev/urandom takes the lowest number from 101 on that no
  // file holds, as the kernel does, rather than 101 every time.
  bool fresh_numbers = false;
  mutable std::map<int, FileId> open_files;
  // What happens meanwhile, as other threads of the program would: while a pread reads the
  // descriptor it is given, and while a poll waits.
  std::function<void(int fd)> during_pread;
  std::function<void()> during_poll;

  // The system call and the C library's function play the same script; the log tells them
  // apart.
  ssize_t getrandom_system_call(void* buffer, std::size_t length, unsigned flags) const override {
    log("syscall getrandom " + std::to_string(length) + " " + std::to_string(flags));
    return play_getrandom(buffer, length);
  }
  ssize_t getrandom(void* buffer, std::size_t length, unsigned flags) const override {
    log("getrandom " + std::to_string(length) + " " + std::to_string(flags));
    return play_getrandom(buffer, length);
  }
  int open(const char* path, int flags) const override {
    log(std::string("open ") + path + (flags == (O_RDONLY | O_CLOEXEC) ? " ro,cloexec" : " ?"));
    const bool random = std::string_view(path) == "/dev/random";
    const std::lock_guard lock(mutex_);
    int lowest = random ? kRandomFd : kUrandomFd;
    while (!random && fresh_numbers && open_files.contains(lowest)) ++lowest;
    const int fd = static_cast<int>(play_locked(open_replies, lowest));
    if (fd >= 0) open_files[fd] = random ? kRandomFile : kUrandomFile;
    return fd;
  }
  int poll(pollfd* fds, nfds_t count, int timeout) const override {
    log("poll " + std::to_string(fds[0].fd) + " " + std::to_string(count) + " " +
        std::to_string(timeout) + (fds[0].events == POLLIN ? " in" : " ?"));
    if (during_poll) during_poll();
    return static_cast<int>(play(poll_replies, 1));
  }
  ssize_t pread(int fd, void* buffer, std::size_t length, off_t offset) const override {
    log("pread " + std::to_string(fd) + " " + std::to_string(length) + " " +
        std::to_string(offset));
    if (during_pread) during_pread(fd);
    if (!read_replies.empty()) return produce(read_replies, buffer, length);
    const std::lock_guard lock(mutex_);
    const auto file = open_files.find(fd);
    if (file == open_files.end()) {
      errno = EBADF;
      return -1;
    }
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = file->second == kZeroFile ? 0 : ++counter_;
    return static_cast<ssize_t>(length);
  }
  int close(int fd) const override {
    log("close " + std::to_string(fd));
    const std::lock_guard lock(mutex_);
    open_files.erase(fd);
    return 0;
  }
  int fstat(int fd, struct stat* status) const override {
    log("fstat " + std::to_string(fd));
    const std::lock_guard lock(mutex_);
    const auto file = open_files.find(fd);
    if (file == open_files.end()) {
      errno = EBADF;
      return -1;
    }
    status->st_dev = file->second.device;
    status->st_ino = file->second.inode;
    return 0;
  }

  std::vector<std::string> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  void log(std::string call) const {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  void forget_calls() const {
    const std::lock_guard lock(mutex_);
    calls_.clear();
  }
  // Puts `file` on the number `fd`, or closes it, as another thread of the program might.
  void put(int fd, std::optional<FileId> file) const {
    const std::lock_guard lock(mutex_);
    if (file) {
      open_files[fd] = *file;
    } else {
      open_files.erase(fd);
    }
  }

 private:
  long play(std::deque<Reply>& script, long success) const {
    const std::lock_guard lock(mutex_);
    return play_locked(script, success);
  }

  long play_locked(std::deque<Reply>& script, long success) const {
    if (script.empty()) return success;
    const Reply reply = script.front();
    script.pop_front();
    errno = reply.error;
    return reply.result;
  }

  ssize_t play_getrandom(void* buffer, std::size_t length) const {
    if (getrandom_missing) {
      errno = ENOSYS;
      return -1;
    }
    return produce(getrandom_replies, buffer, length);
  }

  ssize_t produce(std::deque<Reply>& script, void* buffer, std::size_t length) const {
    const long result = play(script, static_cast<long>(length));
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (long i = 0; i < std::min(result, static_cast<long>(length)); ++i) {
      const std::lock_guard lock(mutex_);
      bytes[i] = ++counter_;
    }
    return result;
  }

  mutable std::mutex mutex_;
  mutable std::vector<std::string> calls_;
  mutable std::uint8_t counter_ = 0;
};

using Calls = std::vector<std::string>;
const Calls kOpenFallback = {"open /dev/random ro,cloexec", "poll 100 1 -1 in", "close 100",
                             "open /dev/urandom ro,cloexec", "fstat 101"};
// A read counts only when checks before and after it find the descriptor open on the file
// that was opened.
const Calls kCheckedRead = {"fstat 101", "pread 101 8 0", "fstat 101"};
const Calls kFirstRead = {"pread 101 8 0", "fstat 101"};

Calls concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Nonce filled(OsRandom& source) {
  Nonce nonce{};
  if (const auto failure = source.fill(nonce)) ADD_FAILURE() << describe(*failure);
  return nonce;
}

// The message a draw fails with when the source reports this failure.
std::string failure_message(OsRandom& source) {
  Nonce nonce{};
  const auto failure = source.fill(nonce);
  return failure ? "Error: " + describe(*failure) : "no failure";
}

constexpr Nonce kCounted = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(OsRandom, ProbesOnceThenCallsGetrandomWithFlagsZero) {
  ScriptedCalls kernel;
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);
  filled(source);
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "getrandom 8 0", "getrandom 8 0"}));
  EXPECT_EQ(source.fallback_descriptor(), -1);
}

class ProbeError : public ::testing::TestWithParam<int> {};

TEST_P(ProbeError, ThatIsNotEnosysOrEpermKeepsTheSystemCall) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(GetParam())};
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "getrandom 8 0"}));
}

INSTANTIATE_TEST_SUITE_P(Errnos, ProbeError, ::testing::Values(EINVAL, EFAULT, EAGAIN, EIO, 0));

class ProbeUnavailable : public ::testing::TestWithParam<int> {};

TEST_P(ProbeUnavailable, SwitchesToDevUrandomForTheRestOfTheSource) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(GetParam())};
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);
  filled(source);
  EXPECT_EQ(
      kernel.calls(),
      concat(concat(concat({"syscall getrandom 0 0"}, kOpenFallback), kFirstRead), kCheckedRead));
  EXPECT_EQ(source.fallback_descriptor(), kUrandomFd);
}

INSTANTIATE_TEST_SUITE_P(Errnos, ProbeUnavailable, ::testing::Values(ENOSYS, EPERM));

TEST(OsRandom, RetriesInterruptedCallsAndCompletesShortReads) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {Reply{0}, fails(EINTR), Reply{3}, fails(EINTR), Reply{1}, Reply{4}};
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);  // bytes land in order, nothing skipped or repeated
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "getrandom 8 0", "getrandom 8 0",
                                   "getrandom 5 0", "getrandom 5 0", "getrandom 4 0"}));
}

TEST(OsRandom, FillingNothingReadsNothing) {
  ScriptedCalls kernel;
  OsRandom source(kernel);
  EXPECT_EQ(source.fill({}), std::nullopt);
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0"}));
}

struct FailureCase {
  Reply reply;
  const char* message;
};

const auto kFailureCases =
    ::testing::Values(FailureCase{fails(EIO), "Error: Input/output error"},
                      FailureCase{fails(EAGAIN), "Error: Resource temporarily unavailable"},
                      FailureCase{fails(EFAULT), "Error: Bad address"},
                      FailureCase{fails(ENOSYS), "Error: Function not implemented"},
                      FailureCase{fails(4095), "Error: OS Error: 4095"},
                      FailureCase{fails(0), "Error: errno: did not return a positive value"},
                      FailureCase{fails(-5), "Error: errno: did not return a positive value"},
                      FailureCase{Reply{0}, "Error: unexpected situation"},
                      FailureCase{Reply{-2, EIO}, "Error: unexpected situation"},
                      FailureCase{Reply{9}, "Error: unexpected situation"});

class SystemCallFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SystemCallFailure, FailsTheFillWithItsMessage) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {Reply{0}, Reply{2}, GetParam().reply};
  OsRandom source(kernel);
  EXPECT_EQ(failure_message(source), GetParam().message);
  // A failure after the probe never switches to the file fallback.
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "getrandom 8 0", "getrandom 6 0"}));
}

INSTANTIATE_TEST_SUITE_P(Replies, SystemCallFailure, kFailureCases);

class FileReadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FileReadFailure, FailsTheFillWithItsMessage) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(ENOSYS)};
  kernel.read_replies = {Reply{2}, fails(EINTR), GetParam().reply};
  OsRandom source(kernel);
  EXPECT_EQ(failure_message(source), GetParam().message);
  EXPECT_EQ(kernel.calls(),
            concat(concat({"syscall getrandom 0 0"}, kOpenFallback),
                   {"pread 101 8 0", "pread 101 6 2", "pread 101 6 2", "fstat 101"}));
  // The descriptor stays open for the next draw.
  EXPECT_EQ(source.fallback_descriptor(), kUrandomFd);
}

INSTANTIATE_TEST_SUITE_P(Replies, FileReadFailure, kFailureCases);

TEST(OsRandomFallback, RetriesInterruptedOpensAndPolls) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(EPERM)};
  kernel.open_replies = {fails(EINTR), Reply{kRandomFd}, fails(EINTR), Reply{kUrandomFd}};
  kernel.poll_replies = {fails(EINTR), fails(EAGAIN), Reply{0}};  // any return ends the wait
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);
  EXPECT_EQ(kernel.calls(),
            (Calls{"syscall getrandom 0 0", "open /dev/random ro,cloexec",
                   "open /dev/random ro,cloexec", "poll 100 1 -1 in", "poll 100 1 -1 in",
                   "poll 100 1 -1 in", "close 100", "open /dev/urandom ro,cloexec",
                   "open /dev/urandom ro,cloexec", "fstat 101", "pread 101 8 0", "fstat 101"}));
}

struct FallbackFailure {
  std::vector<Reply> open_replies;
  std::vector<Reply> poll_replies;
  const char* message;
  Calls calls;  // after the probe
};

class FallbackOpenFailure : public ::testing::TestWithParam<FallbackFailure> {};

TEST_P(FallbackOpenFailure, HoldsNoDescriptorAndTriesAgainNextTime) {
  const FallbackFailure& c = GetParam();
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(ENOSYS)};
  kernel.open_replies.assign(c.open_replies.begin(), c.open_replies.end());
  kernel.poll_replies.assign(c.poll_replies.begin(), c.poll_replies.end());
  OsRandom source(kernel);
  EXPECT_EQ(failure_message(source), c.message);
  EXPECT_EQ(kernel.calls(), concat({"syscall getrandom 0 0"}, c.calls));
  EXPECT_EQ(source.fallback_descriptor(), -1);

  kernel.forget_calls();
  EXPECT_EQ(filled(source).size(), 8u);
  EXPECT_EQ(kernel.calls(), concat(kOpenFallback, kFirstRead));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FallbackOpenFailure,
    ::testing::Values(
        FallbackFailure{{fails(ENOENT)},
                        {},
                        "Error: No such file or directory",
                        {"open /dev/random ro,cloexec"}},
        FallbackFailure{{fails(0)},
                        {},
                        "Error: errno: did not return a positive value",
                        {"open /dev/random ro,cloexec"}},
        FallbackFailure{{},
                        {fails(EINVAL)},
                        "Error: Invalid argument",
                        {"open /dev/random ro,cloexec", "poll 100 1 -1 in", "close 100"}},
        FallbackFailure{{},
                        {fails(ENOMEM)},
                        "Error: Cannot allocate memory",
                        {"open /dev/random ro,cloexec", "poll 100 1 -1 in", "close 100"}},
        FallbackFailure{{Reply{kRandomFd}, fails(EACCES)},
                        {},
                        "Error: Permission denied",
                        {"open /dev/random ro,cloexec", "poll 100 1 -1 in", "close 100",
                         "open /dev/urandom ro,cloexec"}}));

TEST(OsRandomFallback, OpensOneDescriptorForManyThreads) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  OsRandom source(kernel);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&source] {
      for (int i = 0; i < 200; ++i) filled(source);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const Calls calls = kernel.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "open /dev/urandom ro,cloexec"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pread 101 8 0"), 8 * 200);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 101"), 0);
}

TEST(OsRandomFallback, SourceClosesItsDescriptorWhenDestroyed) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(ENOSYS)};
  {
    OsRandom source(kernel);
    filled(source);
    kernel.forget_calls();
  }
  EXPECT_EQ(kernel.calls(), (Calls{"close 101"}));
}

// What a program may do to the fallback's descriptor behind the source's back.
enum class TakenAway { kReused, kClosed };

class DescriptorTakenAway : public ::testing::TestWithParam<TakenAway> {};

TEST_P(DescriptorTakenAway, IsForgottenUnclosedAndUrandomOpenedAgainWithoutWaiting) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  kernel.open_replies = {Reply{kRandomFd}, Reply{kUrandomFd}, Reply{102}};
  OsRandom source(kernel);
  filled(source);
  if (GetParam() == TakenAway::kReused) {
    kernel.open_files[kUrandomFd] =
        kZeroFile;  // closed, and the number reopened on a file of zeros
  } else {
    kernel.open_files.erase(kUrandomFd);  // os.closerange(3, ...)
  }
  kernel.forget_calls();
  filled(source);
  filled(source);
  // Checked once without the lock and once with it; then /dev/urandom again, not /dev/random.
  EXPECT_EQ(kernel.calls(),
            (Calls{"fstat 101", "fstat 101", "open /dev/urandom ro,cloexec", "fstat 102",
                   "pread 102 8 0", "fstat 102", "fstat 102", "pread 102 8 0", "fstat 102"}));
  EXPECT_EQ(source.fallback_descriptor(), 102);
}

INSTANTIATE_TEST_SUITE_P(Ways, DescriptorTakenAway,
                         ::testing::Values(TakenAway::kReused, TakenAway::kClosed));

// Eight threads filling at once while another keeps taking the descriptor away, in one of the
// two ways a program can. No fill ever hands out the zeros of a file put on the number; a
// fill may give up (Bad file descriptor) only after its every read was spoiled. Run under
// ThreadSanitizer too (tools/run-sanitizers.sh).
class TakenAwayMeanwhile : public ::testing::TestWithParam<TakenAway> {};

TEST_P(TakenAwayMeanwhile, ManyThreadsNeverReadAnotherFile) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  kernel.fresh_numbers = true;
  OsRandom source(kernel);
  filled(source);
  std::atomic<bool> drawing{true};
  std::thread thief([&] {
    while (drawing.load()) {
      const int fd = source.fallback_descriptor();
      kernel.put(fd, GetParam() == TakenAway::kReused ? std::optional(kZeroFile) : std::nullopt);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  constexpr Nonce kZeros{};
  std::atomic<int> filled_count{0}, zeros{0}, gave_up{0}, other{0};
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        Nonce nonce{};
        const auto failure = source.fill(nonce);
        if (!failure) {
          ++filled_count;
          zeros += nonce == kZeros;
        } else if (describe(*failure) == "Bad file descriptor") {
          ++gave_up;
        } else {
          ++other;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  drawing = false;
  thief.join();
  EXPECT_EQ(zeros.load(), 0);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(filled_count.load() + gave_up.load(), 8 * 500);
}

INSTANTIATE_TEST_SUITE_P(Ways, TakenAwayMeanwhile,
                         ::testing::Values(TakenAway::kReused, TakenAway::kClosed));

// A caller's Waiting that logs what it is told in the kernel's log, so that the tests see it
// among the system calls, and says to go on after the first `go_on` signals.
class LoggedWaiting : public Waiting {
 public:
  LoggedWaiting(const ScriptedCalls& kernel, int go_on) : kernel_(kernel), go_on_(go_on) {}
  void begin_long_wait() override { kernel_.log("begin long wait"); }
  void end_long_wait() override { kernel_.log("end long wait"); }
  bool keep_waiting() override {
    kernel_.log("keep waiting?");
    return asked_++ < go_on_;
  }

 private:
  const ScriptedCalls& kernel_;
  int go_on_;
  int asked_ = 0;
};

// How a fill with `waiting` ends: the kind of its failure, or none.
std::optional<SourceFailure::Kind> failure_kind(OsRandom& source, Waiting& waiting) {
  Nonce nonce{};
  const auto failure = source.fill(nonce, waiting);
  return failure ? std::optional(failure->kind) : std::nullopt;
}

TEST(OsRandomInterruption, AsksAfterEveryEintrOutsideAnyLongWaitAndStopsWhenTold) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {Reply{0}, Reply{3}, fails(EINTR), fails(EINTR), fails(EINTR)};
  OsRandom source(kernel);
  LoggedWaiting waiting(kernel, 2);
  EXPECT_EQ(failure_kind(source, waiting), SourceFailure::Kind::kAbandoned);
  // The probe may wait for the kernel's pool; ordinary draws give nothing up.
  EXPECT_EQ(kernel.calls(),
            (Calls{"begin long wait", "syscall getrandom 0 0", "end long wait", "getrandom 8 0",
                   "getrandom 5 0", "keep waiting?", "getrandom 5 0", "keep waiting?",
                   "getrandom 5 0", "keep waiting?"}));
}

TEST(OsRandomInterruption, InterruptedProbeIsAskedAgainOrLeavesTheDecisionOpen) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(EINTR), fails(EINTR), fails(EINTR), fails(ENOSYS)};
  OsRandom source(kernel);
  LoggedWaiting waiting(kernel, 1);
  EXPECT_EQ(failure_kind(source, waiting), SourceFailure::Kind::kAbandoned);
  const Calls asked_once = {"begin long wait", "syscall getrandom 0 0", "end long wait",
                            "keep waiting?",   "begin long wait",       "syscall getrandom 0 0",
                            "end long wait",   "keep waiting?",         "begin long wait",
                            "end long wait"};
  EXPECT_EQ(kernel.calls(), asked_once);
  // Nothing was decided: the next draw probes again, and its answer stands.
  kernel.forget_calls();
  EXPECT_EQ(filled(source), kCounted);
  EXPECT_EQ(kernel.calls(), concat({"syscall getrandom 0 0", "syscall getrandom 0 0"},
                                   concat(kOpenFallback, kFirstRead)));
}

TEST(OsRandomInterruption, FallbackOpensInOneLongWaitAndAsksBetweenItsParts) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  kernel.open_replies = {fails(EINTR), Reply{kRandomFd}, fails(EINTR), Reply{kUrandomFd}};
  kernel.poll_replies = {fails(EINTR), Reply{1}};
  OsRandom source(kernel);
  LoggedWaiting waiting(kernel, 3);
  EXPECT_EQ(failure_kind(source, waiting), std::nullopt);
  const Calls pause = {"end long wait", "keep waiting?", "begin long wait"};
  Calls expected = {"begin long wait", "syscall getrandom 0 0", "end long wait", "begin long wait",
                    "open /dev/random ro,cloexec"};
  expected = concat(concat(expected, pause), {"open /dev/random ro,cloexec", "poll 100 1 -1 in"});
  expected = concat(concat(expected, pause),
                    {"poll 100 1 -1 in", "close 100", "open /dev/urandom ro,cloexec"});
  expected = concat(concat(expected, pause), {"open /dev/urandom ro,cloexec", "fstat 101",
                                              "end long wait", "pread 101 8 0", "fstat 101"});
  EXPECT_EQ(kernel.calls(), expected);
  // Once a descriptor is held, draws run straight through.
  kernel.forget_calls();
  EXPECT_EQ(failure_kind(source, waiting), std::nullopt);
  EXPECT_EQ(kernel.calls(), kCheckedRead);
}

TEST(OsRandomInterruption, AbandonedWaitOnDevRandomHoldsNothingAndStartsOverNextTime) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  kernel.poll_replies = {fails(EINTR)};
  OsRandom source(kernel);
  LoggedWaiting waiting(kernel, 0);
  EXPECT_EQ(failure_kind(source, waiting), SourceFailure::Kind::kAbandoned);
  EXPECT_EQ(source.fallback_descriptor(), -1);
  const Calls calls = kernel.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 100"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "open /dev/urandom ro,cloexec"), 0);
  kernel.forget_calls();
  filled(source);
  EXPECT_EQ(kernel.calls(), concat(kOpenFallback, kFirstRead));
}

// A signal handler may draw again while the first draw opens /dev/urandom: the check runs
// without the fallback's lock, or the nested draw would wait for it for good.
class DrawingAgain : public Waiting {
 public:
  explicit DrawingAgain(OsRandom& source) : source_(source) {}
  bool keep_waiting() override {
    filled(source_);
    return true;
  }

 private:
  OsRandom& source_;
};

TEST(OsRandomInterruption, CheckRunsWithoutTheLockAndTheFirstDescriptorStays) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  // The outer draw waits on 100, and its open of /dev/urandom is interrupted; the nested draw
  // waits on 100 and opens 101; the outer one then opens 102, and gives it back since 101 is
  // held by then.
  kernel.open_replies = {Reply{kRandomFd}, fails(EINTR), Reply{kRandomFd}, Reply{kUrandomFd},
                         Reply{102}};
  OsRandom source(kernel);
  DrawingAgain waiting(source);
  EXPECT_EQ(failure_kind(source, waiting), std::nullopt);
  EXPECT_EQ(source.fallback_descriptor(), kUrandomFd);
  const Calls calls = kernel.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 102"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 101"), 0);
}

// While one thread waits for /dev/random, the lock that a fork takes is free, and another
// thread's draw can wait beside it.
TEST(OsRandomFallback, WaitForDevRandomHoldsNoLock) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  OsRandom source(kernel);
  bool first_poll = true;
  kernel.during_poll = [&] {
    if (!std::exchange(first_poll, false)) return;
    std::thread other([&] {
      source.lock_for_fork();
      source.unlock_after_fork();
      filled(source);
    });
    other.join();
  };
  filled(source);
  const Calls calls = kernel.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "poll 100 1 -1 in"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "open /dev/urandom ro,cloexec"), 1);
}

// A program thread that puts another file on the descriptor's number while a draw reads it:
// whatever the read returned is thrown away, and /dev/urandom is opened again.
struct Theft {
  const char* name;
  std::function<void(ScriptedCalls&, int fd)> take;
  std::optional<Reply> read_reply;
};

class DescriptorTakenDuringTheRead : public ::testing::TestWithParam<Theft> {};

TEST_P(DescriptorTakenDuringTheRead, ThrowsTheBytesAwayAndReadsAFreshDescriptor) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  kernel.open_replies = {Reply{kRandomFd}, Reply{kUrandomFd}, Reply{102}};
  OsRandom source(kernel);
  filled(source);
  kernel.forget_calls();
  bool taken = false;
  kernel.during_pread = [&](int fd) {
    if (!std::exchange(taken, true)) GetParam().take(kernel, fd);
  };
  if (const std::optional<Reply>& reply = GetParam().read_reply) kernel.read_replies = {*reply};
  // The bytes come from the read through 102 alone, not the zeros nor a failed read.
  EXPECT_EQ(filled(source), (Nonce{9, 10, 11, 12, 13, 14, 15, 16}));
  // After a failed read the next check is the careful one, under the lock; 101 is never
  // closed, since its number is the program's now.
  Calls expected = {"fstat 101", "pread 101 8 0"};
  if (!GetParam().read_reply) expected.emplace_back("fstat 101");
  EXPECT_EQ(kernel.calls(), concat(expected, {"fstat 101", "open /dev/urandom ro,cloexec",
                                              "fstat 102", "pread 102 8 0", "fstat 102"}));
  EXPECT_EQ(source.fallback_descriptor(), 102);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DescriptorTakenDuringTheRead,
    ::testing::Values(
        Theft{"ZerosPutOnIt",
              [](ScriptedCalls& kernel, int fd) { kernel.open_files[fd] = kZeroFile; },
              {}},
        Theft{"Closed", [](ScriptedCalls& kernel, int fd) { kernel.open_files.erase(fd); },
              fails(EBADF)},
        Theft{"PipePutOnIt",
              [](ScriptedCalls& kernel, int fd) { kernel.open_files[fd] = FileId{12, 34}; },
              fails(ESPIPE)}),
    [](const ::testing::TestParamInfo<Theft>& theft) { return std::string(theft.param.name); });

TEST(OsRandomFallback, UrandomThatIsAPipeFailsAfterAFewTries) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  kernel.read_replies = {fails(ESPIPE), fails(ESPIPE), fails(ESPIPE), fails(ESPIPE)};
  OsRandom source(kernel);
  EXPECT_EQ(failure_message(source), "Error: Illegal seek");
  const Calls calls = kernel.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "pread 101 8 0"), 4);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "open /dev/urandom ro,cloexec"), 1);
  EXPECT_EQ(source.fallback_descriptor(), kUrandomFd);
}

TEST(OsRandomDescription, NamesEachKindOfFailure) {
  EXPECT_EQ(describe(SourceFailure::from_errno(EPERM)), "Operation not permitted");
  EXPECT_EQ(describe(SourceFailure::from_errno(100000)), "OS Error: 100000");
  EXPECT_EQ(describe(SourceFailure::from_errno(0)), "errno: did not return a positive value");
  EXPECT_EQ(describe(SourceFailure::from_errno(-1)), "errno: did not return a positive value");
  EXPECT_EQ(describe(SourceFailure{SourceFailure::Kind::kUnexpected}), "unexpected situation");
}

TEST(OsRandomKernel, FillsFreshBytesEveryTime) {
  // A sentinel fill shows the bytes were written; two fills equal by chance: 2^-64.
  Nonce sentinel;
  sentinel.fill(0xA5);
  Nonce first = sentinel;
  Nonce second = sentinel;
  EXPECT_EQ(process_random_source().fill(first), std::nullopt);
  EXPECT_EQ(process_random_source().fill(second), std::nullopt);
  EXPECT_NE(first, sentinel);
  EXPECT_NE(second, sentinel);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace plinx::detail
