// The one way the engine ends its process.
#pragma once
#include <functional>

namespace kal {

// Flushes every open unit and ends the process with the given exit code.
// When a test has installed a handler, the handler runs instead (it is expected
// to throw); if it returns, the process still ends.
[[noreturn]] void endProcess(int code);

// Installs a function that the next endProcess calls first, before the units are
// flushed (nullptr: none). It runs once.
void setEndCleanup(void (*cleanup)());

// Installs a handler that endProcess calls instead of exiting; an empty function
// restores the normal process end. Returns the handler it replaces.
std::function<void(int)> setEndHandler(std::function<void(int)> handler);

// Exception thrown by the test handler installed with throwOnEnd().
struct ProcessEnd {
  int code;
};

// Test helper: makes endProcess throw ProcessEnd{code}.
void throwOnEnd();

}  // namespace kal
