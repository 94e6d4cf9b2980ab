/*
 * Tests OsRandom against ScriptedCalls, a fake SystemCalls that replays a queue of replies for
 * each kind of call, logs every call as a string and writes counter bytes on successful reads.
 * Most tests compare that log with an expected sequence. The sequence shows a single zero-length
 * system-call probe, then either getrandom with flags 0 or the /dev/urandom fallback, which is
 * reached after waiting on /dev/random and is checked with fstat before each later read. Other
 * tests cover EINTR retries, short reads, failure messages, interruption checks and the one
 * fallback descriptor that threads share. The last test draws from the real kernel through
 * process_random_source.
 */
#include "os_random.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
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
  // The value the call returns; a test can script any value, including -2 or more bytes than were
  // asked for, to reach the source's unexpected-result path.
  long result;
  // play stores this in errno even when the reply succeeds, so a successful scripted reply leaves
  // errno at 0.
  int error = 0;
};

// fails(0) and fails(-5) return -1 with an errno that is not positive, a case the source reports
// with a message of its own.
Reply fails(int error) { return Reply{-1, error}; }

// These are the descriptors open returns when its script is empty: 100 for /dev/random and 101 for
// any other path. Expected logs such as "poll 100" and "read 101 8" depend on them.
constexpr int kRandomFd = 100;
constexpr int kUrandomFd = 101;

// A file as fstat tells them apart: device and inode.
struct FileId {
  dev_t device;
  ino_t inode;
  // The defaulted comparison needs both device and inode to match.
  bool operator==(const FileId&) const = default;
};
constexpr FileId kRandomFile{5, 8};
constexpr FileId kUrandomFile{5, 9};
// It has the same device as the other two files and a different inode, so a descriptor reopened on
// it differs from /dev/urandom only by inode.
constexpr FileId kZeroFile{5, 5};

// A kernel that answers from scripts and logs every call. Calls beyond a script succeed.
// It knows which file each descriptor it handed out is open on, and tests may change that,
// as a program closing or reusing a number would.
class ScriptedCalls : public SystemCalls {
 public:
  // Each queue is consumed from the front by one kind of call, and getrandom_system_call and
  // getrandom share one queue. They are mutable because every override is const.
  mutable std::deque<Reply> getrandom_replies, open_replies, poll_replies, read_replies;
  bool getrandom_missing = false;  // every getrandom fails with ENOSYS, as on an old kernel
  // open adds an entry only when it returns a descriptor of 0 or more, close erases one, and fstat
  // reads the map. Tests edit it directly to fake a closed or reused number.
  mutable std::map<int, FileId> open_files;

  // The system call and the C library's function play the same script; the log tells them
  // apart.
  ssize_t getrandom_system_call(void* buffer, std::size_t length, unsigned flags) const override {
    // The logged text is compared verbatim, so its format (name, length, flags) is part of every
    // expected log.
    log("syscall getrandom " + std::to_string(length) + " " + std::to_string(flags));
    return play_getrandom(buffer, length);
  }
  ssize_t getrandom(void* buffer, std::size_t length, unsigned flags) const override {
    log("getrandom " + std::to_string(length) + " " + std::to_string(flags));
    return play_getrandom(buffer, length);
  }
  int open(const char* path, int flags) const override {
    // Flags other than exactly O_RDONLY | O_CLOEXEC log " ?", and then no expected log matches.
    log(std::string("open ") + path + (flags == (O_RDONLY | O_CLOEXEC) ? " ro,cloexec" : " ?"));
    const bool random = std::string_view(path) == "/dev/random";
    // The default is chosen by path; a scripted reply replaces it, e.g. Reply{102} on /dev/urandom
    // returns 102 and records it as kUrandomFile.
    const int fd = static_cast<int>(play(open_replies, random ? kRandomFd : kUrandomFd));
    const std::lock_guard lock(mutex_);
    if (fd >= 0) open_files[fd] = random ? kRandomFile : kUrandomFile;
    return fd;
  }
  int poll(pollfd* fds, nfds_t count, int timeout) const override {
    // Only the first pollfd is logged, and events other than exactly POLLIN show as " ?".
    log("poll " + std::to_string(fds[0].fd) + " " + std::to_string(count) + " " +
        std::to_string(timeout) + (fds[0].events == POLLIN ? " in" : " ?"));
    // With the script empty the result is 1, meaning one descriptor is ready.
    return static_cast<int>(play(poll_replies, 1));
  }
  ssize_t read(int fd, void* buffer, std::size_t length) const override {
    log("read " + std::to_string(fd) + " " + std::to_string(length));
    // read shares produce, and so the counter, with getrandom: bytes keep counting up across both.
    return produce(read_replies, buffer, length);
  }
  int close(int fd) const override {
    log("close " + std::to_string(fd));
    const std::lock_guard lock(mutex_);
    // It returns 0 whether or not the descriptor is in the map.
    open_files.erase(fd);
    return 0;
  }
  int fstat(int fd, struct stat* status) const override {
    log("fstat " + std::to_string(fd));
    const std::lock_guard lock(mutex_);
    const auto file = open_files.find(fd);
    // An unknown descriptor gives EBADF, which is how the kClosed case of DescriptorTakenAway
    // looks to the source.
    if (file == open_files.end()) {
      errno = EBADF;
      return -1;
    }
    status->st_dev = file->second.device;
    status->st_ino = file->second.inode;
    return 0;
  }

  // Returns a copy taken under the lock.
  std::vector<std::string> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  void forget_calls() const {
    const std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  void log(std::string call) const {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  // Pops the front reply, sets errno and returns its result. An empty script returns `success` and
  // leaves errno alone. Example: with {fails(EINTR), Reply{100}}, calls give -1 with EINTR, then
  // 100, then the default.
  long play(std::deque<Reply>& script, long success) const {
    const std::lock_guard lock(mutex_);
    if (script.empty()) return success;
    const Reply reply = script.front();
    script.pop_front();
    errno = reply.error;
    return reply.result;
  }

  ssize_t play_getrandom(void* buffer, std::size_t length) const {
    // This is checked before the script, so getrandom_replies is never consumed while
    // getrandom_missing is set.
    if (getrandom_missing) {
      errno = ENOSYS;
      return -1;
    }
    return produce(getrandom_replies, buffer, length);
  }

  ssize_t produce(std::deque<Reply>& script, void* buffer, std::size_t length) const {
    // By default the call succeeds with the full length.
    const long result = play(script, static_cast<long>(length));
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // Writes min(result, length) bytes: none for zero or negative results, and 6 for Reply{9} on a
    // 6-byte request even though 9 is returned. Replies of 3, 1 and 4 on one nonce write 1..3, 4
    // and 5..8, which together make kCounted.
    for (long i = 0; i < std::min(result, static_cast<long>(length)); ++i) {
      // The lock is taken for each byte, so concurrent fills never get the same counter value; the
      // uint8_t counter wraps after 255.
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
// The fallback's first opening: open /dev/random, poll it once (one entry, timeout -1, POLLIN),
// close it, open /dev/urandom and fstat it.
const Calls kOpenFallback = {"open /dev/random ro,cloexec", "poll 100 1 -1 in", "close 100",
                             "open /dev/urandom ro,cloexec", "fstat 101"};
// Every later draw checks that the descriptor is still open on the same file before reading.
const Calls kCheckedRead = {"fstat 101", "read 101 8"};

// Takes `a` by value and returns it with b appended.
Calls concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A failed fill is recorded as a nonfatal test failure, and the nonce is returned either way.
Nonce filled(OsRandom& source) {
  Nonce nonce{};
  if (const auto failure = source.fill(nonce)) ADD_FAILURE() << describe(*failure);
  return nonce;
}

// The message a draw fails with when the source reports this failure.
std::string failure_message(OsRandom& source) {
  // Returns the describe text with an "Error: " prefix, matching the test tables.
  Nonce nonce{};
  const auto failure = source.fill(nonce);
  return failure ? "Error: " + describe(*failure) : "no failure";
}

// The bytes the counter writes on a fresh kernel for the first full 8-byte fill.
constexpr Nonce kCounted = {1, 2, 3, 4, 5, 6, 7, 8};

// After the zero-length probe succeeds, every draw calls the library getrandom for all 8 bytes
// with flags 0, and no descriptor is held.
TEST(OsRandom, ProbesOnceThenCallsGetrandomWithFlagsZero) {
  ScriptedCalls kernel;
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);
  filled(source);
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "getrandom 8 0", "getrandom 8 0"}));
  EXPECT_EQ(source.fallback_descriptor(), -1);
}

class ProbeError : public ::testing::TestWithParam<int> {};

// Any probe errno other than ENOSYS or EPERM, including 0, keeps getrandom; the parameter list
// covers EINVAL, EFAULT, EINTR, EAGAIN, EIO and 0.
TEST_P(ProbeError, ThatIsNotEnosysOrEpermKeepsTheSystemCall) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(GetParam())};
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "getrandom 8 0"}));
}

INSTANTIATE_TEST_SUITE_P(Errnos, ProbeError,
                         ::testing::Values(EINVAL, EFAULT, EINTR, EAGAIN, EIO, 0));

class ProbeUnavailable : public ::testing::TestWithParam<int> {};

// ENOSYS or EPERM from the probe moves every later draw to /dev/urandom. The first draw reads
// right after the fstat in kOpenFallback, and the second does a fresh fstat before its read.
TEST_P(ProbeUnavailable, SwitchesToDevUrandomForTheRestOfTheSource) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(GetParam())};
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);
  filled(source);
  EXPECT_EQ(kernel.calls(),
            concat(concat(concat({"syscall getrandom 0 0"}, kOpenFallback), {"read 101 8"}),
                   kCheckedRead));
  EXPECT_EQ(source.fallback_descriptor(), kUrandomFd);
}

INSTANTIATE_TEST_SUITE_P(Errnos, ProbeUnavailable, ::testing::Values(ENOSYS, EPERM));

// Trace: the probe takes Reply{0}; EINTR repeats the 8-byte call; 3 bytes arrive and the request
// drops to 5; EINTR repeats 5; 1 byte leaves 4, and the 4-byte call completes the nonce.
TEST(OsRandom, RetriesInterruptedCallsAndCompletesShortReads) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {Reply{0}, fails(EINTR), Reply{3}, fails(EINTR), Reply{1}, Reply{4}};
  OsRandom source(kernel);
  EXPECT_EQ(filled(source), kCounted);  // bytes land in order, nothing skipped or repeated
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "getrandom 8 0", "getrandom 8 0",
                                   "getrandom 5 0", "getrandom 5 0", "getrandom 4 0"}));
}

// Besides the probe, an empty span calls nothing.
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

// Errnos with a system text show that text, 4095 has none and shows its number, and errno 0 or -5
// get their own message. A result of 0, a result of -2, or 9 bytes for a 6-byte request each count
// as unexpected.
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

// The script is: probe, then 2 of 8 bytes, then the case on the 6-byte request. The log holds no
// further call, so each case ends the fill at once.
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

// The same cases through /dev/urandom. The EINTR between them repeats the 6-byte read, and the
// third read meets the case.
TEST_P(FileReadFailure, FailsTheFillWithItsMessage) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {fails(ENOSYS)};
  kernel.read_replies = {Reply{2}, fails(EINTR), GetParam().reply};
  OsRandom source(kernel);
  EXPECT_EQ(failure_message(source), GetParam().message);
  EXPECT_EQ(kernel.calls(), concat(concat({"syscall getrandom 0 0"}, kOpenFallback),
                                   {"read 101 8", "read 101 6", "read 101 6"}));
  // The descriptor stays open for the next draw.
  EXPECT_EQ(source.fallback_descriptor(), kUrandomFd);
}

INSTANTIATE_TEST_SUITE_P(Replies, FileReadFailure, kFailureCases);

// An EINTR from open is retried. Each poll that returns -1, with EINTR or EAGAIN, is retried too,
// so the wait takes three polls.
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
                   "open /dev/urandom ro,cloexec", "fstat 101", "read 101 8"}));
}

// open_replies and poll_replies are copied into the fake's queues; an empty list leaves that call
// succeeding.
struct FallbackFailure {
  std::vector<Reply> open_replies;
  std::vector<Reply> poll_replies;
  const char* message;
  Calls calls;  // after the probe
};

class FallbackOpenFailure : public ::testing::TestWithParam<FallbackFailure> {};

// After the fallback fails to open, no descriptor is kept. The next fill goes through the whole
// opening sequence again, with no second probe.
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
  EXPECT_EQ(kernel.calls(), concat(kOpenFallback, {"read 101 8"}));
}

// Cases: open of /dev/random fails; poll fails and /dev/random is closed; or the wait succeeds and
// opening /dev/urandom fails.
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

// Eight threads make 200 fills each on one source: /dev/urandom is opened once, each fill reads 8
// bytes from 101, and 101 stays open while the source lives.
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
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "read 101 8"), 8 * 200);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 101"), 0);
}

// forget_calls inside the scope leaves only what the destructor calls, which is close of 101.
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

// Whether 101 is reused on another file or closed, the next draw's fstat fails the check. The
// source then checks again under its lock, drops 101 without closing it, and opens /dev/urandom
// straight away as 102. The third draw then uses 102 with a single fstat.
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
  EXPECT_EQ(kernel.calls(), (Calls{"fstat 101", "fstat 101", "open /dev/urandom ro,cloexec",
                                   "fstat 102", "read 102 8", "fstat 102", "read 102 8"}));
  EXPECT_EQ(source.fallback_descriptor(), 102);
}

INSTANTIATE_TEST_SUITE_P(Ways, DescriptorTakenAway,
                         ::testing::Values(TakenAway::kReused, TakenAway::kClosed));

// Counts the checks, and says to go on for the first `go_on` of them.
struct CountedCheck {
  // Static, so the plain function check() can read them; constructing a CountedCheck resets them
  // for each test.
  static inline int asked = 0;
  static inline int go_on = 0;
  static bool check() { return ++asked <= go_on; }
  explicit CountedCheck(int allowed) {
    asked = 0;
    go_on = allowed;
  }
};

// How a fill with the check `keep_waiting` ends: the kind of its failure, or none.
std::optional<SourceFailure::Kind> failure_kind(OsRandom& source, InterruptionCheck keep_waiting) {
  Nonce nonce{};
  const auto failure = source.fill(nonce, keep_waiting);
  return failure ? std::optional(failure->kind) : std::nullopt;
}

// After 3 bytes, three EINTRs come on the 5-byte request. The check allows two retries and refuses
// the third, so the fill fails as kAbandoned after three questions.
TEST(OsRandomInterruption, AsksTheCheckAfterEveryEintrAndStopsWhenItSaysSo) {
  ScriptedCalls kernel;
  kernel.getrandom_replies = {Reply{0}, Reply{3}, fails(EINTR), fails(EINTR), fails(EINTR)};
  OsRandom source(kernel);
  const CountedCheck counted(2);
  EXPECT_EQ(failure_kind(source, CountedCheck::check), SourceFailure::Kind::kAbandoned);
  EXPECT_EQ(CountedCheck::asked, 3);
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "getrandom 8 0", "getrandom 5 0",
                                   "getrandom 5 0", "getrandom 5 0"}));
}

// The check refuses at once: the first interrupted poll ends the fill, /dev/random is closed and
// nothing is kept. The next fill starts over from /dev/random.
TEST(OsRandomInterruption, AbandonedWaitOnDevRandomHoldsNothingAndStartsOverNextTime) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  kernel.poll_replies = {fails(EINTR)};
  OsRandom source(kernel);
  const CountedCheck counted(0);
  EXPECT_EQ(failure_kind(source, CountedCheck::check), SourceFailure::Kind::kAbandoned);
  EXPECT_EQ(source.fallback_descriptor(), -1);
  EXPECT_EQ(kernel.calls(), (Calls{"syscall getrandom 0 0", "open /dev/random ro,cloexec",
                                   "poll 100 1 -1 in", "close 100"}));
  kernel.forget_calls();
  filled(source);
  EXPECT_EQ(kernel.calls(), concat(kOpenFallback, {"read 101 8"}));
}

// A signal handler may draw again while the first draw waits for /dev/random: the check runs
// without the fallback's lock, or the nested draw would wait for it for good.
OsRandom* nested_source = nullptr;
// Makes a full nested fill on the same source, then says to keep waiting.
bool draw_again() {
  filled(*nested_source);
  return true;
}

// At the end the source holds 101, which the nested draw opened. 102 from the outer draw is closed
// once, and 101 is never closed.
TEST(OsRandomInterruption, CheckRunsWithoutTheLockAndTheFirstDescriptorStays) {
  ScriptedCalls kernel;
  kernel.getrandom_missing = true;
  // The outer open is interrupted; the nested draw opens 100 and 101; the outer one then
  // opens 100 and 102, and gives 102 back since 101 is held by then.
  kernel.open_replies = {fails(EINTR), Reply{kRandomFd}, Reply{kUrandomFd}, Reply{kRandomFd},
                         Reply{102}};
  OsRandom source(kernel);
  nested_source = &source;
  Nonce nonce{};
  EXPECT_EQ(source.fill(nonce, draw_again), std::nullopt);
  EXPECT_EQ(source.fallback_descriptor(), kUrandomFd);
  const Calls calls = kernel.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 102"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 101"), 0);
}

// An errno with a system text gets that text, an unknown positive errno gets "OS Error: " and its
// number, 0 and negative errnos share one message, and kUnexpected has its own.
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
  // Each byte is set to 0xA5, so a fill that wrote nothing would still equal the sentinel.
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
