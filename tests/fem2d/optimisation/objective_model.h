// A small model for the objective evaluators, built in plain vectors: nodes, 4-node
// elements, objects, boundary records of node lists or curve entities, and the sensitivity
// arrays; view() gives the evaluators' ObjectiveModel and sets the model sizes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/die_words.h"
#include "fem2d/common/object_table.h"
#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/optimisation/objective_tools.h"

namespace kal::test {

// Builds a finite-element model step by step in flat arrays, where each builder appends one row
// and returns its 1-based number for use in later calls. Elements and node lists refer to node
// numbers, and objects to ranges of node, element and boundary numbers. Sensitivity arrays are
// sized from the nodes and elements present, so they come after those. view() comes last, because
// its views point into the vectors and a later append may move the storage. The evaluation tail
// takes the result separately.
struct ObjectiveTestModel {
  static constexpr int kBndryWords = 80;
  std::vector<double> rz, urz, bndry, crvent, efeps, nodtmp, elmsts, efstrs, noddtm;
  std::vector<double> sennod, senelm, rec;
  std::vector<std::int32_t> objtbl, bndnod, nodcod, elmcon, cnpair;
  // ldStress is the number of stress words element() appends, so a change after the first element
  // would break the row length that view() passes on.
  int ldSenNod = 1, ldSenElm = 1, ldStress = 4;

  std::int32_t node(double x, double y, std::int32_t cx = 0, std::int32_t cy = 0) {
    rz.insert(rz.end(), {x, y});
    urz.insert(urz.end(), {0.0, 0.0});
    nodcod.insert(nodcod.end(), {cx, cy});
    nodtmp.push_back(0.0);
    noddtm.push_back(0.0);
    return static_cast<std::int32_t>(rz.size() / 2);
  }
  std::int32_t element(std::array<std::int32_t, 4> n, double strain = 0.0) {
    elmcon.insert(elmcon.end(), n.begin(), n.end());
    efeps.push_back(strain);
    efstrs.push_back(0.0);
    elmsts.insert(elmsts.end(), static_cast<std::size_t>(ldStress), 0.0);
    return static_cast<std::int32_t>(efeps.size());
  }
  // Boundary record of a node list (closed: the first node is repeated at the end).
  std::int32_t nodeBoundary(const std::vector<std::int32_t>& nodes, int kind = 3) {
    const std::int32_t b = newBoundary(kind);
    // The count includes the repeated closing node: {1, 2, 3, 6, 5, 4} stores 7.
    rowWord(b, dw::nodeCount) = static_cast<double>(nodes.size() + 1);
    // Taken before the insert, as the 1-based position of the list's first node; after a first
    // list of 7 entries the next one starts at 8.
    rowWord(b, dw::firstNode) = static_cast<double>(bndnod.size() + 1);
    bndnod.insert(bndnod.end(), nodes.begin(), nodes.end());
    bndnod.push_back(nodes.front());
    return b;
  }
  // Boundary record of curve entities (six values each).
  std::int32_t curveBoundary(const std::vector<double>& ents) {
    const std::int32_t b = newBoundary(1);
    rowWord(b, dw::entityCount) = static_cast<double>(ents.size() / 6);
    // A position in values, not an entity number: after four entities (24 values) the next record
    // starts at 25.
    rowWord(b, dw::firstEntity) = static_cast<double>(crvent.size() + 1);
    crvent.insert(crvent.end(), ents.begin(), ents.end());
    return b;
  }
  // Object with its node, element and boundary ranges (0: none).
  std::int32_t object(std::int32_t type, std::int32_t n1, std::int32_t n2, std::int32_t e1,
                      std::int32_t e2, std::int32_t b1, std::int32_t b2, std::int32_t state = 1) {
    objtbl.insert(objtbl.end(), static_cast<std::size_t>(kObjRowLength), 0);
    const std::int32_t o = static_cast<std::int32_t>(objtbl.size() / kObjRowLength);
    // Made after the row is appended, since the insert may move the table; the writes below go
    // through it into objtbl.
    View<std::int32_t> T(objtbl.data(), kObjRowLength, static_cast<std::int64_t>(objtbl.size()));
    objWord(T, o, kObjState) = state, objWord(T, o, kObjType) = type;
    objWord(T, o, kObjFirstNode) = n1, objWord(T, o, kObjLastNode) = n2;
    objWord(T, o, kObjFirstElem) = e1, objWord(T, o, kObjLastElem) = e2;
    objWord(T, o, kObjFirstBdy) = b1, objWord(T, o, kObjLastBdy) = b2;
    return o;
  }
  double& rowWord(std::int32_t b, int w) {
    // Both b and w count from 1. The reference is good only until the next boundary record is
    // added.
    return bndry[static_cast<std::size_t>((b - 1) * kBndryWords + w - 1)];
  }
  // Sensitivity arrays of ndv design variables (rows of 2 ndv + 8 ndv words per node, 2 ndv
  // per element), zero.
  void sensitivities(std::int32_t ndv) {
    // Ten words per node and two per element for each design variable. A repeated call clears what
    // was filled in before.
    ldSenNod = 10 * ndv;
    ldSenElm = 2 * ndv;
    sennod.assign(static_cast<std::size_t>(ldSenNod) * (rz.size() / 2), 0.0);
    senelm.assign(static_cast<std::size_t>(ldSenElm) * efeps.size(), 0.0);
  }

  ObjectiveModel view() {
    // The sizes are global, so with several models each must be evaluated after its own view() and
    // before another model's.
    RSCE.NUMNP() = static_cast<std::int32_t>(rz.size() / 2);
    RSCE.NUMEL() = static_cast<std::int32_t>(efeps.size());
    RSCE.NUMOBJ() = static_cast<std::int32_t>(objtbl.size() / kObjRowLength);
    RSCE.NUMBDY() = static_cast<std::int32_t>(bndry.size() / kBndryWords);
    ObjectiveModel m;
    m.RZ = v(rz, 2);
    m.URZ = v(urz, 2);
    m.BNDRY = v(bndry, kBndryWords);
    m.CRVENT = v(crvent, 6);
    m.EFEPS = v(efeps, 1);
    m.NODTMP = v(nodtmp, 1);
    m.ELMSTS = v(elmsts, ldStress);
    m.EFSTRS = v(efstrs, 1);
    m.NODDTM = v(noddtm, 1);
    m.OBJTBL = v(objtbl, kObjRowLength);
    m.BNDNOD = v(bndnod, 1);
    m.NODCOD = v(nodcod, 2);
    m.ELMCON = v(elmcon, 4);
    m.CNPAIR = v(cnpair, 7);
    m.SENNOD = v(sennod, ldSenNod);
    m.SENELM = v(senelm, ldSenElm);
    m.REC = v(rec, 1);
    return m;
  }

 private:
  std::int32_t newBoundary(int kind) {
    bndry.insert(bndry.end(), static_cast<std::size_t>(kBndryWords), 0.0);
    const std::int32_t b = static_cast<std::int32_t>(bndry.size() / kBndryWords);
    rowWord(b, dw::kind) = kind;
    return b;
  }
  template <class T>
  static View<T> v(std::vector<T>& x, std::int64_t ld) {
    return View<T>(x.data(), ld, static_cast<std::int64_t>(x.size()));
  }
};

// An evaluation tail with the value and sensitivities held here.
struct TailResult {
  // A marker that stays when an evaluator writes nothing, which tells that case from a computed
  // zero.
  double value = -99.0;
  std::vector<double> d;
  ObjectiveTail tail(std::int32_t code, std::int32_t param, std::int32_t kind = 1, double ref = 0.0,
                     int unit = kObjectiveUnit) {
    // The length comes from the global design variable count, not from sensitivities(), so that
    // count must be set first. Each call clears the derivatives but leaves value as it was. The
    // tail points into this object, which must outlive it.
    d.assign(static_cast<std::size_t>(OPTIM1.NDV()), 0.0);
    return ObjectiveTail{code,
                         param,
                         ref,
                         kind,
                         unit,
                         &value,
                         View<double>(d.data(), 1, static_cast<std::int64_t>(d.size()))};
  }
};

}  // namespace kal::test
