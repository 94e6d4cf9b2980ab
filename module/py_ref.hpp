#pragma once

#include <Python.h>

#include <utility>

namespace pure_plinx {

// An owned reference to a Python object, released when the PyRef goes away. Every new
// reference the module receives lives in one of these until it is handed back to the
// interpreter with release().
//
// Releasing a reference may run Python code (a finalizer), and Python code may end the
// thread: CPython 3.9 to 3.13 end a daemon thread that wants the interpreter's lock back
// while the interpreter finalizes by unwinding its stack (pthread_exit). So what releases a
// reference lets exceptions through, rather than have the process terminated.
class PyRef {
 public:
  PyRef() noexcept = default;
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // NOLINTNEXTLINE(performance-noexcept-move-constructor): releases the reference it held
  PyRef& operator=(PyRef&& other) {
    PyRef(std::move(other)).swap(*this);
    return *this;
  }
  // NOLINTNEXTLINE(bugprone-unsafe-to-allow-exceptions): lets a thread's unwinding through
  ~PyRef() noexcept(false) { Py_XDECREF(object_); }

  // Takes over a new reference (which may be null, as after a failed API call).
  static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
  // Adds a reference of its own to a borrowed one.
  static PyRef borrow(PyObject* object) noexcept {
    Py_XINCREF(object);
    return PyRef(object);
  }

  PyObject* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Gives the reference away, typically as the return value of an entry point.
  [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
  void swap(PyRef& other) noexcept { std::swap(object_, other.object_); }

 private:
  explicit PyRef(PyObject* object) noexcept : object_(object) {}

  PyObject* object_ = nullptr;
};

}  // namespace pure_plinx
