#pragma once

#include <cstdint>
#include <stdexcept>

#include "plinx/bytes.hpp"
#include "plinx/waiting.hpp"

namespace plinx {

// A draw that could not complete because the random source failed. what() is the full
// message, "Error: " followed by the source's description of the failure.
class DrawError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A draw abandoned because its Waiting::keep_waiting() said so. It carries no message: whoever
// supplied the check knows why.
class DrawInterrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "draw interrupted"; }
};

// The draw engine. It has no state: every draw depends only on its arguments.
class Engine {
 public:
  // Draws a number in [0.0, 1.0] for `destiny`, mixing in 8 fresh bytes from the operating
  // system. Throws DrawError when the random source fails.
  double pull(std::int64_t destiny) const;

  // The same, telling `waiting` of the waits for the kernel and asking it whether to go on
  // after a signal. Throws DrawInterrupted when it says to stop.
  double pull(std::int64_t destiny, Waiting& waiting) const;

  // Draws with the given nonce instead of fresh randomness: a pure function of its arguments.
  double pull(std::int64_t destiny, const Nonce& nonce) const;
};

}  // namespace plinx
