/*
 * Makes the random source's failures and turns each into the text that follows "Error: " in a
 * draw's failure message.
 */
#include "os_random.hpp"

namespace plinx::detail {

SourceFailure SourceFailure::from_errno(int error_number) {
  // An errno of zero or below explains nothing, so no number is kept.
  if (error_number <= 0) return SourceFailure{Kind::kNonPositiveErrno};
  return SourceFailure{Kind::kSystemError, error_number};
}

std::string describe(const SourceFailure& failure) {
  switch (failure.kind) {
    case SourceFailure::Kind::kSystemError: return system_error_text(failure.error_number);
    case SourceFailure::Kind::kNonPositiveErrno: return "errno: did not return a positive value";
    case SourceFailure::Kind::kAbandoned: return "interrupted";
    // Falls out of the switch to the shared text below.
    case SourceFailure::Kind::kUnexpected: break;
  }
  return "unexpected situation";
}

}  // namespace plinx::detail
