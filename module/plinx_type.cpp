#include "plinx_type.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "arguments.hpp"
#include "destiny.hpp"
#include "failures.hpp"
#include "names.hpp"
#include "plinx/engine.hpp"

namespace pure_plinx {
namespace {

// An instance holds nothing but a borrow counter: 0 when free, n > 0 while n calls share it,
// -1 while one caller holds it exclusively. Every call takes a shared borrow, and a call that
// finds the instance held exclusively fails with "Already mutably borrowed". No code path
// takes an exclusive borrow, so that failure cannot happen today; the counter stays because
// it is part of the instance layout (the object header and one word: a basic size of 24, or
// 40 under a free-threaded interpreter's longer header) that callers can see.
struct PlinxObject {
  PyObject_HEAD Py_ssize_t borrow_count;
};
static_assert(sizeof(PlinxObject) == sizeof(PyObject) + sizeof(Py_ssize_t),
              "the instance layout is the object header and a word");

constexpr Py_ssize_t kExclusivelyBorrowed = -1;

// Calls on one instance take turns under the interpreter's lock, and update the counter
// plainly. A free-threaded interpreter has no such lock: calls on a shared instance run at
// once in several threads, and each update is atomic.
#ifdef Py_GIL_DISABLED
bool take_shared_borrow(Py_ssize_t& count) {
  std::atomic_ref<Py_ssize_t> shared(count);
  Py_ssize_t seen = shared.load(std::memory_order_relaxed);
  do {
    if (seen == kExclusivelyBorrowed) return false;
  } while (!shared.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed));
  return true;
}
void give_shared_borrow_back(Py_ssize_t& count) {
  std::atomic_ref<Py_ssize_t>(count).fetch_sub(1, std::memory_order_release);
}
#else
bool take_shared_borrow(Py_ssize_t& count) {
  if (count == kExclusivelyBorrowed) return false;
  ++count;
  return true;
}
void give_shared_borrow_back(Py_ssize_t& count) { --count; }
#endif

// The type's tp_name points into this text, so it lives as long as the process.
constexpr const char kTypeName[] = "pure_plinx.Plinx";
// Short name, text signature and doc, in the layout inspect.signature() parses.
constexpr const char kInternalDoc[] = "Plinx()\n--\n\nPython 側の `Plinx` クラス。";
constexpr const char kPullDoc[] =
    "pull($self, destiny)\n--\n\n`destiny` を元に 0.0〜1.0 の浮動小数値を 1 つ引く。";

constexpr const char* kPullParameters[] = {"destiny"};
constexpr ArgumentSpec kConstructorArguments{"Plinx", "__new__", {}, 0};
constexpr ArgumentSpec kPullArguments{"Plinx", "pull", kPullParameters, 1};

PyObject* plinx_repr(PyObject* self);

// Neither the repr slot nor pull is told its class, but no class derives from Plinx: the
// receiver is a Plinx (of whichever interpreter made it) when its class's repr is this
// module's. Nothing is allocated or looked up.
bool is_plinx(PyObject* receiver) { return Py_TYPE(receiver)->tp_repr == plinx_repr; }

// Holds a shared borrow of the receiver, and a reference to it, for the length of a call.
class SharedBorrow {
 public:
  explicit SharedBorrow(PyObject* receiver) : receiver_(as_plinx(receiver)) {
    if (!take_shared_borrow(receiver_->borrow_count)) {
      throw_new_error(PyExc_RuntimeError, "Already mutably borrowed");
    }
    Py_INCREF(receiver);
  }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  SharedBorrow(SharedBorrow&&) = delete;
  SharedBorrow& operator=(SharedBorrow&&) = delete;
  ~SharedBorrow() {
    give_shared_borrow_back(receiver_->borrow_count);
    Py_DECREF(reinterpret_cast<PyObject*>(receiver_));
  }

 private:
  // Python's own call paths only ever pass a Plinx; direct calls of the slots might not.
  static PlinxObject* as_plinx(PyObject* receiver) {
    if (!is_plinx(receiver)) {
      throw_new_error(PyExc_TypeError, "'%s' object cannot be converted to 'Plinx'",
                      qualified_type_name(Py_TYPE(receiver)).c_str());
    }
    return reinterpret_cast<PlinxObject*>(receiver);
  }

  PlinxObject* receiver_;
};

// How a draw waits for the kernel in an interpreter. A wait that may last (the process's
// first need of randomness, early in boot or on the /dev fallback) runs without the
// interpreter's lock, so that the program's other threads go on meanwhile; ordinary draws
// never wait and never give the lock up. Between the retries of a wait that a signal
// interrupted, with the lock held again, the interpreter's handlers run, so that Ctrl-C
// (KeyboardInterrupt) or any handler that raises can end the draw.
class InterpreterWaiting final : public plinx::Waiting {
 public:
  void begin_long_wait() override { released_ = PyEval_SaveThread(); }
  // On CPython 3.9 to 3.13 a daemon thread that takes the lock back while the interpreter
  // finalizes ends here, unwinding through the engine.
  void end_long_wait() override { PyEval_RestoreThread(released_); }
  bool keep_waiting() override { return PyErr_CheckSignals() == 0; }

 private:
  PyThreadState* released_ = nullptr;
};

double draw(std::int64_t destiny) {
  try {
    InterpreterWaiting waiting;
    return plinx::Engine{}.pull(destiny, waiting);
  } catch (const plinx::DrawError& error) {
    throw InternalFailure(error.what());
  } catch (const plinx::DrawInterrupted&) {
    // The handler's exception ends the draw, as it would have ended Python code.
    throw_pending_error();
  }
}

PyObject* plinx_new(PyTypeObject* type, PyObject* positional, PyObject* keywords) {
  return contain([&] {
    bind_tuple_and_dict(kConstructorArguments, positional, keywords, {});
    const allocfunc allocate = type->tp_alloc != nullptr ? type->tp_alloc : PyType_GenericAlloc;
    PyObject* instance = allocate(type, 0);
    if (instance == nullptr) throw_pending_error();
    reinterpret_cast<PlinxObject*>(instance)->borrow_count = 0;
    return instance;
  });
}

PyObject* plinx_repr(PyObject* self) {
  return contain([&] {
    const SharedBorrow borrow(self);
    PyObject* text = PyUnicode_FromStringAndSize("Plinx()", 7);
    if (text == nullptr) fail_unexpected_api_error();
    return text;
  });
}

PyObject* plinx_pull(PyObject* self, PyObject* const* arguments, Py_ssize_t positional_count,
                     PyObject* keyword_names) {
  return contain([&] {
    PyObject* destiny = nullptr;
    bind_vector(kPullArguments, arguments, positional_count, keyword_names, {&destiny, 1});
    const SharedBorrow borrow(self);
    PyObject* drawn = PyFloat_FromDouble(draw(destiny_from(destiny)));
    if (drawn == nullptr) fail_unexpected_api_error();
    return drawn;
  });
}

void plinx_dealloc(PyObject* self) {
  // Instances of a heap type hold a reference to it, given back after the memory.
  PyTypeObject* type = Py_TYPE(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyMethodDef plinx_methods[] = {
    // A plain method, bound as builtin_function_or_method, whose __doc__ and
    // __text_signature__ help() shows; a METH_METHOD one binds as builtin_method, which hides
    // both.
    {"pull", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(plinx_pull)),
     METH_FASTCALL | METH_KEYWORDS, kPullDoc},
    {nullptr, nullptr, 0, nullptr},
};

// The interpreter frees a heap type's doc with PyObject_Free up to 3.12, PyMem_Free from 3.13.
#if PY_VERSION_HEX >= 0x030D0000
void* allocate_doc(std::size_t size) { return PyMem_Malloc(size); }
void free_doc(const char* doc) { PyMem_Free(const_cast<char*>(doc)); }
#else
void* allocate_doc(std::size_t size) { return PyObject_Malloc(size); }
void free_doc(const char* doc) { PyObject_Free(const_cast<char*>(doc)); }
#endif

// CPython keeps only the part after the signature when it copies a spec's doc, which loses
// __text_signature__. Putting the whole internal doc back restores it; __doc__ is already
// in the type's dictionary by then.
void restore_internal_doc(PyTypeObject* type) {
  char* doc = static_cast<char*>(allocate_doc(sizeof kInternalDoc));
  if (doc == nullptr) {
    PyErr_NoMemory();
    throw_pending_error();
  }
  std::memcpy(doc, kInternalDoc, sizeof kInternalDoc);
  free_doc(type->tp_doc);
  type->tp_doc = doc;
}

PyRef create_type(PyObject* module) {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kInternalDoc)},
      {Py_tp_new, reinterpret_cast<void*>(plinx_new)},
      {Py_tp_repr, reinterpret_cast<void*>(plinx_repr)},
      {Py_tp_methods, plinx_methods},
      {Py_tp_base, &PyBaseObject_Type},
      {Py_tp_dealloc, reinterpret_cast<void*>(plinx_dealloc)},
      {0, nullptr},
  };
  PyType_Spec spec{kTypeName, sizeof(PlinxObject), 0, Py_TPFLAGS_DEFAULT, slots};
  PyRef type = PyRef::steal(PyType_FromModuleAndSpec(module, &spec, nullptr));
  if (!type) throw_pending_error();
  restore_internal_doc(reinterpret_cast<PyTypeObject*>(type.get()));
  return type;
}

// Raises RuntimeError("An error occurred while initializing class Plinx") from `cause`.
[[noreturn]] void throw_initialization_error(PythonError cause) {
  cause.normalize();
  PyRef error = PyRef::steal(PyObject_CallFunction(
      PyExc_RuntimeError, "s", "An error occurred while initializing class Plinx"));
  if (!error) throw_pending_error();
  PyException_SetCause(error.get(), PyRef::borrow(cause.value()).release());
  throw PythonError(std::move(error));
}

}  // namespace

PyRef create_plinx_type(PyObject* module) {
  try {
    return create_type(module);
  } catch (PythonError& cause) {
    throw_initialization_error(std::move(cause));
  }
}

}  // namespace pure_plinx
