#pragma once

#include <Python.h>

#include "kept_ref.hpp"

namespace pure_plinx {

// What the module keeps for one interpreter: its module object once an import has completed
// (which holds its Plinx type), the PanicException type and the interned attribute names.
// Every interpreter of the process has its own, made on first need and kept in the
// interpreter's own dictionary (PyInterpreterState_GetDict), so that it dies with that
// interpreter and no object of one interpreter ever reaches another. Threads of the
// interpreter may make it, and each of its parts, at once: the first one stored is kept, and
// every thread uses that one.
class InterpreterState {
 public:
  InterpreterState() = default;
  InterpreterState(const InterpreterState&) = delete;
  InterpreterState& operator=(const InterpreterState&) = delete;
  InterpreterState(InterpreterState&&) = delete;
  InterpreterState& operator=(InterpreterState&&) = delete;
  // Runs when the interpreter's dictionary is cleared, on the thread that ends the
  // interpreter, which is not ended by unwinding.
  ~InterpreterState() noexcept = default;

  // The running interpreter's state, made when it has none yet. Throws PythonError.
  static InterpreterState& current();
  // The same, or null with an error pending when it cannot be made.
  static InterpreterState* current_or_null();
  // The running interpreter's state, or null when it has none yet.
  static InterpreterState* find();

  // The module of the import that completed in this interpreter; null until one has.
  PyObject* module() const noexcept { return module_.get(); }
  // Keeps the module of a completed import, unless one is kept already.
  void keep(PyObject* module) { module_.keep(PyRef::borrow(module)); }

  // The PanicException type, made on first need; null with an error pending when it cannot
  // be made.
  PyObject* panic_type();
  // The PanicException type if one has been made, else null.
  PyObject* kept_panic_type() const noexcept { return panic_type_.get(); }

  // "__all__" and "__qualname__", interned on first need; null with an error pending when
  // they cannot be made.
  PyObject* all_name();
  PyObject* qualname_name();

 private:
  KeptRef module_;
  KeptRef panic_type_;
  KeptRef all_name_;
  KeptRef qualname_name_;
};

}  // namespace pure_plinx
