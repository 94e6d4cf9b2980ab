# A C++20 compiler, or a message that says how to get one. The engine uses <span> and
# designated initialisers, the Python module <source_location> as well: GCC has them all from
# 11, Clang from 15 (14 lacks what libstdc++'s <source_location> is built on).
string(CONCAT PLINX_COMPILER_HINT
  "pure_plinx needs a C++20 compiler: GCC 11 or newer, or Clang 15 or newer. To install one: "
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

# Stops the configuration, saying how to get a compiler, unless `code` compiles and links.
function(plinx_require_cxx20 result code)
  check_cxx_source_compiles("${code}" ${result})
  if(NOT ${result})
    message(FATAL_ERROR "The C++ compiler ${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} "
      "${CMAKE_CXX_COMPILER_VERSION}) does not compile C++20. ${PLINX_COMPILER_HINT}")
  endif()
endfunction()

plinx_require_cxx20(PLINX_COMPILER_HAS_CXX20_CORE [[
  #include <span>
  struct Point { int x; int y; };
  int main() {
    constexpr Point point{.x = 1, .y = 2};
    const std::span<const int> none;
    return point.x - 1 + static_cast<int>(none.size());
  }]])

# The module's failure reports name their place in the source through std::source_location.
if(PLINX_BUILD_MODULE)
  plinx_require_cxx20(PLINX_COMPILER_HAS_SOURCE_LOCATION [[
    #include <source_location>
    int main() { return static_cast<int>(std::source_location::current().line()) > 0 ? 0 : 1; }]])
endif()
