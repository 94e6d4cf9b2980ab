#pragma once

#include <string>

namespace pure_plinx {

// The running thread, as a failure report names it: how it is called and the system's number
// for it. Each platform has its own leaf (current_thread_linux.cpp, _windows.cpp).
struct CurrentThread {
  std::string name;
  long long id;
};

CurrentThread current_thread();

}  // namespace pure_plinx
