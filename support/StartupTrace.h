#pragma once

namespace Tarnwick {

// With TARNWICK_TRACE_STARTUP set in the environment, writes "startup <wall clock ms> <thread>
// <what>" to stderr, for timing the way to a usable window against the process's start. Off, a
// call costs one test of a flag read once. Any thread may call it.
void TraceStartup(const char* what);
void TraceStartup(const char* what, const char* detail);

} // namespace Tarnwick
