// SHA-256 on Windows from CNG, the system's own cryptography, so that the wheels need no
// OpenSSL: BCryptHash on the SHA-256 pseudo-handle (Windows 10 and later), one call a digest
// and no provider to open and keep.
#include <stdexcept>

#include "sha256.hpp"

// clang-format off: windows.h first, for the types bcrypt.h uses.
#include <windows.h>
#include <bcrypt.h>
// clang-format on

// Older SDKs' headers, and mingw-w64's, lack the pseudo-handle's name.
#ifndef BCRYPT_SHA256_ALG_HANDLE
#define BCRYPT_SHA256_ALG_HANDLE (reinterpret_cast<BCRYPT_ALG_HANDLE>(0x00000041))
#endif

namespace plinx::detail {

Digest sha256(ByteSpan input) {
  Digest digest;
  // Fails only where the system has no pseudo-handles, before Windows 10.
  const NTSTATUS status = BCryptHash(
      BCRYPT_SHA256_ALG_HANDLE, nullptr, 0, const_cast<PUCHAR>(input.data()),
      static_cast<ULONG>(input.size()), digest.data(), static_cast<ULONG>(digest.size()));
  if (!BCRYPT_SUCCESS(status)) throw std::runtime_error("SHA-256 is not available from CNG");
  return digest;
}

}  // namespace plinx::detail
