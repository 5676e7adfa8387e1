// The initial-stress file "STRS.DAT": the committed point stresses and effective plastic
// strains of the elasto-plastic objects, written after every step and read at start.
//
// Layout, one record per line: the step number; per elasto-plastic object (type 3, in
// object order) a header "object elements 1 components", per element one record per
// stress component with its values at the four points, a second header "object
// elements", and per element one record with the four plastic strains. A header of three
// words (files of earlier runs) carries four components.
#include "fem2d/element/stress_file.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/database_blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/common/items.h"
#include "fem2d/common/object_table.h"
#include "fem2d/element/ep_commit.h"
#include "fem2d/element/object_table.h"
#include "fem2d/matpoint/ep_storage.h"
#include "lib2d/format.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr const char* kFile = "STRS.DAT";
constexpr int kStressUnit = 48;

// The elasto-plastic objects (type 3) in object order with their first and last element.
struct ListedObject {
  std::int32_t obj = 0, first = 0, last = 0;
  std::int32_t count() const { return last - first + 1; }
};

std::vector<ListedObject> elastoPlasticObjects(View<std::int32_t> OBJTBL, std::int32_t numobj) {
  std::vector<ListedObject> list;
  for (std::int32_t i = 1; i <= numobj; ++i)
    if (objWord(OBJTBL, i, kObjType) == kElastoPlastic)
      list.push_back({i, objWord(OBJTBL, i, kObjFirstElem), objWord(OBJTBL, i, kObjLastElem)});
  return list;
}

std::string real(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// One object's two blocks.
void writeObject(std::ostream& out, const ListedObject& o, View<double> IPSIG, View<double> IPEQP,
                 std::int32_t nc) {
  out << o.obj << ' ' << o.count() << " 1 " << nc << '\n';
  for (std::int64_t e = o.first; e <= o.last; ++e)
    for (int c = 1; c <= nc; ++c) {
      for (int p = 1; p <= 4; ++p)
        out << (p > 1 ? " " : "") << real(IPSIG(((e - 1) * 4 + p - 1) * nc + c));
      out << '\n';
    }
  out << o.obj << ' ' << o.count() << '\n';
  for (std::int64_t e = o.first; e <= o.last; ++e) {
    for (int p = 1; p <= 4; ++p) out << (p > 1 ? " " : "") << real(IPEQP((e - 1) * 4 + p));
    out << '\n';
  }
}

// The records of the file open on kStressUnit as lists of numbers; false when a record
// holds something else or cannot be read.
bool readRecords(std::vector<std::vector<double>>& records) {
  std::string line;
  int status = 0;
  while ((status = readLine(kStressUnit, line)) == 0) {
    std::istringstream is(line);
    std::vector<double> rec;
    double v = 0.0;
    while (is >> v) rec.push_back(v);
    if (!is.eof()) return false;
    if (!rec.empty()) records.push_back(rec);
  }
  return status == -1;
}

// One object's blocks of the file, taken by the file's own counts.
struct FileObject {
  std::int32_t obj = 0, nel = 0, nc = 4;
  std::size_t stress = 0, strain = 0;  // first record of each block
};

// The object blocks of records from position 1; false when the file is malformed.
bool parseObjects(const std::vector<std::vector<double>>& r, std::vector<FileObject>& objs) {
  std::size_t k = 1;
  while (k < r.size()) {
    FileObject f;
    if (r[k].size() < 3 || r[k].size() > 4) return false;
    f.obj = static_cast<std::int32_t>(r[k][0]), f.nel = static_cast<std::int32_t>(r[k][1]);
    if (r[k].size() == 4) f.nc = static_cast<std::int32_t>(r[k][3]);
    if (f.nel < 0 || f.nc < 1 || f.nc > 6) return false;
    f.stress = k + 1;
    k = f.stress + static_cast<std::size_t>(f.nel) * static_cast<std::size_t>(f.nc);
    if (k >= r.size() || r[k].size() != 2 || static_cast<std::int32_t>(r[k][1]) != f.nel)
      return false;
    f.strain = k + 1;
    k = f.strain + static_cast<std::size_t>(f.nel);
    if (k > r.size()) return false;
    for (std::size_t j = f.stress; j < k; ++j)
      if (r[j].size() != 4 && j != f.strain - 1) return false;
    objs.push_back(f);
  }
  return true;
}

void warnSkipped(std::int32_t obj, std::int32_t fileCount, std::int32_t modelCount) {
  writeFmt(IOUT,
           "(/,' *WARNING: STRS.DAT holds object',I5,' with',I8,' elements (',I8,' in the model"
           " or not elasto-plastic): its values are not imported.')",
           {obj, fileCount, modelCount});
}

// Copies the blocks of the file into IPSIG and IPEQP for the objects that match the model.
void importObjects(const std::vector<std::vector<double>>& r, const std::vector<FileObject>& objs,
                   const std::vector<ListedObject>& model, View<double> IPSIG, View<double> IPEQP,
                   std::int32_t nc) {
  for (const FileObject& f : objs) {
    const ListedObject* o = nullptr;
    for (const ListedObject& m : model)
      if (m.obj == f.obj) o = &m;
    if (o == nullptr || o->count() != f.nel || f.nc > nc) {
      warnSkipped(f.obj, f.nel, o == nullptr ? 0 : o->count());
      continue;
    }
    for (std::int32_t i = 0; i < f.nel; ++i) {
      const std::int64_t e = o->first + i;
      for (int c = 1; c <= f.nc; ++c) {
        const std::vector<double>& rec = r[f.stress + static_cast<std::size_t>(i * f.nc + c - 1)];
        for (int p = 1; p <= 4; ++p) IPSIG(((e - 1) * 4 + p - 1) * nc + c) = rec[p - 1];
      }
      const std::vector<double>& eq = r[f.strain + static_cast<std::size_t>(i)];
      for (int p = 1; p <= 4; ++p) IPEQP((e - 1) * 4 + p) = eq[p - 1];
    }
  }
}

}  // namespace

void writeStressFile(View<double> IPSIG, View<double> IPEQP, View<std::int32_t> OBJTBL,
                     std::int32_t numobj, std::int32_t stepNo, std::int32_t nc) {
  std::ostringstream out;
  out << stepNo << '\n';
  for (const ListedObject& o : elastoPlasticObjects(OBJTBL, numobj))
    writeObject(out, o, IPSIG, IPEQP, nc);
  // Written beside the old file and renamed over it, never through a link at either name.
  if (replaceFile(kFile, out.str()) != 0)
    writeFmt(IOUT, "(/,' *WARNING: STRS.DAT could not be written.')");
}

void readStressFile(View<double> IPSIG, View<double> IPEQP, View<std::int32_t> OBJTBL,
                    std::int32_t numobj, std::int32_t stepNo, std::int32_t nc) {
  int status = 0;
  OPNFIL(10, kStressUnit, kFile, "OLD", status);
  if (status != 0) return;
  std::vector<std::vector<double>> r;
  const bool readable = readRecords(r);
  OPNFIL(0, kStressUnit, kFile, "KEEP", status);
  if (!readable || r.empty() || r[0].size() != 1) {
    writeFmt(IOUT, "(/,' *WARNING: STRS.DAT is not readable; it will not be used.')");
    return;
  }
  const std::int32_t s = static_cast<std::int32_t>(r[0][0]);
  const std::int32_t expected = stepNo > 0 ? s + 1 : (stepNo < 0 ? -(s + 1) : 0);
  if (expected != stepNo) {
    writeFmt(IOUT,
             "(/,' *WARNING: The Stress values at int. point ','was not saved for the current"
             " step.',/,' STRS.DAT will not be used.')");
    return;
  }
  writeFmt(IOUT, "(/,' The Stress values at int. point ','will be imported from STRS.DAT.')");
  std::vector<FileObject> objs;
  if (!parseObjects(r, objs)) {
    writeFmt(IOUT, "(/,' *WARNING: STRS.DAT is not readable; it will not be used.')");
    return;
  }
  importObjects(r, objs, elastoPlasticObjects(OBJTBL, numobj), IPSIG, IPEQP, nc);
}

void WRSTRS() {
  if (DRVSW.ISTRIN != 1) return;
  const EpArrays S = epStorage();
  writeStressFile(S.IPSIG, S.IPEQP, iitem(item::OBJTBL), RSCE.NUMOBJ(), DBIS.StepNo(),
                  epComponents());
}

void RDSTRS(View<double> IPSIG, View<double> EP1, View<double> EP7, View<std::int32_t> OBJTBL,
            std::int32_t stepNo) {
  (void)EP7;
  if (DRVSW.ISTRIN != 1) return;
  readStressFile(IPSIG, EP1, OBJTBL, RSCE.NUMOBJ(), stepNo, epComponents());
}

}  // namespace kal
