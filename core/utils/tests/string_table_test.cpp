// The string table: every id that the components read gives its English
// text, the resource library replaces texts and falls back to the own table
// for ids it lacks, and a missing or damaged resource file leaves the table
// in use as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <orvane/com/api.h>

#include "drav/core/string_table.h"
#include "drav/core/wide_string.h"

namespace {

namespace fs = std::filesystem;
namespace st = drav::strings;

struct Text {
  unsigned id;
  const char16_t* text;
};

// The ids the components read, with their English texts: the tools' names
// and parameters, progress texts of the upgrades, the database mount
// messages, clean-up reports and error texts.
constexpr Text kTexts[] = {
    {101, u"Centimeters"},
    {102, u"Decimal Degrees"},
    {103, u"Decimeters"},
    {104, u"Feet"},
    {105, u"Inches"},
    {106, u"Kilometers"},
    {107, u"Meters"},
    {108, u"Miles"},
    {109, u"Nautical Miles"},
    {110, u"Yards"},
    {111, u"Points"},
    {112, u"Unknown"},
    {113, u"GP Tool for Magnetic Calculator"},
    {114, u"Millimeters"},
    {115, u"The IXMLSerializeData pointer has not been initialized."},
    {116, u"Output_Feature_Class"},
    {117, u"Output_Declination_Field"},
    {118, u"Output_Inclination_Field"},
    {119, u"Date"},
    {120, u"Output_Annual_Drift_Field"},
    {121, u"Output_Horizontal_Field"},
    {122, u"Output_East_Component_Field"},
    {123, u"Output_North_Component_Field"},
    {124, u"Output_Vertical _Intensity_Field"},
    {125, u"Output_Total_Intensity_Field"},
    {126, u"Output_Grid_Variation_Field"},
    {127, u"Input_Feature_Class"},
    {128, u"Altitude"},
    {129, u"Linear_Unit"},
    {130, u"Input_SQL_Set"},
    {131, u"Upgrading CDRInstance table"},
    {132, u"Input Feature Class or Raster Dataset"},
    {133, u"CopyFeatures_management"},
    {134, u"DRAV Plintor Tools"},
    {135, u"DRAVPlintor"},
    {136, u"MagneticCalculator"},
    {137, u"MagneticCalculator_Plintor.xml"},
    {138, u"Magnetic Calculator"},
    {139, u"Magnetic Tools"},
    {141, u"Output Grid Variation Field"},
    {142, u"Output Total Intensity Field"},
    {143, u"Output Vertical Intensity Field"},
    {144, u"Output North Component Field"},
    {145, u"Output East Component Field"},
    {146, u"Output Horizontal Field"},
    {147, u"Output Annual Drift Field"},
    {148, u"Output Inclination Field"},
    {149, u"Output Declination Field"},
    {150, u"Output Feature Class"},
    {151, u"Upgrading CustomObject table"},
    {152, u"Selection Set"},
    {153, u"Linear Unit"},
    {154, u"Upgrading PCatSolution table"},
    {155, u"Upgrading PCatSeries table"},
    {156, u"Upgrading ScaleBand table"},
    {157, u"Upgrading PCatRelationship table"},
    {158, u"Upgrading PCatProduct table"},
    {159, u"Upgrading Permissions table"},
    {160, u"Upgrading Product Catalog Instance table(s)"},
    {161, u"Upgrading EntryType table"},
    {162, u"Upgrading PCatClassVersion table"},
    {163, u"Upgrading PCatClass table"},
    {164, u"Upgrading Product Catalog AOI feature class(es)"},
    {165, u"Upgrading MTMaskingRule table"},
    {166, u"Upgrading MLRelationship table"},
    {167, u"Upgrading MLEntry table"},
    {168, u"Upgrading CKBUser table"},
    {169, u"Upgrading CKBSpatialRef table"},
    {170, u"Upgrading CKBModelVersion table"},
    {171, u"Upgrading CKBModel table"},
    {172, u"Upgrading CKBFile table"},
    {173, u"Upgrading CKBDataset table"},
    {174, u"Upgrading CKBDatabase table"},
    {175, u"Upgrading CDRModelVersion table"},
    {176, u"Upgrading workspace"},
    {177, u"Upgrading CKBRelManager table"},
    {183, u"Upgrading CKBFileVersion table"},
    {185, u"Upgrading CKBRelManager table"},
    {187, u"Processing Files"},
    {189, u"(file {0} of {1})"},
    {190, u"Upgrading CKBFileData table"},
    {191, u"Restored from version {0}"},
    {193, u"Upgrading CKBToolVersion table"},
    {194, u"Upgrading CDRToolVersion table"},
    {195,
     u"Cannot perform database operation because the current user is not a Server Administrator on local server %s."},
    {196, u"Attaching database to SQL Server failed with error code %i."},
    {197, u"Adding permissions for user %s failed with error code %i."},
    {198,
     u"Failed to attach the database.  You may have chosen a checkout location inaccessible to SQL Server, such as "
     u"Desktop or My Documents."},
    {199, u"%s: Connecting to SQL Server..."},
    {200, u"%s: Creating database..."},
    {201, u"%s: Attaching the database..."},
    {202, u"%s: Removing permissions..."},
    {203, u"%s: Compacting the database..."},
    {204, u"%s: Detaching the database..."},
    {205, u"Detaching database failed.  It may be locked by another application."},
    {206, u"%s: Adding a SQL Server login for user %s..."},
    {207, u"%s: Adding read-only permissions for user %s..."},
    {208, u"%s: Adding administrator permissions for user %s..."},
    {209, u"Checking file into the Product Library..."},
    {300, u"Magnetic Tools"},
    {301, u"MagneticIsolines"},
    {303, u"Magnetic Isolines"},
    {304, u"Input Extent Feature Class or Raster"},
    {305, u"Input Extent Selection Set"},
    {307, u"Altitude"},
    {308, u"Altitude Unit"},
    {309, u"Date"},
    {310, u"Output Feature Class"},
    {311, u"Magnetic Field Parameter"},
    {312, u"Raster Cell Size"},
    {313, u"Isoline Interval"},
    {314, u"Isoline Value List"},
    {315, u"Base Value"},
    {316, u"Interval"},
    {318, u"Isoline Values"},
    {320,
     u"This tool generates isolines based on the magnetic parameters computed based on the World Magnetic Model. "},
    {332, u"Input name contains invalid characters. Please remove the characters and try again."},
    {340, u"Upgrading ClassVersionQuery table"},
    {344, u"unused Product Library file(s) were deleted."},
    {346, u"unused Product Library file version(s) were deleted."},
    {351, u"unused Product Library database(s) were deleted."},
    {366, u"Unable to obtain exclusive schema lock on the table:"},
};

class StringTable : public ::testing::Test {
 protected:
  void SetUp() override {
    st::free_resource_library();
    dir_ = fs::temp_directory_path() / ("drav_strings_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    st::free_resource_library();
    fs::remove_all(dir_);
  }
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

TEST_F(StringTable, EveryIdGivesItsEnglishText) {
  EXPECT_EQ(std::size(kTexts), st::own_count());
  for (const Text& t : kTexts) {
    EXPECT_EQ(std::u16string(t.text), st::load_string(t.id)) << "id " << t.id;
    utils::wide_string s;
    EXPECT_TRUE(s.load_resource(t.id)) << "id " << t.id;
    EXPECT_EQ(std::u16string_view(t.text), s.view()) << "id " << t.id;
  }
  // Texts whose blanks matter.
  EXPECT_EQ(u' ', st::load_string(320).back());
  EXPECT_NE(std::u16string::npos, st::load_string(124).find(u"Vertical _Intensity"));
}

TEST_F(StringTable, TheInstalledResourceLibraryCarriesTheSameIds) {
  ASSERT_EQ(S_OK, st::load_resource_library(DRAV_STRINGS_FILE));
  EXPECT_TRUE(st::resource_library_loaded());
  for (const Text& t : kTexts) EXPECT_EQ(std::u16string(t.text), st::load_string(t.id)) << "id " << t.id;
}

TEST_F(StringTable, ResourceLibraryReplacesTextsAndFallsBackPerId) {
  auto file = write("res.strings",
                    "DRAV-STRINGS 1\n176\tArbeitsbereich wird aktualisiert\n999\tnur hier\n"
                    "134\tWerkzeuge \\\"\\\\ \\t\xC3\xA4\\n\nEND 3\n");
  // The escaped quote is not an escape of the format.
  std::string why;
  EXPECT_EQ(E_FAIL, st::load_resource_library(file, &why));
  EXPECT_NE(std::string::npos, why.find("unknown escape")) << why;

  file = write("res.strings",
               "DRAV-STRINGS 1\n176\tArbeitsbereich wird aktualisiert\n999\tnur hier\n"
               "134\tWerkzeuge \\\\ \\t\xC3\xA4\xF0\x9F\x98\x80\xEF\xBF\xBD\\n\n200\t\nEND 4\n");
  ASSERT_EQ(S_OK, st::load_resource_library(file, &why)) << why;
  EXPECT_EQ(u"Arbeitsbereich wird aktualisiert", st::load_string(176));
  EXPECT_EQ(u"Werkzeuge \\ \t\u00E4\U0001F600\uFFFD\n", st::load_string(134));
  EXPECT_EQ(u"nur hier", st::load_string(999));
  EXPECT_EQ(u"DRAVPlintor", st::load_string(135));  // not translated: the own text
  EXPECT_EQ(u"", st::load_string(200));            // translated as empty
  EXPECT_EQ(u"", st::load_string(140));            // nobody has it

  utils::wide_string s(u"left over");
  EXPECT_FALSE(s.load_resource(140));
  EXPECT_TRUE(s.empty());

  st::free_resource_library();
  EXPECT_FALSE(st::resource_library_loaded());
  EXPECT_EQ(u"Upgrading workspace", st::load_string(176));
}

TEST_F(StringTable, DamagedOrMissingFilesAreRefusedWhole) {
  const std::string good = "DRAV-STRINGS 1\n176\tvertaald\nEND 1\n";
  ASSERT_EQ(S_OK, st::load_resource_library(write("good.strings", good)));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"other header", "DRAV-STRINGS 2\n176\tx\nEND 1\n"},
      {"no END line (cut short)", "DRAV-STRINGS 1\n176\tx\n"},
      {"wrong count", "DRAV-STRINGS 1\n176\tx\nEND 2\n"},
      {"no final line feed", "DRAV-STRINGS 1\n176\tx\nEND 1"},
      {"text after END", "DRAV-STRINGS 1\n176\tx\nEND 1\n177\ty\n"},
      {"id twice", "DRAV-STRINGS 1\n176\tx\n176\ty\nEND 2\n"},
      {"id zero", "DRAV-STRINGS 1\n0\tx\nEND 1\n"},
      {"id too large", "DRAV-STRINGS 1\n65536\tx\nEND 1\n"},
      {"no tab", "DRAV-STRINGS 1\n176 x\nEND 1\n"},
      {"id not a number", "DRAV-STRINGS 1\n17a\tx\nEND 1\n"},
      {"bad escape", "DRAV-STRINGS 1\n176\tx\\q\nEND 1\n"},
      {"trailing backslash", "DRAV-STRINGS 1\n176\tx\\\nEND 1\n"},
      {"not UTF-8", "DRAV-STRINGS 1\n176\t\xC3(\nEND 1\n"},
      {"overlong UTF-8", "DRAV-STRINGS 1\n176\t\xC0\xAF\nEND 1\n"},
      {"UTF-8 surrogate", "DRAV-STRINGS 1\n176\t\xED\xA0\x80\nEND 1\n"},
      {"binary junk", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10)},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(E_FAIL, st::load_resource_library(write("bad.strings", c.bytes), &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_EQ(u"vertaald", st::load_string(176)) << c.what << ": the table in use changed";
  }
  EXPECT_EQ(ERROR_FILE_NOT_FOUND_HR, st::load_resource_library(dir_ / "missing.strings"));
  EXPECT_EQ(u"vertaald", st::load_string(176));

  // Larger than any string table: refused before it is read.
  {
    std::ofstream big(dir_ / "big.strings", std::ios::binary);
    big << good;
    big.seekp(static_cast<std::streamoff>(st::kMaxResourceFileSize) + 1);
    big << '\n';
  }
  EXPECT_EQ(E_FAIL, st::load_resource_library(dir_ / "big.strings"));
  EXPECT_EQ(u"vertaald", st::load_string(176));
}

TEST_F(StringTable, LongTextsAreCutToTheLimit) {
  std::string file = "DRAV-STRINGS 1\n176\t" + std::string(3000, 'x') + "\nEND 1\n";
  ASSERT_EQ(S_OK, st::load_resource_library(write("long.strings", file)));
  EXPECT_EQ(st::kMaxTextLength, st::load_string(176).size());
}

}  // namespace
