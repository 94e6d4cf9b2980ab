// clang-format off: windows.h first, for the types processthreadsapi.h uses.
#include <windows.h>
#include <processthreadsapi.h>
// clang-format on

#include "current_thread.hpp"

namespace pure_plinx {

CurrentThread current_thread() {
  // Windows knows no first thread, but a thread may carry a description (Windows 10 and
  // later), which names it.
  CurrentThread thread{"<unnamed>", static_cast<long long>(GetCurrentThreadId())};
  wchar_t* description = nullptr;
  if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &description)) && description != nullptr &&
      description[0] != L'\0') {
    const int size = WideCharToMultiByte(CP_UTF8, 0, description, -1, nullptr, 0, nullptr, nullptr);
    if (size > 1) {
      thread.name.assign(static_cast<std::size_t>(size), '\0');
      WideCharToMultiByte(CP_UTF8, 0, description, -1, thread.name.data(), size, nullptr, nullptr);
      thread.name.resize(static_cast<std::size_t>(size) - 1);
    }
  }
  LocalFree(description);
  return thread;
}

}  // namespace pure_plinx
