// Benchmark of the sparse direct solves: a plane-strain elasticity matrix of about 200,000
// unknowns (a strip of bilinear elements, clamped at one end), solved through the engine
// (SPRSOL with 1 and 4 threads, MPSSOL) and through the libraries called directly on the
// same matrix, already in their input form. Prints the times and the ratios.
//
//   bench_sparse [elements along] [elements across]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dmumps_c.h"
#include "fem2d/common/view.h"
#include "fem2d/solver/mumps.h"
#include "fem2d/solver/solver_instance.h"
#include "fem2d/solver/solver_words.h"
#include "fem2d/solver/sparse_driver.h"
#include "lib2d/units.h"

extern "C" {
#include "MT/spoolesMT.h"
#include "SymbFac.h"
#include "misc.h"
}
#undef FREE
#undef ALLOCATE

namespace {

using Clock = std::chrono::steady_clock;

// Wall time of one call of f on a monotonic clock. f returns nothing, so the callers pass lambdas
// that store their solutions in captured variables.
double seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The assembled system: skyline (as the engine holds it) and the right-hand side.
struct System {
  int N = 0;
  std::vector<double> sky;
  std::vector<std::int32_t> diag;
  std::vector<double> f;
};

// Plane-strain element stiffness of a unit square bilinear element (2 x 2 Gauss points).
void elementStiffness(double E, double nu, double k[8][8]) {
  // The factor grows without bound as nu nears 0.5, so nu must stay below that. For E = 2.1e5 and
  // nu = 0.3 it is 2.1e5 / (1.3 * 0.4), about 403846.
  const double c = E / ((1.0 + nu) * (1.0 - 2.0 * nu));
  const double D[3][3] = {{c * (1.0 - nu), c * nu, 0.0},
                          {c * nu, c * (1.0 - nu), 0.0},
                          {0.0, 0.0, c * (1.0 - 2.0 * nu) / 2.0}};
  const double xi[4] = {-1, 1, 1, -1}, eta[4] = {-1, -1, 1, 1};
  const double g = 1.0 / std::sqrt(3.0);
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b) k[a][b] = 0.0;
  for (int gp = 0; gp < 4; ++gp) {
    const double s = xi[gp] * g, t = eta[gp] * g;
    double B[3][8] = {};
    for (int n = 0; n < 4; ++n) {
      const double dx = 0.25 * xi[n] * (1.0 + eta[n] * t) * 2.0;  // d/dx = 2 d/ds on a unit square
      const double dy = 0.25 * eta[n] * (1.0 + xi[n] * s) * 2.0;
      B[0][2 * n] = dx;
      B[1][2 * n + 1] = dy;
      // The shear row holds the engineering strain du/dy + dv/dx, so the two derivatives swap
      // places against the rows above; this goes with the halved last term of D.
      B[2][2 * n] = dy;
      B[2][2 * n + 1] = dx;
    }
    const double w = 0.25;  // det J for the unit square, Gauss weights 1
    for (int a = 0; a < 8; ++a)
      for (int b = 0; b < 8; ++b) {
        double v = 0.0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) v += B[i][a] * D[i][j] * B[j][b];
        k[a][b] += v * w;
      }
  }
}

// Works in two passes over the elements: the first finds the column heights, which fix diag and
// the size of sky, and the second adds the element matrices into that storage. Numbering across
// the strip keeps the columns short, since their height grows with ny and not with nx.
System assemble(int nx, int ny) {
  // Nodes numbered across the strip first; equations 2 per node, the nodes of the first
  // column clamped.
  const int rows = ny + 1;
  auto node = [&](int i, int j) { return i * rows + j; };
  const int nnode = (nx + 1) * rows;
  std::vector<int> eq(2 * static_cast<std::size_t>(nnode), 0);
  int N = 0;
  for (int n = 0; n < nnode; ++n) {
    // Clamped nodes keep equation number 0, which the later loops take as "no equation"; free
    // equations count from 1. The default 999 x 99 mesh has 100,000 nodes, 100 of them clamped,
    // which leaves 199,800 unknowns.
    if (n < rows) continue;
    eq[2 * n] = ++N;
    eq[2 * n + 1] = ++N;
  }
  double k[8][8];
  elementStiffness(2.1e5, 0.3, k);
  // Starting at 1 guarantees room for the diagonal of each column.
  std::vector<int> height(static_cast<std::size_t>(N) + 1, 1);
  auto lm = [&](int i, int j, int out[8]) {
    const int nodes[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
    for (int a = 0; a < 4; ++a) {
      out[2 * a] = eq[2 * nodes[a]];
      out[2 * a + 1] = eq[2 * nodes[a] + 1];
    }
  };
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      int l[8];
      lm(i, j, l);
      int lo = N + 1;
      for (int v : l)
        if (v > 0) lo = std::min(lo, v);
      // A column must reach up to the lowest equation it shares an element with. For ny = 99 the
      // opposite corners of an element away from the clamp are 101 nodes apart, so the last
      // equation of the upper one gets height 2 * 101 + 2 = 204.
      for (int v : l)
        if (v > 0) height[v] = std::max(height[v], v - lo + 1);
    }
  System s;
  s.N = N;
  s.diag.resize(static_cast<std::size_t>(N) + 1);
  s.diag[0] = 1;
  for (int j = 1; j <= N; ++j) s.diag[j] = s.diag[j - 1] + height[j];
  s.sky.assign(static_cast<std::size_t>(s.diag[N]) - 1, 0.0);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      int l[8];
      lm(i, j, l);
      for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
          const int I = l[a], J = l[b];
          if (I > 0 && J > 0 && I <= J) s.sky[s.diag[J - 1] - 1 + (J - I)] += k[a][b];
        }
    }
  // Load: downward traction on the far end.
  s.f.assign(static_cast<std::size_t>(N), 0.0);
  for (int j = 0; j < rows; ++j) s.f[eq[2 * node(nx, j) + 1] - 1] = -1.0;
  return s;
}

// Lower triangle by rows (0-based), zeros dropped: the input of the SPOOLES driver.
struct Csr {
  std::vector<int> ends, cols;
  std::vector<double> vals;
};
// By symmetry, skyline column i + 1 read from its diagonal upwards is row i of the lower triangle,
// so nothing has to be sorted or transposed. The column numbers within a row therefore descend
// from i.
Csr toCsr(const System& s) {
  Csr c;
  for (int i = 0; i < s.N; ++i) {
    const int first = s.diag[i] - 1, h = s.diag[i + 1] - s.diag[i];
    for (int m = 0; m < h; ++m) {
      const double v = s.sky[first + m];
      if (v != 0.0) {
        c.vals.push_back(v);
        c.cols.push_back(i - m);
      }
    }
    c.ends.push_back(static_cast<int>(c.vals.size()));
  }
  return c;
}

// SPOOLES called directly with the recipe of the engine's driver.
std::vector<double> spoolesDirect(const Csr& c, const std::vector<double>& b, int nthread) {
  const int N = static_cast<int>(b.size());
  InpMtx* A = InpMtx_new();
  InpMtx_init(A, INPMTX_BY_ROWS, SPOOLES_REAL, c.ends.back(), 0);
  int begin = 0;
  for (int r = 0; r < N; ++r) {
    InpMtx_inputRealRow(A, r, c.ends[r] - begin, const_cast<int*>(&c.cols[begin]),
                        const_cast<double*>(&c.vals[begin]));
    begin = c.ends[r];
  }
  DenseMtx* B = DenseMtx_new();
  DenseMtx_init(B, SPOOLES_REAL, 0, 0, N, 1, 1, N);
  std::copy(b.begin(), b.end(), DenseMtx_entries(B));
  DenseMtx* X = DenseMtx_new();
  DenseMtx_init(X, SPOOLES_REAL, 0, 0, N, 1, 1, N);

  const auto t0 = Clock::now();
  InpMtx_changeStorageMode(A, INPMTX_BY_VECTORS);
  IVL* adj = InpMtx_fullAdjacency(A);
  const int nedges = IVL_tsize(adj);
  Graph* graph = Graph_new();
  Graph_init2(graph, 0, N, 0, nedges, N, nedges, adj, nullptr, nullptr);
  // The domain size and the zero limit come from the engine's own functions, so that both sides
  // factor with comparable front trees and the ratio measures the overhead of the engine.
  ETree* tree = orderViaMS(graph, kal::sparseMaxDomainSize(N), 10101, 0, stdout);
  const int maxzeros = kal::sparseMaxZeros(N);
  IV* nz = IV_new();
  IV_init(nz, ETree_nfront(tree), nullptr);
  // The count of zeros stored per front starts at none and is carried from the first merge into
  // the second, so both merges draw on the same limit. Each tree operation returns a new tree,
  // hence the old one is freed after each step.
  IV_fill(nz, 0);
  ETree* t = ETree_mergeFrontsOne(tree, maxzeros, nz);
  ETree_free(tree);
  tree = ETree_mergeFrontsAll(t, maxzeros, nz);
  ETree_free(t);
  IV_free(nz);
  t = ETree_splitFronts(tree, nullptr, 64, 10101);
  ETree_free(tree);
  tree = t;
  IV* o2n = ETree_oldToNewVtxPerm(tree);
  IV* n2o = ETree_newToOldVtxPerm(tree);
  ETree_permuteVertices(tree, o2n);
  // Matrix, tree and right-hand side must all move to the new numbering before the symbolic step.
  // The permutation scatters entries over both triangles, so they are mapped back to the upper
  // one, and then regrouped as chevrons, the form in which the fronts are assembled.
  InpMtx_permute(A, IV_entries(o2n), IV_entries(o2n));
  InpMtx_mapToUpperTriangle(A);
  InpMtx_changeCoordType(A, INPMTX_BY_CHEVRONS);
  InpMtx_changeStorageMode(A, INPMTX_BY_VECTORS);
  DenseMtx_permuteRows(B, o2n);
  IVL* symb = SymbFac_initFromInpMtx(tree, A);
  const auto t1 = Clock::now();

  // The managers and the front matrix are shared by the factoring threads and need a mutex then; a
  // serial run is spared its cost.
  const int lock = nthread > 1 ? LOCK_IN_PROCESS : NO_LOCK;
  FrontMtx* front = FrontMtx_new();
  SubMtxManager* mgr = SubMtxManager_new();
  SubMtxManager_init(mgr, lock, 0);
  FrontMtx_init(front, tree, symb, SPOOLES_REAL, SPOOLES_SYMMETRIC, FRONTMTX_DENSE_FRONTS,
                SPOOLES_NO_PIVOTING, lock, 0, nullptr, mgr, 0, stdout);
  ChvManager* chv = ChvManager_new();
  ChvManager_init(chv, lock, 1);
  double cpus[20] = {};
  int stats[20] = {};
  int error = -1;
  if (nthread > 1) {
    // A front is the unit of work given to a thread, so more threads than fronts would have
    // nothing to do. The map below assigns an owner to each front, with a cutoff of 1 / (2 *
    // nthread) of the work for a subtree, 0.125 for 4 threads.
    nthread = std::min(nthread, ETree_nfront(tree));
    DV* cum = DV_new();
    DV_init(cum, nthread, nullptr);
    IV* owners = ETree_ddMap(tree, SPOOLES_REAL, SPOOLES_SYMMETRIC, cum, 1.0 / (2.0 * nthread));
    DV_free(cum);
    FrontMtx_MT_factorInpMtx(front, A, 100.0, 0.0, chv, owners, 0, &error, cpus, stats, 0, stdout);
    ChvManager_free(chv);
    IV_free(owners);
    // Serial solve of the threaded factor, as the engine does (the library's threaded
    // solve returns a wrong solution now and then).
    FrontMtx_postProcess(front, 0, stdout);
    DenseMtx_zero(X);
    FrontMtx_solve(front, X, B, mgr, cpus, 0, stdout);
  } else {
    FrontMtx_factorInpMtx(front, A, 100.0, 0.0, chv, &error, cpus, stats, 0, stdout);
    ChvManager_free(chv);
    // The factor has to be split into its submatrices before the solve can use it.
    FrontMtx_postProcess(front, 0, stdout);
    DenseMtx_zero(X);
    FrontMtx_solve(front, X, B, mgr, cpus, 0, stdout);
  }
  // The solution comes out in the new numbering; this returns it to the equation order of b, which
  // residual relies on.
  DenseMtx_permuteRows(X, n2o);
  std::printf(
      "    (direct SPOOLES: ordering and symbolic %.3f s, factorisation and solve %.3f s)\n",
      std::chrono::duration<double>(t1 - t0).count(),
      std::chrono::duration<double>(Clock::now() - t1).count());
  std::vector<double> x(DenseMtx_entries(X), DenseMtx_entries(X) + N);
  FrontMtx_free(front);
  DenseMtx_free(X);
  DenseMtx_free(B);
  IV_free(o2n);
  IV_free(n2o);
  InpMtx_free(A);
  ETree_free(tree);
  IVL_free(symb);
  SubMtxManager_free(mgr);
  // The graph owns adj since Graph_init2, so adj is released here and must not be freed
  // separately.
  Graph_free(graph);
  return x;
}

// MUMPS called directly on coordinate arrays prepared beforehand.
std::vector<double> mumpsDirect(std::vector<int>& irn, std::vector<int>& jcn,
                                std::vector<double>& a, const std::vector<double>& b) {
  DMUMPS_STRUC_C id{};
  // The communicator, symmetry and host settings must be in place before job -1, whereas the
  // controls come after it because that call fills them with defaults.
  id.comm_fortran = -987654;
  id.sym = 2;
  id.par = 1;
  id.job = -1;
  dmumps_c(&id);
  // The C arrays are 0-based: these are ICNTL(1) to ICNTL(4), which silence the output, and
  // icntl[13] is ICNTL(14), the extra working space in percent.
  for (int k = 0; k < 4; ++k) id.icntl[k] = 0;
  id.icntl[13] = 100;
  // MUMPS overwrites the right-hand side with the solution, so it works on a copy and b stays
  // unchanged for the next solve.
  std::vector<double> x = b;
  id.n = static_cast<int>(b.size());
  id.nnz = static_cast<std::int64_t>(a.size());
  id.nz = static_cast<int>(a.size());
  id.irn = irn.data();
  id.jcn = jcn.data();
  id.a = a.data();
  id.rhs = x.data();
  id.job = 6;
  dmumps_c(&id);
  if (id.infog[0] < 0) std::printf("direct MUMPS failed: INFOG(1) = %d\n", id.infog[0]);
  id.job = -2;
  dmumps_c(&id);
  return x;
}

// max |A x - f| / max |f| with A from the skyline.
double residual(const System& s, const std::vector<double>& x) {
  std::vector<double> r(s.f);
  for (int j = 1; j <= s.N; ++j) {
    const int first = s.diag[j - 1] - 1, h = s.diag[j] - s.diag[j - 1];
    for (int m = 0; m < h; ++m) {
      const int i = j - m;
      const double v = s.sky[first + m];
      r[i - 1] -= v * x[j - 1];
      // Only the upper triangle is stored, so an off-diagonal value acts a second time as its
      // mirror image; the diagonal must count once.
      if (i != j) r[j - 1] -= v * x[i - 1];
    }
  }
  double rm = 0.0, fm = 0.0;
  for (int i = 0; i < s.N; ++i) {
    rm = std::max(rm, std::fabs(r[i]));
    fm = std::max(fm, std::fabs(s.f[i]));
  }
  return rm / fm;
}

}  // namespace

int main(int argc, char** argv) {
  const int nx = argc > 1 ? std::atoi(argv[1]) : 999;
  const int ny = argc > 2 ? std::atoi(argv[2]) : 99;
  namespace fs = std::filesystem;
  // The process number keeps simultaneous runs apart. The benchmark works inside this folder
  // because KAL_PROC.DAT is written by relative name.
  const fs::path work = fs::temp_directory_path() / ("bench_sparse_" + std::to_string(::getpid()));
  fs::create_directories(work);
  fs::current_path(work);
  std::string listing;
  kal::setListingSink(&listing);

  const System sys = assemble(nx, ny);
  const Csr csr = toCsr(sys);
  std::vector<int> irn, jcn;
  std::vector<double> a;
  // Gives the lower triangle as 1-based triplets: the second value of column 3 becomes row 3,
  // column 2. This is done once, outside the timed part.
  for (int j = 1; j <= sys.N; ++j) {
    const int first = sys.diag[j - 1] - 1, h = sys.diag[j] - sys.diag[j - 1];
    for (int m = 0; m < h; ++m) {
      if (sys.sky[first + m] != 0.0) {
        irn.push_back(j);
        jcn.push_back(j - m);
        a.push_back(sys.sky[first + m]);
      }
    }
  }
  std::printf("plane-strain strip %d x %d elements: %d unknowns, profile %zu, non-zeros %zu\n", nx,
              ny, sys.N, sys.sky.size(), a.size());

  // One solver instance for all engine solves, as one system of a run would have.
  kal::SolverInstance solver;
  // Times one engine solve and checks its solution against the untouched system. The thread count
  // is passed through KAL_PROC.DAT alone; a file left by an earlier solve is removed first, so one
  // thread means no file.
  auto engine = [&](const char* what, int threads) {
    fs::remove("KAL_PROC.DAT");
    if (threads > 1) std::ofstream("KAL_PROC.DAT") << threads << "\n";
    // The sparse solves read the skyline matrix and overwrite only the right-hand side.
    std::vector<double> f = sys.f;
    kal::View<double> av(const_cast<double*>(sys.sky.data()), 1,
                         static_cast<std::int64_t>(sys.sky.size()));
    kal::View<double> fv(f.data(), 1, static_cast<std::int64_t>(f.size()));
    kal::View<std::int32_t> dv(const_cast<std::int32_t*>(sys.diag.data()), 1,
                               static_cast<std::int64_t>(sys.diag.size()));
    const double t = seconds([&] {
      if (std::string(what) == "MUMPS") {
        kal::MPSSOL(solver, av, fv, dv, sys.N);
      } else {
        kal::SPRSOL(solver, av, fv, dv, sys.N);
      }
    });
    std::printf("  engine %-8s threads %d: %8.3f s  residual %.2e\n", what, threads, t,
                residual(sys, f));
    return t;
  };
  // Counterpart of engine with the same output. The thread count reaches SPOOLES only; for MUMPS
  // it is just printed. The copies of the triplets are made before the clock starts.
  auto direct = [&](const char* what, int threads) {
    std::vector<double> x;
    double t = 0.0;
    if (std::string(what) == "MUMPS") {
      std::vector<int> i2 = irn, j2 = jcn;
      std::vector<double> a2 = a;
      t = seconds([&] { x = mumpsDirect(i2, j2, a2, sys.f); });
    } else {
      t = seconds([&] { x = spoolesDirect(csr, sys.f, threads); });
    }
    std::printf("  direct %-8s threads %d: %8.3f s  residual %.2e\n", what, threads, t,
                residual(sys, x));
    return t;
  };

  // Each pair twice, alternating, keeping the better time of each (warm-up effects of the
  // first calls of a library fall on both sides).
  double e1 = 1e30, d1 = 1e30, e4 = 1e30, d4 = 1e30, em = 1e30, dm = 1e30;
  // The driver is reset before each SPOOLES solve of the engine, so the 1-thread and 4-thread
  // solves start alike. MUMPS runs in the reverse order, direct first.
  for (int rep = 0; rep < 2; ++rep) {
    kal::resetSparseDriver();
    e1 = std::min(e1, engine("SPOOLES", 1));
    d1 = std::min(d1, direct("SPOOLES", 1));
    kal::resetSparseDriver();
    e4 = std::min(e4, engine("SPOOLES", 4));
    d4 = std::min(d4, direct("SPOOLES", 4));
    dm = std::min(dm, direct("MUMPS", 1));
    em = std::min(em, engine("MUMPS", 1));
  }

  std::printf("ratios (engine / direct, at most 1.3 expected):\n");
  // Above 1 the engine is slower: 2.6 s against 2.0 s gives 1.300. The limit is only printed and
  // does not affect the exit code.
  std::printf("  SPOOLES 1 thread : %.3f\n", e1 / d1);
  std::printf("  SPOOLES 4 threads: %.3f\n", e4 / d4);
  std::printf("  MUMPS            : %.3f\n", em / dm);
  std::printf("speed-up of SPOOLES 4 threads over 1 thread (engine): %.3f\n", e1 / e4);

  // The sink points to the local string listing, so it is detached before that string goes out of
  // scope. The working folder is left before it is deleted.
  kal::setListingSink(nullptr);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return 0;
}
