/*
 * Moves Python errors between the interpreter and C++ exceptions. PythonError takes the pending
 * error out, in one of two layouts chosen by interpreter version, and restore() puts it back.
 * take_error_or_resume_panic sits under every failing call: when the taken error is this
 * interpreter's own PanicException, it prints a notice and traceback and throws ResumedPanic
 * instead. report_internal_failure and raise_panic serve contain(): the first writes the one-line
 * report, the second sets a fresh PanicException.
 */
#include "failures.hpp"

#include <cstdarg>

#include "current_thread.hpp"
#include "interpreter_state.hpp"

namespace pure_plinx {
namespace {

constexpr const char kUnwrappedPanicMessage[] = "Unwrapped panic from Python code";
constexpr const char kResumeNotice[] =
    "pure_plinx: a PanicException raised earlier came back through Python code.\n"
    "pure_plinx: resuming it as an internal failure; its Python traceback follows.\n";

// The message of a PanicException that came back from Python code: its str(), or a fixed
// text when it has none to give.
std::string panic_message(PyObject* exception) {
  if (exception == nullptr) return kUnwrappedPanicMessage;
  const PyRef text = PyRef::steal(PyObject_Str(exception));
  Py_ssize_t size = 0;
  const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
  // Either step may fail: str() itself or its UTF-8 form. The error is cleared so the fixed text
  // comes back with nothing pending.
  if (utf8 == nullptr) {
    PyErr_Clear();
    return kUnwrappedPanicMessage;
  }
  return std::string(utf8, static_cast<std::size_t>(size));
}

// The message is read before restore() hands the exception back. PyErr_PrintEx then prints and
// clears the restored error, so contain() meets ResumedPanic with nothing pending and can set a
// new PanicException.
[[noreturn]] void resume_panic(PythonError error) {
  error.normalize();
  std::string message = panic_message(error.value());
  PySys_WriteStderr("%s", kResumeNotice);
  std::move(error).restore();
  PyErr_PrintEx(0);
  throw ResumedPanic(std::move(message));
}

}  // namespace

#if PY_VERSION_HEX >= 0x030C0000

PythonError::PythonError(PyRef exception) noexcept : exception_(std::move(exception)) {}

std::optional<PythonError> PythonError::take_pending() noexcept {
  PyRef exception = PyRef::steal(PyErr_GetRaisedException());
  if (!exception) return std::nullopt;
  return PythonError(std::move(exception));
}

PyObject* PythonError::type() const noexcept {
  return reinterpret_cast<PyObject*>(Py_TYPE(exception_.get()));
}

// From 3.12 on, a taken exception is already an instance, so there is nothing to do.
void PythonError::normalize() {}

PyObject* PythonError::value() const noexcept { return exception_.get(); }

void PythonError::restore() && noexcept { PyErr_SetRaisedException(exception_.release()); }

#else

// The type comes from the instance and the traceback from the exception itself, so the three-part
// layout starts out normalized.
PythonError::PythonError(PyRef exception) noexcept
    : type_(PyRef::borrow(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())))),
      traceback_(PyRef::steal(PyException_GetTraceback(exception.get()))) {
  value_ = std::move(exception);
}

std::optional<PythonError> PythonError::take_pending() noexcept {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PythonError error(PyRef::steal(type), PyRef::steal(value), PyRef::steal(traceback));
  // PyErr_Fetch leaves all three null when nothing is pending, so a null type alone means no
  // error.
  if (!error.type_) return std::nullopt;
  return error;
}

PyObject* PythonError::type() const noexcept { return type_.get(); }

// Each part is released for the call and taken back afterwards, because PyErr_NormalizeException
// may replace any of the three references.
void PythonError::normalize() {
  PyObject* type = type_.release();
  PyObject* value = value_.release();
  PyObject* traceback = traceback_.release();
  PyErr_NormalizeException(&type, &value, &traceback);
  type_ = PyRef::steal(type);
  value_ = PyRef::steal(value);
  traceback_ = PyRef::steal(traceback);
}

PyObject* PythonError::value() const noexcept { return value_.get(); }

void PythonError::restore() && noexcept {
  PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

#endif

PythonError take_error_or_resume_panic() {
  std::optional<PythonError> pending = PythonError::take_pending();
  // A call failed without setting an error. PyErr_SetString leaves one pending whatever
  // happens (a MemoryError at worst), so this runs at most once.
  while (!pending) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    pending = PythonError::take_pending();
  }
  PythonError error = std::move(*pending);
  // Identity, not a subclass check: nothing can derive from the type without holding it, and
  // only this interpreter's own panics are resumed.
  const InterpreterState* state = InterpreterState::find();
  // Nothing is created here. If no PanicException type was ever made, none can be pending, so a
  // null type skips the check.
  PyObject* const panic = state != nullptr ? state->kept_panic_type() : nullptr;
  if (panic != nullptr && error.type() == panic) resume_panic(std::move(error));
  return error;
}

void drop_error_or_resume_panic() {
  if (PyErr_Occurred()) (void)take_error_or_resume_panic();
}

void throw_pending_error() { throw take_error_or_resume_panic(); }

void throw_new_error(PyObject* type, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  PyErr_FormatV(type, format, arguments);
  va_end(arguments);
  throw_pending_error();
}

// PyErr_PrintEx prints the pending error and clears it, so the InternalFailure leaves the
// interpreter with no error set.
void fail_unexpected_api_error(std::source_location where) {
  PyErr_PrintEx(0);
  throw InternalFailure("Python API call failed", where);
}

void report_internal_failure(const InternalFailure& failure) {
  const std::source_location& where = failure.where();
  const CurrentThread thread = current_thread();
  PySys_FormatStderr("pure_plinx: internal failure in thread '%s' (%lld) at %s:%u: %s\n",
                     thread.name.c_str(), thread.id, where.file_name(),
                     static_cast<unsigned>(where.line()), failure.message().c_str());
}

void raise_panic(const std::string& message) {
  // Whatever was pending belongs to the failure being replaced; creating the exception
  // below must not run with an error set.
  PyErr_Clear();
  InterpreterState* state = InterpreterState::current_or_null();
  PyObject* type = state != nullptr ? state->panic_type() : nullptr;
  // Each early return leaves pending the error its failed step set, so an error is pending
  // whichever way this ends.
  if (type == nullptr) return;
  const PyRef text = PyRef::steal(
      PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return;
  PyRef instance = PyRef::steal(PyObject_CallOneArg(type, text.get()));
  if (!instance) return;
  // restore() passes the new reference on to the interpreter, so the instance needs no release
  // here.
  PythonError(std::move(instance)).restore();
}

}  // namespace pure_plinx
