// A client of the installed SDK that includes only <Ondrel.h>: identifiers,
// enumerations, the record and interface types as a client program uses
// them.
#include <gtest/gtest.h>

#include <Ondrel.h>

#include <type_traits>

TEST(OndrelHeaderClient, IdentifiersOfTheLibrary) {
  EXPECT_EQ(LIBID_Ondrel, make_guid("711A5FCF-892B-4835-9B34-57CFCB472A0F"));
  EXPECT_EQ(IID_IComponent, make_guid("B7B26E20-855A-4306-891B-F6B0B7D9544B"));
  EXPECT_EQ(uuidof<IProductEnvironment>(), make_guid("83FE86F3-501F-4E4C-9463-D6A4C7D37DD3"));
  EXPECT_EQ(CLSID_PCatEnvironment, make_guid("4077DC44-49C8-4FE8-A11A-80188AA9E806"));
  EXPECT_NE(IID_ICDBManager, IID_ICDBObject);
  EXPECT_EQ(ONDREL_VERSION_MAJOR, 1);
  EXPECT_EQ(ONDREL_VERSION_MINOR, 0);
}

TEST(OndrelHeaderClient, EnumerationsRecordAndAlias) {
  EXPECT_EQ(cdbVOCDifferent, -2);
  EXPECT_EQ(cdbVOCNewer, 1);
  EXPECT_EQ(ckbCTPersonalGDB, 1);
  EXPECT_EQ(static_cast<HRESULT>(dravHRMissingPLFields), DRAV_HR(0x800428EA));
  static_assert(sizeof(cdbVOCompare) == 4);
  static_assert(sizeof(tagCDBVersionData) == 16);
  static_assert(std::is_same_v<decltype(tagCDBVersionData::Major), ULONG>);
  dravAreaOfInterestComparisonType c = dravAOICTEqual;
  EXPECT_EQ(c, 1);
}

TEST(OndrelHeaderClient, InterfacesDeriveAsDeclared) {
  static_assert(std::is_base_of_v<IComponent, ICDBToolVersionManager>);
  static_assert(std::is_base_of_v<IProductEnvironment, IProductLibrary>);
  static_assert(std::is_base_of_v<IDispatch, IMapping>);
  static_assert(std::is_same_v<IMapping::base_type, IInterval>);
  static_assert(std::is_abstract_v<IBSTRArray>);
  // A method of the header, taken by its C++ signature.
  HRESULT (IProductEnvironment::*get_auto)(VARIANT_BOOL*) = &IProductEnvironment::get_AutoUpdate;
  HRESULT (IProductEnvironment::*put_auto)(VARIANT_BOOL) = &IProductEnvironment::put_AutoUpdate;
  EXPECT_NE(get_auto, nullptr);
  EXPECT_NE(put_auto, nullptr);
}

// Ondrel.h alone brings the platform's interfaces that the library's
// members take and hand out, and the smart pointers to hold them.
TEST(OndrelHeaderClient, PlatformInterfacesComeWithIt) {
  orvane::com::ComPtr<IXMLSerialize> xml;
  orvane::com::ComPtr<IWorkspace> workspace;
  orvane::com::ComPtr<IGeometry> shape;
  orvane::com::ComPtr<ITrackCancel> tracker;
  orvane::com::ComPtr<IGeoProcessor> geoprocessor;
  EXPECT_FALSE(xml || workspace || shape || tracker || geoprocessor);
  static_assert(std::is_base_of_v<IUnknown, IXMLSerialize>);
  EXPECT_NE(IXMLSerialize::iid, IWorkspace::iid);
  EXPECT_NE(IGeometry::iid, IGeoProcessor::iid);
}
