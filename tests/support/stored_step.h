// A step read back from a simulation database with the engine's own reader, its items
// reached through the directories stored with it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fem2d/common/item_names.h"

namespace kal::test {

struct StoredStep {
  int status = -1;  // database status of the read (0: read)
  int stepNo = 0;
  std::vector<double> header;  // the step header (STEPHDR)
  std::vector<std::int32_t> iw;
  std::vector<double> rw;
  // The values of a real item, from its stored position to the next item's.
  std::vector<double> real(item::RealItem k) const;
  // The first n values of an integer item (empty when they lie outside the stored part).
  std::vector<std::int32_t> integer(item::IntItem k, int n) const;
};

// Reads the step at position `index` of the step table (1-based; 0: the last step).
StoredStep readStep(const std::filesystem::path& path, int index = 0);
// The last step of the database.
inline StoredStep lastStep(const std::filesystem::path& path) { return readStep(path, 0); }
// The step numbers of the step table, in table order (empty when it cannot be read).
std::vector<int> storedStepNumbers(const std::filesystem::path& path);

}  // namespace kal::test
