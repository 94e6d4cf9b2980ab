// clang-format off: windows.h first, for the types processthreadsapi.h uses.
#include <windows.h>
#include <processthreadsapi.h>
// clang-format on

#include "current_thread.hpp"

namespace pure_plinx {

namespace {

// GetThreadDescription came with Windows 10 version 1607: looked up, so that the module
// still loads on the first releases of Windows 10, where threads have no description.
HRESULT thread_description(wchar_t** description) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
      kernel32 != nullptr ? GetProcAddress(kernel32, "GetThreadDescription") : nullptr));
  return describe != nullptr ? describe(GetCurrentThread(), description) : E_NOTIMPL;
}

}  // namespace

CurrentThread current_thread() {
  // Windows knows no first thread, but a thread may carry a description, which names it.
  CurrentThread thread{"<unnamed>", static_cast<long long>(GetCurrentThreadId())};
  wchar_t* description = nullptr;
  if (SUCCEEDED(thread_description(&description)) && description != nullptr &&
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
