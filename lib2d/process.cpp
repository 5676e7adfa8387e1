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
}  // namespace

void endProcess(int code) {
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
