// Feature classes on PostgreSQL as an independent reader sees them: GDAL's
// PostgreSQL driver lists the table of an owner's schema as a layer with
// its geometry kind, spatial reference and features.
#include <gtest/gtest.h>

#include <cstdio>

#include "pg_fixture.h"
#include "orvane/com/ptr.h"
#include "postgres/feature_table.h"
#include "drav/testing/required_tool.h"

namespace {

using pgtest::PgTest;
namespace pg = orvane::geodatabase::detail::pg;

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// ogrinfo's output for the arguments, or empty when it is not installed.
std::string ogrinfo(const std::vector<std::string>& args) {
  std::string command = "ogrinfo";
  for (const auto& a : args) command += " " + quoted(a);
  command += " 2>&1";
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST_F(PgTest, FeatureClassIsALayerForGdal) {
  if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0)
    DRAV_MISSING_TOOL("ogrinfo (Debian package gdal-bin) is not on PATH; the table is not checked by GDAL");
  pg::create_feature_table(*conn_, "team", "Roads", "OBJECTID", {"SHAPE", "LINESTRING", 4326, false});
  conn_->exec(R"(INSERT INTO "team"."Roads" ("SHAPE") VALUES (ST_GeomFromText($1, 4326)), (ST_GeomFromText($2, 4326)))",
              {std::string("LINESTRING(0 0, 1 1)"), std::string("LINESTRING(2 2, 3 5)")});
  std::string conn = "PG:host=" + host_ + " dbname=" + db_ + " user=drav";
  std::string out = ogrinfo({"-ro", "-so", conn, "team.Roads"});
  EXPECT_NE(out.find("Geometry: Line String"), std::string::npos) << out;
  EXPECT_NE(out.find("Feature Count: 2"), std::string::npos) << out;
  EXPECT_NE(out.find("4326"), std::string::npos) << out;
  EXPECT_NE(out.find("FID Column = OBJECTID"), std::string::npos) << out;

  // Only known geometry kinds reach the statement's text.
  EXPECT_THROW(pg::create_feature_table(*conn_, "team", "Bad", "OBJECTID", {"SHAPE", "POINT, 4326)); DROP", 4326}),
               orvane::com::ComError);
  EXPECT_THROW(pg::create_feature_table(*conn_, "team", "Bad", "OBJECTID", {"SHAPE", "POINT", -1}),
               orvane::com::ComError);
}

}  // namespace
