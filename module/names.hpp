#pragma once

#include <Python.h>

#include <string>

namespace pure_plinx {

// The __qualname__ of `type` for messages, or "<failed to extract type name>".
std::string qualified_type_name(PyTypeObject* type);

}  // namespace pure_plinx
