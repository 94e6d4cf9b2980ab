#pragma once

// The C mathematics library's functions that the operators apply, as the platform's own C
// runtime has them: a draw's last bits are that library's, and must be the ones the
// interpreter's math module computes in the same process.
//
// On Windows that is the UCRT's DLL (api-ms-win-crt-math), which python.org's CPython uses.
// A mingw-w64 toolchain (zig's, which builds the wheels) links its own sin, exp, log and the
// rest in place of the DLL's; calling through the import table's pointers (__imp_NAME)
// reaches the DLL's instead. floor, ceil and the square root are exact everywhere, and stay
// the compiler's.

#include <cmath>

#if defined(_WIN32) && defined(__MINGW32__)

// NOLINTBEGIN(bugprone-reserved-identifier): the import table's names for the DLL's functions
extern "C" {
extern double (*__imp_sin)(double);
extern double (*__imp_cos)(double);
extern double (*__imp_tan)(double);
extern double (*__imp_asin)(double);
extern double (*__imp_acos)(double);
extern double (*__imp_atan)(double);
extern double (*__imp_atan2)(double, double);
extern double (*__imp_hypot)(double, double);
extern double (*__imp_sinh)(double);
extern double (*__imp_cosh)(double);
extern double (*__imp_tanh)(double);
extern double (*__imp_exp)(double);
extern double (*__imp_log)(double);
extern double (*__imp_log2)(double);
extern double (*__imp_log10)(double);
extern double (*__imp_fmod)(double, double);
}

namespace plinx::detail::libm {

inline double sin(double x) { return __imp_sin(x); }
inline double cos(double x) { return __imp_cos(x); }
inline double tan(double x) { return __imp_tan(x); }
inline double asin(double x) { return __imp_asin(x); }
inline double acos(double x) { return __imp_acos(x); }
inline double atan(double x) { return __imp_atan(x); }
inline double atan2(double y, double x) { return __imp_atan2(y, x); }
inline double hypot(double x, double y) { return __imp_hypot(x, y); }
inline double sinh(double x) { return __imp_sinh(x); }
inline double cosh(double x) { return __imp_cosh(x); }
inline double tanh(double x) { return __imp_tanh(x); }
inline double exp(double x) { return __imp_exp(x); }
inline double log(double x) { return __imp_log(x); }
inline double log2(double x) { return __imp_log2(x); }
inline double log10(double x) { return __imp_log10(x); }
inline double fmod(double x, double y) { return __imp_fmod(x, y); }
// NOLINTEND(bugprone-reserved-identifier)

}  // namespace plinx::detail::libm

#else

namespace plinx::detail::libm {

using std::acos;
using std::asin;
using std::atan;
using std::atan2;
using std::cos;
using std::cosh;
using std::exp;
using std::fmod;
using std::hypot;
using std::log;
using std::log10;
using std::log2;
using std::sin;
using std::sinh;
using std::tan;
using std::tanh;

}  // namespace plinx::detail::libm

#endif
