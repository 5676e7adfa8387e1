// The fixed point of an affine map x -> g(x) = c + M x, where g is only known by
// evaluating it (each evaluation typically one assembly and one solve with a factorised
// matrix). Repeating x := g(x) needs many evaluations when M contracts slowly and none
// settles when it does not contract; the fixed point solves (I - M) x = c, which restarted
// GMRES finds in a few evaluations: the product M v is (g(s v) - g(0)) / s, or, when the
// caller can form M v itself at less cost than g, that product.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace kal {

struct AffineFixedPoint {
  std::int64_t n = 0;        // unknowns
  int maxEvaluations = 200;  // evaluations of g allowed
  int restart = 30;          // Krylov vectors of a GMRES cycle
  // Settled when max |g(x) - x| <= tolerance * max(max |g(x)|, floor).
  double tolerance = 1e-13;
  double floor = 0.0;
};

// gx := g(x) for x of n values; returns false when g does not depend on x (g(0) is then the
// answer).
using AffineMap = std::function<bool(const std::vector<double>& x, std::vector<double>& gx)>;

struct AffineFixedPointResult {
  bool settled = false;
  int evaluations = 0;
};

// Finds the fixed point of g from x = 0. When settled, `answer` holds g(x) of the last
// evaluation, which the stopping rule accepted: the last call of g was the one that gave the
// answer, so whatever g leaves behind belongs to it. Not settled when the evaluations run out,
// the GMRES cycle makes no progress (I - M singular) or g gives values that are no numbers.
AffineFixedPointResult solveAffineFixedPoint(const AffineFixedPoint& p, const AffineMap& g,
                                             std::vector<double>& answer);

// Mv := M v for v of n values (the part of g that depends on x alone).
using LinearMap = std::function<void(const std::vector<double>& v, std::vector<double>& Mv)>;

// The same search with the products given by M: g is evaluated once, at 0, and every later
// value g(x) is g(0) + M x, formed from the products of the GMRES cycles (no further call).
// Each call of M counts as an evaluation.
AffineFixedPointResult solveAffineFixedPoint(const AffineFixedPoint& p, const AffineMap& g,
                                             const LinearMap& M, std::vector<double>& answer);

}  // namespace kal
