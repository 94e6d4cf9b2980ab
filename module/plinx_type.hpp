#pragma once

#include <Python.h>

#include "py_ref.hpp"

namespace pure_plinx {

// Makes the Plinx class of `module`, which the class then belongs to. Throws a PythonError
// (RuntimeError "An error occurred while initializing class Plinx", caused by the underlying
// error) when it cannot be made.
PyRef create_plinx_type(PyObject* module);

}  // namespace pure_plinx
