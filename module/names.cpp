/*
 * Reads a type's __qualname__ for error messages, through the interned attribute name kept in the
 * interpreter state. Any failure along the way yields a fixed placeholder instead: a state that
 * cannot be made, a failed lookup or a name that is not a str.
 */
#include "names.hpp"

#include "failures.hpp"
#include "interpreter_state.hpp"
#include "py_ref.hpp"

namespace pure_plinx {

std::string qualified_type_name(PyTypeObject* type) {
  InterpreterState* state = InterpreterState::current_or_null();
  PyObject* attribute = state != nullptr ? state->qualname_name() : nullptr;
  const PyRef name = PyRef::steal(
      attribute != nullptr ? PyObject_GetAttr(reinterpret_cast<PyObject*>(type), attribute)
                           : nullptr);
  Py_ssize_t size = 0;
  // A __qualname__ that is not a str counts as a failure, even though no error is pending then.
  const char* utf8 =
      name && PyUnicode_Check(name.get()) ? PyUnicode_AsUTF8AndSize(name.get(), &size) : nullptr;
  if (utf8 == nullptr) {
    // The name only decorates a message, so its failure is dropped.
    drop_error_or_resume_panic();
    return "<failed to extract type name>";
  }
  return std::string(utf8, static_cast<std::size_t>(size));
}

}  // namespace pure_plinx
