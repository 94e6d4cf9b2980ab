// The module pure_plinx: multi-phase initialisation, one module object per interpreter.
#include <Python.h>

#include "failures.hpp"
#include "interpreter_state.hpp"
#include "names.hpp"
#include "plinx_type.hpp"
#include "py_ref.hpp"

namespace pure_plinx {
namespace {

// The project version, passed in by the build from its single definition in CMakeLists.txt.
constexpr const char kVersion[] = PLINX_VERSION;

// The module's __all__ list, created when the module has none yet.
PyRef all_list(PyObject* module, PyObject* all_name) {
  PyRef all = PyRef::steal(PyObject_GetAttr(module, all_name));
  if (!all) {
    PythonError error = take_error_or_resume_panic();
    if (!PyErr_GivenExceptionMatches(error.type(), PyExc_AttributeError)) throw std::move(error);
    all = PyRef::steal(PyList_New(0));
    if (!all) throw_pending_error();
    if (PyObject_SetAttr(module, all_name, all.get()) != 0) throw_pending_error();
    return all;
  }
  if (!PyList_Check(all.get())) {
    throw_new_error(PyExc_TypeError, "'%s' object cannot be converted to 'PyList'",
                    qualified_type_name(Py_TYPE(all.get())).c_str());
  }
  return all;
}

// Lists `name` in __all__ and sets it on the module.
void add_to_module(PyObject* module, InterpreterState& state, const char* name, PyObject* value) {
  PyObject* all_name = state.all_name();
  if (all_name == nullptr) throw_pending_error();
  const PyRef all = all_list(module, all_name);
  const PyRef text = PyRef::steal(PyUnicode_FromString(name));
  if (!text) throw_pending_error();
  if (PyList_Append(all.get(), text.get()) != 0) {
    PyErr_Clear();
    throw InternalFailure("could not append __name__ to __all__");
  }
  if (PyObject_SetAttr(module, text.get(), value) != 0) throw_pending_error();
}

void run_module_body(PyObject* module, InterpreterState& state) {
  const PyRef plinx_type = create_plinx_type(module);
  add_to_module(module, state, "Plinx", plinx_type.get());
  const PyRef version = PyRef::steal(PyUnicode_FromString(kVersion));
  if (!version) throw_pending_error();
  add_to_module(module, state, "__version__", version.get());
}

// The create step hands an import the module of this interpreter's earlier, completed
// import when there is one: an import after the module left sys.modules gets the same
// object back, and the body does not run twice. Otherwise it is a new, empty module.
PyObject* create_module(PyObject* spec, PyModuleDef* /*definition*/) {
  return contain([&] {
    if (PyObject* kept = InterpreterState::current().module()) return PyRef::borrow(kept).release();
    const PyRef name = PyRef::steal(PyObject_GetAttrString(spec, "name"));
    if (!name) throw_pending_error();
    PyObject* module = PyModule_NewObject(name.get());
    if (module == nullptr) throw_pending_error();
    return module;
  });
}

// Runs the body once per interpreter. The state keeps the module only when the body
// completes, so that a failed import leaves nothing behind and the next one starts over.
int exec_module(PyObject* module) {
  const PyRef done = PyRef::steal(contain([&] {
    InterpreterState& state = InterpreterState::current();
    if (state.module() != module) {
      run_module_body(module, state);
      state.keep(module);
    }
    return PyRef::borrow(Py_None).release();
  }));
  return done ? 0 : -1;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
#if PY_VERSION_HEX >= 0x030C0000
    // Nothing the module keeps is shared between interpreters but the random source, which
    // is safe without any interpreter's lock.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
#endif
#ifdef Py_mod_gil
    // Nor does anything need one within an interpreter: instances update their borrow
    // counters atomically without it, and what an interpreter's state makes on first need
    // is kept by the first thread that stores it. A free-threaded interpreter keeps its GIL
    // off on import.
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT, "pure_plinx", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace pure_plinx

PyMODINIT_FUNC PyInit_pure_plinx() { return PyModuleDef_Init(&pure_plinx::module_definition); }
