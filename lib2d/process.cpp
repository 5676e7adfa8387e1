/*
 * Ends the process in a fixed order: one-time cleanup, flush of the units, installed handler,
 * close of the units, exit.
 */
#include "lib2d/process.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "lib2d/units.h"

namespace kal {

namespace {
std::function<void(int)>& endHandler() {
  static std::function<void(int)> handler;
  return handler;
}
void (*g_cleanup)() = nullptr;
}  // namespace

void setEndCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void endProcess(int code) {
  // The pointer is cleared before the call, so a cleanup that reaches endProcess again does not
  // run twice.
  if (g_cleanup) std::exchange(g_cleanup, nullptr)();
  flushAllUnits();
  if (endHandler()) endHandler()(code);
  closeAllUnits();
  std::fflush(nullptr);
  std::_Exit(code);
}

std::function<void(int)> setEndHandler(std::function<void(int)> handler) {
  return std::exchange(endHandler(), std::move(handler));
}

void throwOnEnd() {
  setEndHandler([](int code) { throw ProcessEnd{code}; });
}

}  // namespace kal
