// The material loader MATLOD and the load-time checks of the material table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fem2d/common/stored_words.h"
#include "fem2d/material/material_record.h"
#include "material_fixture.h"

namespace kal::test {
namespace {

// Checks how one material row is unpacked into the shared blocks, and which rows of a whole table
// are refused before a run. The loader tests fill a row through the model, call MATLOD with a
// selector and read the flow-stress and elastic blocks. The checking tests build rows and tables,
// list the material of each element, then compare both the returned error count and the captured
// listing. Material, table and word numbers are 1-based, so the numbers in the messages follow the
// order of the add calls.
class MaterialRecordTest : public MaterialTest {
 protected:
  MaterialModel model;
  // Element material numbers, one per element.
  static View<std::int32_t> elementsOf(std::vector<std::int32_t>& elmmat) {
    // The view is built on the vector's storage and length as they are at the call, so fill the
    // vector first and keep it alive while the view is used.
    return View<std::int32_t>(elmmat.data(), 1, static_cast<std::int64_t>(elmmat.size()));
  }
};

TEST_F(MaterialRecordTest, LoaderCopiesFlowAndElasticData) {
  const int m = model.addMaterial();
  // Each word holds its own number plus 1000, so a loaded value shows which word it came from.
  for (int w = 1; w <= kRowLength; ++w) model.word(m, w) = 1000 + w;
  model.word(m, 12) = 13.9;  // truncated
  model.word(m, 34) = -2.7;
  model.word(m, 33) = 210000.0;
  model.word(m, 35) = 0.3;
  MATLOD(materialRow(model.MATREC(), m), 1);
  EXPECT_EQ(PTYP.FLWMDL, 13);
  // The block's first coefficient is word 11, whereas the fixture's coef(m, 1) is word 13. The two
  // numberings are therefore shifted by one: coef k arrives in FLWCOF(k + 1).
  EXPECT_EQ(PTYP.FLWCOF(1), 1011);
  for (int k = 2; k <= 11; ++k) EXPECT_EQ(PTYP.FLWCOF(k), 1000 + k + 11);
  EXPECT_EQ(PTYP.FLWCOF(12), 1023);
  EXPECT_EQ(PTYP.FLWCOF(13), 1079);
  EXPECT_EQ(PTYP.FLWCOF(14), 1080);
  EXPECT_EQ(PTYP.FLWCOF(15), 1081);
  // Truncation goes toward zero: -2.7 gives -2, where rounding or flooring would give -3.
  EXPECT_EQ(PTYE.IEMODT, -2);
  EXPECT_EQ(PTYE.IPOIST, 1036);
  EXPECT_EQ(PTYE.TEXPAN, 1037);
  EXPECT_DOUBLE_EQ(PTYE.GMOD, 210000.0 / 2.6);
  EXPECT_DOUBLE_EQ(PTYE.BMOD, 210000.0 / 1.2);
  EXPECT_EQ(nearestWord(2.5), 3);  // the other readers round
  EXPECT_EQ(nearestWord(-2.5), -3);
}

TEST_F(MaterialRecordTest, PoissonRatioIsCappedForTheBulkModulusOnly) {
  const int m = model.addMaterial();
  model.word(m, 12) = 1;
  model.word(m, 33) = 1000.0;
  struct Case {
    double nu, bmodFactor;
  };
  // The first two factors are equal because the cap holds 1 - 2 nu at 2.0027e-05, and 0.49999
  // would give the slightly smaller 2e-05. For 0.25 the plain formula applies: 1 / (3 * 0.5) =
  // 2/3.
  for (const Case& c : {Case{0.5, 1.0 / (3 * 2.002716064453125e-05)},
                        Case{0.49999, 1.0 / (3 * 2.002716064453125e-05)}, Case{0.25, 2.0 / 3.0}}) {
    model.word(m, 35) = c.nu;
    MATLOD(materialRow(model.MATREC(), m), 3);
    // The stored ratio and the shear modulus keep the uncapped value.
    EXPECT_EQ(PTYE.POISNU, c.nu);
    EXPECT_DOUBLE_EQ(PTYE.GMOD, 500.0 / (1.0 + c.nu));
    EXPECT_NEAR(PTYE.BMOD, 1000.0 * c.bmodFactor, 1e-9 * PTYE.BMOD);
  }
  model.word(m, 35) = 0.5;
  MATLOD(materialRow(model.MATREC(), m), 3);
  EXPECT_DOUBLE_EQ(PTYE.GMOD, 1000.0 / 3.0);
  EXPECT_NEAR(PTYE.BMOD / 1000.0, 16644.06, 0.01);
  // Selectors other than 1 leave the flow-stress data alone.
  PTYP.FLWMDL = 77;
  // The row's model word is 1, so a reload of the flow data would replace the marker 77.
  for (int sel : {2, 3, 5}) {
    MATLOD(materialRow(model.MATREC(), m), sel);
    EXPECT_EQ(PTYP.FLWMDL, 77);
  }
}

TEST_F(MaterialRecordTest, DivisorsAndBrokenTablesAreRejectedAtLoad) {
  const int good = model.addMaterial();  // model 4 with every coefficient set
  model.word(good, 12) = 4;
  for (int k = 1; k <= 5; ++k) model.coef(good, k) = k;
  const int zeroA = model.addMaterial();  // model 5 with A = 0
  model.word(zeroA, 12) = 5;
  model.coef(zeroA, 1) = 3e5, model.coef(zeroA, 3) = 5, model.coef(zeroA, 4) = 8.314;
  const int t =
      model.addTable({0.1, 0.5, 1.0, 20.0, 10, 20});  // 2 strains, 1 rate, 1 temperature: short
  // The row asks for 2, 1 and 2 axis points: 5 axis values plus 4 stresses make 9 words, but the
  // table has 6.
  const int shortTable = model.addMaterial();
  model.word(shortTable, 12) = 2;
  model.coef(shortTable, 1) = 2, model.coef(shortTable, 2) = 1, model.coef(shortTable, 3) = 2;
  model.coef(shortTable, 4) = t;
  // Its 6 words match the 2, 1 and 1 points asked for below, so only the order of the strains is
  // wrong.
  const int t2 = model.addTable({0.5, 0.1, 1.0, 20.0, 10, 20});  // strains do not ascend
  const int unordered = model.addMaterial();
  model.word(unordered, 12) = 3;
  model.coef(unordered, 1) = 2, model.coef(unordered, 2) = 1, model.coef(unordered, 3) = 1;
  model.coef(unordered, 4) = t2;

  // Material 4 appears twice but is reported once.
  std::vector<std::int32_t> elements = {1, 2, 3, 4, 4};
  EXPECT_EQ(
      checkMaterialData(model.MATREC(), 1, model.TABDAT(), model.TABDIR(), elementsOf(elements)),
      0);
  // The listing is not cleared between the two checks, so the exact comparison below relies on
  // this one printing nothing.
  EXPECT_TRUE(listing.empty());
  EXPECT_EQ(
      checkMaterialData(model.MATREC(), 4, model.TABDAT(), model.TABDIR(), elementsOf(elements)),
      3);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "",
                         " ERROR: material    2, flow stress model  5: coefficient c 2 is zero and "
                         "is used as a divisor",
                         "",
                         " ERROR: material    3, flow stress table    1: the table is too short",
                         "",
                         " ERROR: material    4, flow stress table    2: axis values do not ascend",
                     }));
}

TEST_F(MaterialRecordTest, OnlyMaterialsInUseAreCheckedWithTheModelsOwnRecords) {
  // 1: model 4 with a zero exponent (used by element 1); 2: model 5 with a zero exponent, a
  // phase of the mixture 3 (used by element 2); 4: model 5 with A = 0 that no element uses.
  const int f4 = model.addMaterial();
  model.word(f4, 12) = 4;
  model.coef(f4, 1) = 0.01, model.coef(f4, 2) = 3e5, model.coef(f4, 3) = 1e10,
                 model.coef(f4, 5) = 8.314;
  const int f5 = model.addMaterial();
  model.word(f5, 12) = 5;
  model.coef(f5, 1) = 3e5, model.coef(f5, 2) = 1e10, model.coef(f5, 4) = 8.314;
  const int phases = model.addTable({double(f5)});
  const int mixture = model.addMaterial();
  model.word(mixture, 94) = 1, model.word(mixture, 95) = phases;
  const int unused = model.addMaterial();
  model.word(unused, 12) = 5;
  model.coef(unused, 1) = 3e5, model.coef(unused, 3) = 5, model.coef(unused, 4) = 8.314;

  std::vector<std::int32_t> elements = {f4, mixture};
  const std::vector<bool> used =
      materialsInUse(model.MATREC(), 4, model.TABDAT(), model.TABDIR(), elementsOf(elements));
  // Entries are indexed by material number, so slot 0 is a filler and four materials give five
  // entries. Material 2 is marked only through the mixture's phase table.
  EXPECT_EQ(used, (std::vector<bool>{false, true, true, true, false}));
  EXPECT_EQ(
      checkMaterialData(model.MATREC(), 4, model.TABDAT(), model.TABDIR(), elementsOf(elements)),
      2);
  EXPECT_EQ(listing,
            "\n STOPPED BECAUSE EXPONENT IS ZEROIN F4 FLOW STRESS DESCRIPTION\n"
            "\n STOPPED BECAUSE EXPONENT IS ZEROIN F5 FLOW STRESS DESCRIPTION\n");

  // Element material numbers outside the table name no material.
  std::vector<std::int32_t> odd = {0, -3, 99};
  EXPECT_EQ(materialsInUse(model.MATREC(), 4, model.TABDAT(), model.TABDIR(), elementsOf(odd)),
            std::vector<bool>(5, false));
}

TEST_F(MaterialRecordTest, ElastoPlasticModelOutsideItsValuesIsRejectedAtLoad) {
  std::vector<std::int32_t> elements = {1, 2, 3};
  // The values go to materials 1, 2 and 3 in this order, so only the last one is out of range.
  for (double w : {0.0, 1.0, 2.0}) {
    const int m = model.addMaterial();
    model.word(m, 12) = 1;
    model.coef(m, 1) = 100;
    model.word(m, 105) = w;
  }
  EXPECT_EQ(
      checkMaterialData(model.MATREC(), 3, model.TABDAT(), model.TABDIR(), elementsOf(elements)),
      1);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{
                "", " ERROR: material    3: elasto-plastic model          2 is not 0 or 1"}));
}

}  // namespace
}  // namespace kal::test
