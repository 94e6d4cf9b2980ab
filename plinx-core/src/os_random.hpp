#pragma once

// The operating system's randomness, as a draw sees it. Each platform has its source in a
// leaf of its own: os_random_linux (getrandom, and /dev/urandom where that is refused) and
// os_random_windows (the system's preferred generator, through CNG).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "plinx/waiting.hpp"

namespace plinx::detail {

// Why the random source failed.
struct SourceFailure {
  enum class Kind {
    kSystemError,       // a positive error number of the system's, in `error_number`: errno
                        // on Linux, a system error code on Windows
    kNonPositiveErrno,  // a call failed but left no positive errno to explain why
    kUnexpected,        // a call returned something its contract rules out
    kAbandoned,         // interrupted by a signal, and the caller's check said to stop
  };
  Kind kind = Kind::kUnexpected;
  int error_number = 0;

  // The failure a call reported through errno.
  static SourceFailure from_errno(int error_number);
};

// The text after "Error: " in a draw's failure message: for a system error the system's
// own text for it, or "OS Error: " and the number where it has none (os_random.cpp).
std::string describe(const SourceFailure& failure);

// The system's own text for one of its error numbers (an errno value, or on Windows an
// NTSTATUS), or "OS Error: " and the number where it has none: each platform's leaf.
std::string system_error_text(int error_number);

// Fills `buffer` from the process's random source, or says why it could not; the bytes of a
// failed fill are not randomness and must not be used. `waiting` hears of every wait that
// may last and decides whether a call that a signal interrupted is repeated.
[[nodiscard]] std::optional<SourceFailure> fill_from_os(std::span<std::uint8_t> buffer,
                                                        Waiting& waiting);

}  // namespace plinx::detail
