# A C++20 compiler, or a message that says how to get one: the engine uses <source_location>,
# <span> and designated initialisers, which GCC has from 11 and Clang from 14 (with a
# standard library of the same age).
string(CONCAT PLINX_COMPILER_HINT
  "pure_plinx needs a C++20 compiler: GCC 11 or newer, or Clang 14 or newer. To install one: "
  "on Debian and Ubuntu `apt install g++`, on Fedora and RHEL `dnf install gcc-c++`, on "
  "Alpine `apk add g++`. The CXX environment variable names the compiler to use.")

include(CheckLanguage)
check_language(CXX)
if(NOT CMAKE_CXX_COMPILER)
  message(FATAL_ERROR "No C++ compiler was found. ${PLINX_COMPILER_HINT}")
endif()
enable_language(CXX)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
  #include <source_location>
  #include <span>
  struct Point { int x; int y; };
  int main() {
    constexpr Point point{.x = 1, .y = 2};
    const std::span<const int> none;
    return static_cast<int>(std::source_location::current().line()) * 0 + point.x - 1 +
           static_cast<int>(none.size());
  }]] PLINX_COMPILER_HAS_CXX20)
if(NOT PLINX_COMPILER_HAS_CXX20)
  message(FATAL_ERROR "The C++ compiler ${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} "
    "${CMAKE_CXX_COMPILER_VERSION}) does not compile C++20. ${PLINX_COMPILER_HINT}")
endif()
