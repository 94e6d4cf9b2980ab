/* reinitialise CYCLES PROGRAM [--subinterpreter]: embeds CPython the way plugin hosts and test
 * harnesses do that restart their interpreter, running PROGRAM in a new interpreter CYCLES
 * times in one process: Py_Initialize, the program, Py_FinalizeEx. With --subinterpreter,
 * each cycle also runs PROGRAM in a sub-interpreter (Py_NewInterpreter, the legacy settings)
 * that ends before the runtime does. Prints "cycle N" before each cycle, so a reader can tell
 * the cycles' output apart, and exits with 1 on the first cycle that fails. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Runs `program` in a new sub-interpreter, then returns to the main one. */
static int run_in_subinterpreter(const char* program) {
  PyThreadState* main_thread = PyThreadState_Get();
  PyThreadState* sub = Py_NewInterpreter();
  if (sub == NULL) return -1;
  const int result = PyRun_SimpleString(program);
  Py_EndInterpreter(sub);
  PyThreadState_Swap(main_thread);
  return result;
}

int main(int argc, char** argv) {
  const int with_subinterpreter = argc == 4 && strcmp(argv[3], "--subinterpreter") == 0;
  if (argc != 3 && !with_subinterpreter) {
    fprintf(stderr, "usage: reinitialise CYCLES PROGRAM [--subinterpreter]\n");
    return 2;
  }
  const int cycles = atoi(argv[1]);
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    printf("cycle %d\n", cycle);
    fflush(stdout);
    Py_Initialize();
    int failed = PyRun_SimpleString(argv[2]) != 0;
    if (!failed && with_subinterpreter) failed = run_in_subinterpreter(argv[2]) != 0;
    if (Py_FinalizeEx() != 0 || failed) {
      fprintf(stderr, "reinitialise: cycle %d failed\n", cycle);
      return 1;
    }
  }
  return 0;
}
