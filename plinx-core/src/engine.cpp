/*
 * Turns a destiny into a number: the nonce's bytes come fresh from the process's random source, or
 * from the caller, and detail::draw mixes them in; a failed fill becomes an exception and is never
 * drawn from.
 */
#include "plinx/engine.hpp"

#include "os_random.hpp"
#include "pipeline.hpp"

namespace plinx {

double Engine::pull(std::int64_t destiny) const {
  Waiting waiting;
  return pull(destiny, waiting);
}

double Engine::pull(std::int64_t destiny, Waiting& waiting) const {
  Nonce nonce;
  if (const auto failure = detail::fill_from_os(nonce, waiting)) {
    // An abandoned wait becomes DrawInterrupted, with no source description attached.
    if (failure->kind == detail::SourceFailure::Kind::kAbandoned) throw DrawInterrupted();
    throw DrawError("Error: " + detail::describe(*failure));
  }
  return detail::draw(destiny, nonce);
}

double Engine::pull(std::int64_t destiny, const Nonce& nonce) const {
  return detail::draw(destiny, nonce);
}

}  // namespace plinx
