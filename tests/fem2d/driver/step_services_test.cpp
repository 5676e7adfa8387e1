/*
 * Exercises small per-step routines that work partly through arguments and partly through the
 * global blocks ADS2, RSCE and MSZL. Each test fills the blocks and flat word arrays by hand,
 * wraps the arrays in views, calls the routine and compares what it wrote. Outputs often start at
 * a marker such as -1, so a value left unwritten shows up. The fixture clears the three blocks
 * first, so counts such as NUMOBJ must be set inside the test.
 */
#include "fem2d/driver/step_services.h"
#include "fem2d/common/item_values.h"
#include "fem2d/common/items.h"
#include "fem2d/common/table_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/blocks.h"
#include "fem2d/common/driver_blocks.h"
#include "fem2d/material/material_record.h"
#include "lib2d/units.h"
#include "tests/support/listing.h"

namespace kal {
namespace {

// The view points into the vector's own storage, so the vector must outlive it and not be resized
// meanwhile. The extent is the total word count, not the number of rows.
template <class T>
View<T> view(std::vector<T>& v, std::int64_t ld = 1) {
  return View<T>(v.data(), ld, static_cast<std::int64_t>(v.size()));
}

// Object table of the given (active flag, type) pairs, 20 words per object.
std::vector<std::int32_t> objects(std::initializer_list<std::pair<int, int>> rows) {
  std::vector<std::int32_t> t;
  for (auto [active, type] : rows) {
    std::vector<std::int32_t> r(20, 0);
    r[0] = active;
    r[1] = type;
    t.insert(t.end(), r.begin(), r.end());
  }
  // Besides returning the table this sets the global object count, so the latest call decides how
  // many objects a routine sees.
  RSCE.NUMOBJ() = static_cast<std::int32_t>(rows.size());
  return t;
}

class StepServicesTest : public test::ListingTest {
 protected:
  // The blocks are globals that outlive a test; without this, counts and lists would carry over.
  void SetUp() override {
    ADS2 = {};
    RSCE = {};
    MSZL = {};
    test::ListingTest::SetUp();
  }
};

TEST_F(StepServicesTest, RecordWidths) {
  // Widths 16 and 24 give a quarter of themselves, while 20 and 4 come back unchanged.
  const std::pair<int, int> stress[] = {{16, 4}, {24, 6}, {20, 20}, {4, 4}};
  for (auto [width, n] : stress) {
    rowLength(item::ELMSTS) = width;
    std::int32_t out = -1;
    NSTRCP(out);
    EXPECT_EQ(out, n) << width;
  }
  struct Case {
    int width, mode, n;
  };
  // Under mode 3 width 10 gives 2, and width 3 gives 0 rather than a negative count; modes 2 and 0
  // return the width itself.
  const Case damage[] = {{10, 3, 2}, {10, 2, 10}, {3, 3, 0}, {8, 0, 8}};
  for (const Case& c : damage) {
    rowLength(item::DAMAGE) = c.width;
    ADS2.FEATUR(8) = c.mode;  // run-control word 60
    std::int32_t out = -1;
    CNTDV4(out);
    EXPECT_EQ(out, c.n) << c.width << " " << c.mode;
  }
}

TEST_F(StepServicesTest, MaterialList) {
  // Materials numbered 3, 1, 2 with codes 6, 0, 1 (record words 1 and 67, 70 words a row).
  std::vector<double> mat(3 * 70, 0.0);
  const double rows[3][2] = {{3.0, 6.0}, {1.0, 0.0}, {2.0, 1.0}};
  for (int i = 0; i < 3; ++i) {
    mat[70 * i] = rows[i][0];
    mat[70 * i + 66] = rows[i][1];
  }
  RSCE.NMSZLS() = 3;
  MSZL.MSZLST(1) = 9;  // cleared by the scan
  MSZCHK(view(mat, 70));
  // The entries are running numbers, not rows: material 2 stands in row 3 but gets 2, because
  // material 1 with code 0 is passed over.
  EXPECT_EQ(MSZL.MSZLST(3), 1);
  EXPECT_EQ(MSZL.MSZLST(2), 2);
  EXPECT_EQ(MSZL.MSZLST(1), 0);
  EXPECT_EQ(MSZL.MSZTYP(3), 6);
  EXPECT_EQ(MSZL.MSZTYP(2), 0);

  // A material number outside the list is not entered and does not disturb the others.
  mat[0] = 600.0;
  // Material 600 still uses up running number 1, so material 2 keeps 2.
  MSZCHK(view(mat, 70));
  EXPECT_EQ(MSZL.MSZLST(2), 2);

  // More than 500 materials: message, lists untouched.
  RSCE.NMSZLS() = 501;
  // Only 3 rows stand behind the view, so the limit has to be tested before the rows are scanned.
  MSZCHK(view(mat, 70));
  EXPECT_NE(listing.find(" *ERROR: MSZLST ARRAY IS BIGGER THAN 500"), std::string::npos);
  EXPECT_EQ(MSZL.MSZLST(2), 2);
}

TEST_F(StepServicesTest, TabulatedValueBySelector) {
  // Table 1: (0,0), (10,100); table 2: (0,5); closed by table 3's start.
  std::vector<double> tab = {0.0, 0.0, 10.0, 100.0, 0.0, 5.0};
  // Two words per table, the first being its 1-based start: table 1 fills words 1 to 4, table 2
  // words 5 and 6.
  std::vector<std::int32_t> dir = {1, 0, 5, 0, 7, 0};
  struct Case {
    int e, s;
    double r2, r1;
  };
  // Selectors 1 and 2 write r1 and 3 and 4 write r2, from arguments 2.0 and 5.0 in turn: 2.0 on
  // the slope of 10 gives 20. Selector 7 writes neither, and the one-point table gives its
  // constant 5.
  const Case cases[] = {{1, 1, -1.0, 20.0}, {1, 2, -1.0, 50.0}, {1, 3, 20.0, -1.0},
                        {1, 4, 50.0, -1.0}, {1, 7, -1.0, -1.0}, {2, 3, 5.0, -1.0}};
  for (const Case& c : cases) {
    double r2 = -1.0, r1 = -1.0;
    TABVAL(view(tab), view(dir), c.e, r2, r1, c.s, 2.0, 5.0);
    EXPECT_DOUBLE_EQ(r2, c.r2) << "table " << c.e << " selector " << c.s;
    EXPECT_DOUBLE_EQ(r1, c.r1) << "table " << c.e << " selector " << c.s;
  }
}

TEST_F(StepServicesTest, NodalCopiesAndDifferences) {
  RSCE.NUMNP() = 3;
  // The fourth entry lies beyond NUMNP = 3, so 99 must survive.
  std::vector<double> a = {1.0, 2.0, 3.0, 99.0}, b = {4.0, 6.0, 8.0, 0.0};
  NODDIF(view(a), view(b), 1);
  NODDIF(view(a), view(b), 1);
  EXPECT_EQ(a, (std::vector<double>{1.0, 2.0, 3.0, 99.0}));
  NODDIF(view(a), view(b), 0);
  EXPECT_EQ(a, (std::vector<double>{4.0, 6.0, 8.0, 99.0}));

  std::vector<std::int32_t> codes = {-3, -3, -3, 1, 0, 0}, saved(6, 0);
  NDCOPY(view(saved, 2), view(codes, 2), 3, 1);
  EXPECT_EQ(saved, codes);
  codes = {0, 0, 0, 0, 1, 1};
  // Only node 1, saved as -3, -3, gets its codes back; node 2 (-3, 1) and node 3 (0, 0) keep the
  // current ones.
  NDCOPY(view(saved, 2), view(codes, 2), 3, 0);
  EXPECT_EQ(codes, (std::vector<std::int32_t>{-3, -3, 0, 0, 1, 1}));
}

TEST_F(StepServicesTest, ObjectSumsOfBoundaryNodes) {
  auto tbl = objects({{1, 1}, {0, 1}});
  tbl[8] = 1;  // object 1: boundary rows 1..2
  tbl[9] = 2;
  tbl[28] = 3;  // object 2 (inactive): row 3
  tbl[29] = 3;
  std::vector<double> bndry(3 * 4, 0.0);  // row length 4: word 3 count, word 4 first position
  bndry[2] = 3.0, bndry[3] = 1.0;         // row 1: nodes 1, 2 (then 1 closes)
  bndry[6] = 2.0, bndry[7] = 4.0;         // row 2: node 3 (then 1)
  bndry[10] = 2.0, bndry[11] = 1.0;
  std::vector<std::int32_t> nodes = {1, 2, 1, 3, 1};
  std::vector<double> v = {1.0, 10.0, 100.0}, S = {0.5, 0.0};
  OBJSUM(view(tbl), view(bndry, 4), view(nodes), view(v), view(S));
  // The sum is added to the starting value, without the closing nodes: 0.5 + 1 + 10 + 100.
  EXPECT_DOUBLE_EQ(S[0], 111.5);
  EXPECT_DOUBLE_EQ(S[1], 0.0);
}

TEST_F(StepServicesTest, ElasticOnlyWordAndSmallValues) {
  struct Case {
    std::initializer_list<std::pair<int, int>> rows;
    int ielast;
  };
  // The word becomes 1 when an active object has type 2 and the other active ones have type 0;
  // inactive objects do not count.
  const Case cases[] = {{{{1, 0}, {1, 2}}, 1}, {{{1, 2}, {1, 1}}, 0}, {{{1, 2}, {1, 4}}, 0},
                        {{{1, 2}, {0, 1}}, 1}, {{{1, 0}}, 0},         {{{0, 2}}, 0}};
  for (const Case& c : cases) {
    auto tbl = objects(c.rows);
    IELAST = -1;
    ELACHK(view(tbl));
    EXPECT_EQ(IELAST, c.ielast);
  }
  auto plastic = objects({{1, 1}});
  double v = 1e-11;
  SMLZER(v, view(plastic));
  EXPECT_EQ(v, 1e-11);
  // This raises NUMOBJ to 2, so the one-object table has to be used before this line.
  auto elastic = objects({{1, 1}, {1, 3}});
  SMLZER(v, view(elastic));
  EXPECT_EQ(v, 0.0);
  v = 2e-10;
  SMLZER(v, view(elastic));
  EXPECT_EQ(v, 2e-10);

  std::int32_t status = 7;
  DBCTLB(1, 2, 3, status);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kal
