// Values of a stored step for the golden-case script: the sum of `count` entries of a real
// item of the step numbered `step`, from entry `first` on with a stride, times `scale`.
// Usage: case_values <database> <step> <ITEM> <first> <stride> <count> <scale>
// Prints the value with 17 significant digits; exit code 1 when the step or item is missing.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/stored_step.h"

namespace {

// The items the cases read, by name.
const std::map<std::string, kal::item::RealItem> kItems = {
    {"RZ", kal::item::RZ},         {"URZ", kal::item::URZ},       {"NODFRC", kal::item::NODFRC},
    {"NODTMP", kal::item::NODTMP}, {"EFSTRS", kal::item::EFSTRS}, {"EPSRAT", kal::item::EPSRAT},
    {"EFEPS", kal::item::EFEPS},   {"DAMAGE", kal::item::DAMAGE},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: case_values <database> <step> <ITEM> <first> <stride> <count> <scale>\n");
    return 2;
  }
  const std::string path = argv[1];
  const int stepNo = std::atoi(argv[2]);
  const auto it = kItems.find(argv[3]);
  const long first = std::atol(argv[4]), stride = std::atol(argv[5]), count = std::atol(argv[6]);
  const double scale = std::atof(argv[7]);
  if (it == kItems.end()) {
    std::fprintf(stderr, "unknown item %s\n", argv[3]);
    return 1;
  }
  const std::vector<int> numbers = kal::test::storedStepNumbers(path);
  int index = 0;
  for (std::size_t k = 0; k < numbers.size(); ++k)
    if (numbers[k] == stepNo) index = static_cast<int>(k) + 1;
  if (index == 0) {
    std::fprintf(stderr, "no step %d in %s\n", stepNo, path.c_str());
    return 1;
  }
  const kal::test::StoredStep s = kal::test::readStep(path, index);
  const std::vector<double> v = s.real(it->second);
  double sum = 0.0;
  for (long k = 0; k < count; ++k) {
    const long i = first + k * stride;
    if (s.status != 0 || i < 1 || i > static_cast<long>(v.size())) {
      std::fprintf(stderr, "entry %ld of %s is not stored in step %d\n", i, argv[3], stepNo);
      return 1;
    }
    sum += v[static_cast<std::size_t>(i - 1)];
  }
  std::printf("%.17g\n", scale * sum);
  return 0;
}
