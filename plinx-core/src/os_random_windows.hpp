#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "os_random.hpp"

namespace plinx::detail {

// The call behind the random source on Windows, which tests replace to make it fail:
// BCryptGenRandom with the system's preferred generator. It returns an NTSTATUS.
class SystemRandom {
 public:
  SystemRandom() = default;
  SystemRandom(const SystemRandom&) = delete;
  SystemRandom& operator=(const SystemRandom&) = delete;
  SystemRandom(SystemRandom&&) = delete;
  SystemRandom& operator=(SystemRandom&&) = delete;
  virtual ~SystemRandom() = default;
  virtual long generate(std::uint8_t* buffer, unsigned long length) const = 0;
};

// The system's own generator.
const SystemRandom& host_system_random();

// Fills `buffer` from `random`, or says why it could not (the NTSTATUS it failed with).
std::optional<SourceFailure> fill_from(const SystemRandom& random, std::span<std::uint8_t> buffer);

}  // namespace plinx::detail
