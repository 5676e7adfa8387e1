// The listing of a test: the lines the engine writes on unit 6, captured in a string.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lib2d/process.h"
#include "lib2d/units.h"

namespace kal::test {

// Captures the listing in `listing` for the object's lifetime.
class ListingCapture {
 public:
  ListingCapture() { setListingSink(&listing); }
  ~ListingCapture() { setListingSink(nullptr); }
  ListingCapture(const ListingCapture&) = delete;
  ListingCapture& operator=(const ListingCapture&) = delete;
  std::string listing;
};

// The fixture of the tests that read the listing: `listing` holds the lines of the test,
// and a routine that would end the run throws ProcessEnd instead. Both are undone after
// the test.
class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listing.clear();
    setListingSink(&listing);
    previousEnd = setEndHandler([](int code) { throw ProcessEnd{code}; });
  }
  void TearDown() override {
    setListingSink(nullptr);
    setEndHandler(previousEnd);
  }
  std::string listing;
  std::function<void(int)> previousEnd;
};

// How often `what` occurs in `text` (overlapping occurrences counted).
inline int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace kal::test
