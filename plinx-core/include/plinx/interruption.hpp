#pragma once

namespace plinx {

// Asked after a wait for randomness was cut short by a signal (EINTR), before the call is
// repeated: true repeats it, false abandons the draw. An application with signal handlers of
// its own runs them here, so that a handler can end a draw that would otherwise wait for
// good. It may run any code, including another draw; the random source holds no lock while
// it runs.
using InterruptionCheck = bool (*)();

}  // namespace plinx
