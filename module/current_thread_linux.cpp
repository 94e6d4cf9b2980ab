#include <sys/syscall.h>
#include <unistd.h>

#include "current_thread.hpp"

namespace pure_plinx {

CurrentThread current_thread() {
  // The kernel's thread id through the system call: gettid() is glibc 2.30+, and wheels are
  // built for older C libraries. The process's first thread, whose id is the process's, is
  // the one a program starts on.
  const auto id = static_cast<pid_t>(syscall(SYS_gettid));
  return {id == getpid() ? "main" : "<unnamed>", id};
}

}  // namespace pure_plinx
