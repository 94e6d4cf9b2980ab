// The random source on Windows: the system's preferred generator through CNG's
// BCryptGenRandom, as CPython's os.urandom reads it. It neither blocks nor is interrupted by
// signals, so a draw never waits here. ProcessPrng (bcryptprimitives.dll), which Rust and Go
// use, would save a few nanoseconds, but it is not part of the SDK's import libraries and the
// wine that the tests run under (8.0) lacks it.
#include "os_random_windows.hpp"

// clang-format off: windows.h first, for the types bcrypt.h uses.
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <string>

namespace plinx::detail {
namespace {

class HostSystemRandom final : public SystemRandom {
 public:
  long generate(std::uint8_t* buffer, unsigned long length) const override {
    return BCryptGenRandom(nullptr, buffer, length, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  }
};

// The Win32 error that an NTSTATUS stands for, through ntdll's RtlNtStatusToDosError, looked
// up rather than imported so that the module needs nothing of ntdll's import library;
// ERROR_MR_MID_NOT_FOUND where there is none.
ULONG win32_error(long status) {
  using Convert = ULONG(WINAPI*)(LONG);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      ntdll != nullptr ? GetProcAddress(ntdll, "RtlNtStatusToDosError") : nullptr));
  return convert != nullptr ? convert(status) : ERROR_MR_MID_NOT_FOUND;
}

}  // namespace

// The system's message for a failed NTSTATUS, as Python words a Windows error: the text of
// the Win32 error it stands for, without the trailing period and line break; or
// "OS Error: " and the status, as an unsigned decimal number, where there is none.
std::string system_error_text(int error_number) {
  const auto status = static_cast<long>(error_number);
  const ULONG error = win32_error(status);
  wchar_t* text = nullptr;
  const DWORD length =
      error == ERROR_MR_MID_NOT_FOUND
          ? 0
          : FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide(text != nullptr ? text : L"", length);
  LocalFree(text);
  while (!wide.empty() && (wide.back() <= L' ' || wide.back() == L'.')) wide.pop_back();
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (wide.empty() || size <= 0) return "OS Error: " + std::to_string(static_cast<ULONG>(status));
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

const SystemRandom& host_system_random() {
  static const HostSystemRandom random;
  return random;
}

std::optional<SourceFailure> fill_from(const SystemRandom& random, std::span<std::uint8_t> buffer) {
  // One call fills the whole buffer or fails; a draw asks for 8 bytes.
  const long status = random.generate(buffer.data(), static_cast<unsigned long>(buffer.size()));
  if (!BCRYPT_SUCCESS(status)) return SourceFailure{SourceFailure::Kind::kSystemError, status};
  return std::nullopt;
}

std::optional<SourceFailure> fill_from_os(std::span<std::uint8_t> buffer, Waiting& /*waiting*/) {
  return fill_from(host_system_random(), buffer);
}

}  // namespace plinx::detail
