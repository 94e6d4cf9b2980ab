/*
 * Tests fill_from on Windows with ScriptedRandom, a SystemRandom double that returns a fixed
 * status, records the length it was asked for and, for a status of 0 or more, writes 1, 2, 3 and
 * so on. The checks cover one call for the whole buffer, a failure text from the system for a
 * known status, a number for a status with no text, and fresh bytes from host_system_random.
 */
#include "os_random_windows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "plinx/bytes.hpp"

namespace plinx::detail {
namespace {

// The generator's call, answering `status` and writing a running counter when that succeeds.
class ScriptedRandom : public SystemRandom {
 public:
  explicit ScriptedRandom(long status) : status_(status) {}
  long generate(std::uint8_t* buffer, unsigned long length) const override {
    // Lets a test check that one call asked for the whole nonce.
    last_length = length;
    // A negative status is treated as a failure and leaves the buffer untouched.
    if (status_ >= 0) {
      for (unsigned long i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i + 1);
    }
    return status_;
  }
  mutable unsigned long last_length = 0;

 private:
  long status_;
};

constexpr long kInvalidParameter = static_cast<long>(0xC000000DL);  // STATUS_INVALID_PARAMETER
constexpr long kNoSuchStatus = static_cast<long>(0xE0F1C0DEL);      // maps to no Win32 error

// Returns the describe text with an "Error: " prefix, or "no failure".
std::string failure_message(long status) {
  Nonce nonce{};
  const auto failure = fill_from(ScriptedRandom(status), nonce);
  return failure ? "Error: " + describe(*failure) : "no failure";
}

TEST(OsRandomWindows, FillsTheWholeBufferInOneCall) {
  const ScriptedRandom random(0);
  Nonce nonce{};
  EXPECT_EQ(fill_from(random, nonce), std::nullopt);
  EXPECT_EQ(random.last_length, 8u);
  EXPECT_EQ(nonce, (Nonce{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(OsRandomWindows, FailureCarriesTheSystemsTextForTheStatus) {
  const std::string message = failure_message(kInvalidParameter);
  // The system words it (ERROR_INVALID_PARAMETER's text, in the system's language); as
  // Python does, without the trailing period and line break.
  ASSERT_GT(message.size(), std::string("Error: ").size());
  // rfind with position 0 tests for this prefix only, and the prefix means the status had no
  // system text.
  EXPECT_EQ(message.rfind("Error: OS Error", 0), std::string::npos) << message;
  EXPECT_NE(message.back(), '.');
  // The last character is printable rather than whitespace or a line break.
  EXPECT_GT(static_cast<unsigned char>(message.back()), ' ');
}

TEST(OsRandomWindows, StatusWithoutTextIsGivenByNumber) {
  // Without a system text, the status is shown as an unsigned decimal number.
  EXPECT_EQ(failure_message(kNoSuchStatus), "Error: OS Error: 3773939934");
}

TEST(OsRandomWindows, SystemGeneratorFillsFreshBytes) {
  Nonce sentinel;
  sentinel.fill(0xA5);
  Nonce first = sentinel;
  Nonce second = sentinel;
  EXPECT_EQ(fill_from(host_system_random(), first), std::nullopt);
  EXPECT_EQ(fill_from(host_system_random(), second), std::nullopt);
  EXPECT_NE(first, sentinel);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace plinx::detail
