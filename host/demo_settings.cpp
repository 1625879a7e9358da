// Step 2 of `dravhost demo`: the settings store as a client uses it. The
// property manager is made by its ProgID through the hive; making it imports
// the install tree's settings files into the information database, which
// the demo proves by reading a shipped setting, then writes one value of
// each plain type and reads it back, and lists the tables of the database
// file (opened read-only beside the components' own connection).
#include <Ondrel.h>

#include "demo.h"

namespace dravhost {

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

// A folder of its own, so that the demo never changes a setting that the
// components read.
constexpr const char* kDemoFolder = "\\DRAV DEMO";

}  // namespace

Outcome use_settings_store(DemoState& state) {
  section("2. Settings store (OndrelCOM.PropertyManager2)");
  if (!state.settings_installed) skip("there are no settings files to import (step 1)");
  ComPtr<IPropertyManager> settings = create_by_progid<IPropertyManager>(VIPROGID_PropertyManager);

  // Shipped in Bin/DRAVFrameworkSettings.xml; present only once the import ran.
  const Bstr framework("\\DRAV FRAMEWORK"), show("SHOW EXCEPTIONS");
  VARIANT_BOOL exists = VARIANT_FALSE;
  need(settings->DoesPropertyExist(framework, show, &exists), "DoesPropertyExist");
  if (exists != VARIANT_TRUE) fail("the settings import did not run: \"\\DRAV FRAMEWORK\" SHOW EXCEPTIONS is missing");
  Bstr shown;
  need(settings->GetStringProperty(framework, show, shown.put()), "GetStringProperty(SHOW EXCEPTIONS)");
  say("settings import ran: \"\\DRAV FRAMEWORK\" SHOW EXCEPTIONS = \"%s\"", shown.utf8().c_str());

  const Bstr folder(kDemoFolder);
  const Bstr text(u"Gr\u00fc\u00dfe aus dravhost");
  const LONG number = 2147483647;
  const double real = 6.02214076e23;
  need(settings->SetStringProperty(folder, Bstr("STRING"), text), "SetStringProperty");
  need(settings->SetLongProperty(folder, Bstr("LONG"), number), "SetLongProperty");
  need(settings->SetDoubleProperty(folder, Bstr("DOUBLE"), real), "SetDoubleProperty");
  need(settings->SetBooleanProperty(folder, Bstr("BOOLEAN"), VARIANT_TRUE), "SetBooleanProperty");
  Bstr text_back;
  LONG number_back = 0;
  double real_back = 0;
  VARIANT_BOOL flag_back = VARIANT_FALSE;
  need(settings->GetStringProperty(folder, Bstr("STRING"), text_back.put()), "GetStringProperty");
  need(settings->GetLongProperty(folder, Bstr("LONG"), &number_back), "GetLongProperty");
  need(settings->GetDoubleProperty(folder, Bstr("DOUBLE"), &real_back), "GetDoubleProperty");
  need(settings->GetBooleanProperty(folder, Bstr("BOOLEAN"), &flag_back), "GetBooleanProperty");
  if (!(text_back == text) || number_back != number || real_back != real || flag_back != VARIANT_TRUE)
    fail("a value read back differs from the one written");
  say("\"%s\": STRING \"%s\", LONG %d, DOUBLE %.9g, BOOLEAN %s written and read back", kDemoFolder,
      text_back.utf8().c_str(), static_cast<int>(number_back), real_back, flag_back == VARIANT_TRUE ? "TRUE" : "FALSE");

  const std::string database = info_database_path();
  std::string error;
  auto tables = read_table_names(database, error);
  if (!tables) fail("the information database " + database + " cannot be read: " + error);
  std::string names;
  for (auto& t : *tables) names += (names.empty() ? "" : ", ") + t;
  say("information database %s: %s", database.c_str(), names.c_str());
  return Outcome::done;
}

}  // namespace dravhost
