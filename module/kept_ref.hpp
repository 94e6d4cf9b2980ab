#pragma once

#include <Python.h>

#include <atomic>

#include "py_ref.hpp"

namespace pure_plinx {

// A reference made on first need and then kept for good. Several threads may find it missing
// and make one at once (no lock serialises them in a free-threaded interpreter, and even an
// interpreter's lock is given up while Python code runs): the first to store its reference
// keeps it, the others release theirs unused, and every caller goes on with the kept one. A
// reader sees either nothing or the whole object.
class KeptRef {
 public:
  KeptRef() = default;
  KeptRef(const KeptRef&) = delete;
  KeptRef& operator=(const KeptRef&) = delete;
  KeptRef(KeptRef&&) = delete;
  KeptRef& operator=(KeptRef&&) = delete;
  ~KeptRef() { Py_XDECREF(object_.load(std::memory_order_acquire)); }

  // The kept object, borrowed; null while none is.
  PyObject* get() const noexcept { return object_.load(std::memory_order_acquire); }

  // Keeps `made` unless an object is kept already, and returns the kept one, borrowed.
  PyObject* keep(PyRef made) {
    PyObject* kept = nullptr;
    if (object_.compare_exchange_strong(kept, made.get(), std::memory_order_acq_rel)) {
      return made.release();
    }
    return kept;
  }

 private:
  std::atomic<PyObject*> object_{nullptr};
};

}  // namespace pure_plinx
