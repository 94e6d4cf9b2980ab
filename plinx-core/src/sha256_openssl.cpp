// The low-level SHA256_* calls are deprecated in OpenSSL 3 in favour of EVP, but for inputs
// this short the EVP path spends most of its time on a per-call algorithm fetch: measured
// here at 180-700 ns a digest against 70 ns for a context on the stack, which needs no
// process-wide cache either.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "sha256.hpp"

namespace plinx::detail {

Digest sha256(ByteSpan input) {
  static_assert(SHA256_DIGEST_LENGTH == std::tuple_size_v<Digest>);
  SHA256_CTX context;
  Digest digest;
  // These cannot fail for an in-memory input: they only update the context.
  SHA256_Init(&context);
  SHA256_Update(&context, input.data(), input.size());
  SHA256_Final(digest.data(), &context);
  return digest;
}

}  // namespace plinx::detail
