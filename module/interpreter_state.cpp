#include "interpreter_state.hpp"

#include <new>
#include <optional>
#include <utility>

#include "failures.hpp"

namespace pure_plinx {
namespace {

// The interpreter's dictionary is shared by every extension of the process; the key and the
// capsule's name are this module's own.
constexpr const char kStateKey[] = "pure_plinx.interpreter_state";

constexpr const char kPanicExceptionName[] = "pyo3_runtime.PanicException";
constexpr const char kPanicExceptionDoc[] =
    "The exception raised when the native code of pure_plinx fails internally.\n"
    "\n"
    "Like SystemExit, it derives from BaseException rather than Exception, so that it\n"
    "typically propagates all the way up the stack and makes the interpreter exit instead\n"
    "of being swallowed by an `except Exception` handler.";

void destroy_state(PyObject* capsule) {
  delete static_cast<InterpreterState*>(PyCapsule_GetPointer(capsule, kStateKey));
}

// The interpreter's dictionary; null with an error pending if it cannot be had.
PyObject* interpreter_dict() {
  PyObject* dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
  if (dict == nullptr) PyErr_NoMemory();  // the interpreter could not allocate it
  return dict;
}

// The state kept in `dict`; null without an error when there is none, and null with an error
// pending when the lookup itself failed, which must not be taken for "none".
InterpreterState* look_up(PyObject* dict) {
  const PyRef key = PyRef::steal(PyUnicode_FromString(kStateKey));
  if (!key) return nullptr;
  PyObject* capsule = PyDict_GetItemWithError(dict, key.get());
  if (capsule == nullptr) return nullptr;
  return static_cast<InterpreterState*>(PyCapsule_GetPointer(capsule, kStateKey));
}

PyObject* intern(KeptRef& slot, const char* text) {
  if (PyObject* kept = slot.get()) return kept;
  PyObject* name = PyUnicode_FromString(text);
  if (name == nullptr) return nullptr;
  PyUnicode_InternInPlace(&name);
  return slot.keep(PyRef::steal(name));
}

}  // namespace

InterpreterState* InterpreterState::find() {
  // Whatever error the caller has pending stays as it was.
  std::optional<PythonError> pending = PythonError::take_pending();
  PyObject* dict = interpreter_dict();
  InterpreterState* state = dict != nullptr ? look_up(dict) : nullptr;
  PyErr_Clear();
  if (pending) std::move(*pending).restore();
  return state;
}

InterpreterState* InterpreterState::current_or_null() {
  PyObject* dict = interpreter_dict();
  if (dict == nullptr) return nullptr;
  if (InterpreterState* state = look_up(dict)) return state;
  if (PyErr_Occurred()) return nullptr;
  auto* state = new (std::nothrow) InterpreterState;
  if (state == nullptr) {
    PyErr_NoMemory();
    return nullptr;
  }
  // The capsule owns the state from here on, and deletes it when it goes.
  const PyRef capsule = PyRef::steal(PyCapsule_New(state, kStateKey, destroy_state));
  if (!capsule) {
    delete state;
    return nullptr;
  }
  const PyRef key = PyRef::steal(PyUnicode_FromString(kStateKey));
  if (!key) return nullptr;
  // Another thread may have stored a state meanwhile: the dictionary keeps the first, which
  // every thread then uses, and this one's goes with its capsule.
  PyObject* kept = PyDict_SetDefault(dict, key.get(), capsule.get());
  if (kept == nullptr) return nullptr;
  return static_cast<InterpreterState*>(PyCapsule_GetPointer(kept, kStateKey));
}

InterpreterState& InterpreterState::current() {
  InterpreterState* state = current_or_null();
  if (state == nullptr) throw_pending_error();
  return *state;
}

PyObject* InterpreterState::panic_type() {
  if (PyObject* kept = panic_type_.get()) return kept;
  PyRef made = PyRef::steal(PyErr_NewExceptionWithDoc(kPanicExceptionName, kPanicExceptionDoc,
                                                      PyExc_BaseException, nullptr));
  if (!made) return nullptr;
  return panic_type_.keep(std::move(made));
}

PyObject* InterpreterState::all_name() { return intern(all_name_, "__all__"); }

PyObject* InterpreterState::qualname_name() { return intern(qualname_name_, "__qualname__"); }

}  // namespace pure_plinx
