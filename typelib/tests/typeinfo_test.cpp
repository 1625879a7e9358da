// The type information of Ondrel as ITypeInfo shows it: member ids, slots
// and invoke kinds by the numbering rules, enumerations, the record and the
// alias, the classes' listed interfaces and marks, and the library's
// identity.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include <Ondrel.h>
#include <orvane/com/typeinfo.h>

using orvane::com::Bstr;
using orvane::com::ComPtr;

namespace {

// Loads the library straight from its file, so these tests need no registration. The helpers turn
// ITypeInfo answers into plain values, releasing each descriptor themselves, so that a test can
// compare names, ids and slots directly.
class TypeInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The converted path is kept in a variable because LoadTypeLib receives a pointer into it.
    const std::u16string path = orvane::com::to_u16(ONDREL_OLB_PATH);
    ASSERT_EQ(LoadTypeLib(path.c_str(), lib_.put()), S_OK);
  }

  // Searches the types in order and compares names exactly, including case. An unknown name
  // records a failure and returns a null pointer, which a caller has to check before using it.
  ComPtr<ITypeInfo> info(const char* name) {
    for (UINT i = 0; i < lib_->GetTypeInfoCount(); ++i) {
      Bstr n;
      lib_->GetDocumentation(static_cast<INT>(i), n.put(), nullptr, nullptr, nullptr);
      if (n.utf8() == name) {
        ComPtr<ITypeInfo> ti;
        EXPECT_EQ(lib_->GetTypeInfo(i, ti.put()), S_OK);
        return ti;
      }
    }
    ADD_FAILURE() << name << " not in the library";
    return {};
  }

  struct Func {
    std::string name;
    MEMBERID memid;
    INVOKEKIND invkind;
    int slot;
  };
  // Lists an interface's own functions in declaration order, without inherited ones; a getter and
  // a setter give two entries. An unknown interface gives an empty list.
  std::vector<Func> funcs(const char* name) {
    std::vector<Func> out;
    ComPtr<ITypeInfo> ti = info(name);
    if (!ti) return out;
    TYPEATTR* ta = nullptr;
    EXPECT_EQ(ti->GetTypeAttr(&ta), S_OK);
    for (UINT i = 0; i < ta->cFuncs; ++i) {
      FUNCDESC* fd = nullptr;
      EXPECT_EQ(ti->GetFuncDesc(i, &fd), S_OK);
      Bstr n;
      UINT got = 0;
      // Room for one name asks for the member's name alone and leaves out the parameter names.
      ti->GetNames(fd->memid, n.put(), 1, &got);
      // oVft is a byte offset into the vtable: with 8-byte pointers, offset 104 is slot 13. The
      // values are copied here because the descriptor is released on the next line.
      out.push_back({n.utf8(), fd->memid, fd->invkind, fd->oVft / static_cast<int>(sizeof(void*))});
      ti->ReleaseFuncDesc(fd);
    }
    ti->ReleaseTypeAttr(ta);
    return out;
  }

  // For an interface, implemented type 0 is its base. An empty string stands for an unknown name
  // or a base that cannot be resolved.
  std::string base_of(const char* name) {
    ComPtr<ITypeInfo> ti = info(name), base;
    HREFTYPE href = 0;
    if (!ti || FAILED(ti->GetRefTypeOfImplType(0, &href)) || FAILED(ti->GetRefTypeInfo(href, base.put()))) return "";
    Bstr n;
    base->GetDocumentation(MEMBERID_NIL, n.put(), nullptr, nullptr, nullptr);
    return n.utf8();
  }

  ComPtr<ITypeLib> lib_;
};

TEST_F(TypeInfoTest, LibraryIdentity) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_Ondrel);
  // Compared with a literal as well as with the header's constant, so a change made to header and
  // library together is still noticed.
  EXPECT_EQ(attr->guid, make_guid("711A5FCF-892B-4835-9B34-57CFCB472A0F"));
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->lcid, 0x409u);
  EXPECT_EQ(attr->wLibFlags, 0);
  lib_->ReleaseTLibAttr(attr);
  Bstr name, doc, file;
  // Index -1 asks for the library itself instead of one of its types.
  ASSERT_EQ(lib_->GetDocumentation(-1, name.put(), doc.put(), nullptr, file.put()), S_OK);
  EXPECT_EQ(name.utf8(), "Ondrel");
  EXPECT_EQ(doc.utf8(), "Halvex DRAV Framework COM Object Library");
  // No help file is reported as a null string, not as an empty one.
  EXPECT_TRUE(file.is_null());
}

TEST_F(TypeInfoTest, MemberIdsAndSlotsFollowTheNumberingRules) {
  // Two levels below IComponent: slot 13 and ids from 0x60030000, a setter only.
  auto tvm = funcs("ICDBToolVersionManager");
  ASSERT_EQ(tvm.size(), 8u);
  EXPECT_EQ(tvm[0].name, "IsCKB");
  EXPECT_EQ(tvm[0].invkind, INVOKE_PROPERTYPUT);
  EXPECT_EQ(tvm[0].slot, 13);
  // Ids and slots rise together here because no two functions share an id. The last of the eight
  // has id 0x60030007 and slot 20.
  for (size_t i = 0; i < tvm.size(); ++i) {
    EXPECT_EQ(tvm[i].memid, static_cast<MEMBERID>(0x60030000 + i)) << tvm[i].name;
    EXPECT_EQ(tvm[i].slot, static_cast<int>(13 + i)) << tvm[i].name;
  }
  EXPECT_EQ(base_of("ICDBToolVersionManager"), "ICDBManager");

  // Getter at slot 20 and setter at slot 21 share one id.
  auto pe = funcs("IProductEnvironment");
  ASSERT_EQ(pe.size(), 19u);
  EXPECT_EQ(pe[17].name, "AutoUpdate");
  EXPECT_EQ(pe[17].invkind, INVOKE_PROPERTYGET);
  EXPECT_EQ(pe[17].slot, 20);
  EXPECT_EQ(pe[18].invkind, INVOKE_PROPERTYPUT);
  EXPECT_EQ(pe[18].slot, 21);
  EXPECT_EQ(pe[17].memid, pe[18].memid);
  // The low word is the position among the interface's own members: 0x11 is 17, and after the
  // three IUnknown slots that gives slot 20. The setter takes the next slot but keeps the getter's
  // id.
  EXPECT_EQ(pe[17].memid, 0x60010011);
  EXPECT_EQ(pe[0].slot, 3);

  // A dual interface numbers 1, 2, ... and a derived one continues.
  auto interval = funcs("IInterval");
  ASSERT_EQ(interval.size(), 9u);
  // Slots 0 to 6 belong to IUnknown and IDispatch, three and four methods.
  EXPECT_EQ(interval[0].slot, 7);
  // Nine functions end at id 5 because a getter and its setter count as one member.
  EXPECT_EQ(interval[8].memid, 5);
  auto mapping = funcs("IMapping");
  ASSERT_EQ(mapping.size(), 2u);
  EXPECT_EQ(mapping[0].memid, 6);
  EXPECT_EQ(mapping[1].memid, 6);
  // Continues after the base: first slot 7 plus nine functions is 16. The ids go on from 5 to 6 in
  // the same way.
  EXPECT_EQ(mapping[0].slot, 16);

  // An IDispatch-based interface that is not dual: one level further down.
  auto ei = funcs("IErrorInformation");
  ASSERT_FALSE(ei.empty());
  // The high word grows with the depth of inheritance: 0x6001 directly below IUnknown, 0x6002
  // below IDispatch. The first slot is 7, as for a dual interface.
  EXPECT_EQ(ei[0].memid, 0x60020000);
  EXPECT_EQ(ei[0].slot, 7);
}

TEST_F(TypeInfoTest, NamedFormsOfTheProductEnvironmentAddNothing) {
  for (const char* name : {"IProductionDatabase", "IProductLibrary"}) {
    ComPtr<ITypeInfo> ti = info(name);
    ASSERT_TRUE(ti);
    TYPEATTR* ta = nullptr;
    ASSERT_EQ(ti->GetTypeAttr(&ta), S_OK);
    EXPECT_EQ(ta->cFuncs, 0) << name;
    // The table size includes inherited slots: 3 of IUnknown and 19 of IProductEnvironment make
    // 22, so these interfaces add none.
    EXPECT_EQ(ta->cbSizeVft, 22 * sizeof(void*)) << name;
    EXPECT_EQ(ta->wTypeFlags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE),
              TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE);
    ti->ReleaseTypeAttr(ta);
    EXPECT_EQ(base_of(name), "IProductEnvironment");
  }
  // The C++ view agrees: both are IProductEnvironment with no slot of their own.
  static_assert(std::is_base_of_v<IProductEnvironment, IProductionDatabase>);
  // One pointer in size means a single vtable pointer and no data, checked at compile time.
  static_assert(sizeof(IProductLibrary) == sizeof(void*));
}

TEST_F(TypeInfoTest, EnumerationsRecordAndAlias) {
  // Finds an enumeration member's constant by name. An unknown type or member gives nullopt, which
  // equals no number, so the comparisons below fail instead of passing by accident.
  auto value_of = [&](const char* type, const char* member) -> std::optional<LONG> {
    ComPtr<ITypeInfo> ti = info(type);
    if (!ti) return std::nullopt;
    // The loop needs no count: GetVarDesc fails for the first index past the end, and that ends
    // the search.
    for (UINT i = 0;; ++i) {
      VARDESC* vd = nullptr;
      if (FAILED(ti->GetVarDesc(i, &vd))) return std::nullopt;
      Bstr n;
      UINT got = 0;
      ti->GetNames(vd->memid, n.put(), 1, &got);
      std::optional<LONG> v;
      // The value is read before the release below, because lpvarValue belongs to the descriptor.
      if (n.utf8() == member) v = vd->lpvarValue->lVal;
      ti->ReleaseVarDesc(vd);
      if (v) return v;
    }
  };
  EXPECT_EQ(value_of("cdbVOCompare", "cdbVOCDifferent"), -2);
  EXPECT_EQ(value_of("cdbVOCompare", "cdbVOCOlder"), -1);
  EXPECT_EQ(value_of("cdbUpgradeError", "cdbUEUnknown"), 99);
  EXPECT_EQ(value_of("ckbDatasetType", "ckbDTFeatureDataset"), 4);
  // The code has its top bit set, so as a LONG it is negative; the cast brings the literal to the
  // same form.
  EXPECT_EQ(value_of("dravHResults", "dravHRMissingPLFields"), static_cast<LONG>(0x800428EA));
  EXPECT_EQ(value_of("dravEnumErrorType", "dravEnumErrorType_Error"), 4);
  EXPECT_EQ(value_of("dravMagneticFields", "Grid_Variation"), 256);
  // The C++ enumerations carry the same values.
  static_assert(cdbVOCDifferent == -2 && cdbUEUnknown == 99 && ckbDTTable == 10);
  static_assert(static_cast<HRESULT>(dravHRMissingPLFields) == DRAV_HR(0x800428EA));

  ComPtr<ITypeInfo> rec = info("tagCDBVersionData");
  ASSERT_TRUE(rec);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(rec->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->typekind, TKIND_RECORD);
  EXPECT_EQ(ta->guid, make_guid("73DD84C0-4FDF-4177-9AC5-515FAACC8397"));
  EXPECT_EQ(ta->cVars, 4);
  EXPECT_EQ(ta->cbSizeInstance, 16u);
  rec->ReleaseTypeAttr(ta);
  VARDESC* vd = nullptr;
  ASSERT_EQ(rec->GetVarDesc(3, &vd), S_OK);
  EXPECT_EQ(vd->elemdescVar.tdesc.vt, VT_UI4);
  // The last of four fields starts at byte 12 and is 4 bytes long, which fills the 16-byte record
  // without padding at the end.
  EXPECT_EQ(vd->oInst, 12u);
  rec->ReleaseVarDesc(vd);
  Bstr help;
  rec->GetDocumentation(MEMBERID_NIL, nullptr, help.put(), nullptr, nullptr);
  EXPECT_EQ(help.utf8(), "CDB Version Data");

  ComPtr<ITypeInfo> alias = info("dravAreaOfInterestComparisonType");
  ASSERT_TRUE(alias);
  ASSERT_EQ(alias->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->typekind, TKIND_ALIAS);
  EXPECT_EQ(ta->guid, make_guid("6D5DC203-5257-47E8-B65B-631122B670A1"));
  ASSERT_EQ(ta->tdescAlias.vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> target;
  // The reference is resolved through the alias's own type information, and before ta is released,
  // since the handle is read from it.
  ASSERT_EQ(alias->GetRefTypeInfo(ta->tdescAlias.hreftype, target.put()), S_OK);
  alias->ReleaseTypeAttr(ta);
  Bstr tname;
  target->GetDocumentation(MEMBERID_NIL, tname.put(), nullptr, nullptr, nullptr);
  // The two names differ by one letter, and info() compares exactly, so each must be used as it is
  // spelled.
  EXPECT_EQ(tname.utf8(), "dravAreaOfInterstComparisonType");
  ASSERT_EQ(target->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->guid, GUID_NULL);  // the enumeration itself has no identifier
  target->ReleaseTypeAttr(ta);
}

TEST_F(TypeInfoTest, PlatformParameterTypesKeepTheirIdentifiers) {
  ComPtr<ITypeInfo> pe = info("IProductEnvironment");
  FUNCDESC* fd = nullptr;
  ASSERT_EQ(pe->GetFuncDesc(13, &fd), S_OK);  // Cleanup(ITrackCancel*, [out, retval] IBSTRArray**)
  ASSERT_EQ(fd->cParams, 2);
  // A reference into fd, valid only until ReleaseFuncDesc at the end. The parameter is a pointer
  // to a user-defined type, so the handle to resolve sits one level down.
  const TYPEDESC& t0 = fd->lprgelemdescParam[0].tdesc;
  ASSERT_EQ(t0.vt, VT_PTR);
  ASSERT_EQ(t0.lptdesc->vt, VT_USERDEFINED);
  ComPtr<ITypeInfo> tc;
  ASSERT_EQ(pe->GetRefTypeInfo(t0.lptdesc->hreftype, tc.put()), S_OK);
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(tc->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->guid, make_guid("34C20005-4D3C-11D0-92D8-00805F7C28B0"));
  tc->ReleaseTypeAttr(ta);
  EXPECT_EQ(fd->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  EXPECT_EQ(fd->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.vt, VT_PTR);
  // The out parameter is an interface pointer returned through a pointer, hence two levels of
  // VT_PTR.
  EXPECT_EQ(fd->lprgelemdescParam[1].tdesc.lptdesc->vt, VT_PTR);
  pe->ReleaseFuncDesc(fd);
}

TEST_F(TypeInfoTest, ClassesListTheirInterfacesWithTheirMarks) {
  // Collects each listed interface with its flags in the library's order, and the comparisons
  // below include that order.
  auto impls = [&](const char* cls) {
    std::vector<std::pair<std::string, INT>> out;
    ComPtr<ITypeInfo> ti = info(cls);
    TYPEATTR* ta = nullptr;
    EXPECT_EQ(ti->GetTypeAttr(&ta), S_OK);
    for (UINT i = 0; i < ta->cImplTypes; ++i) {
      HREFTYPE h = 0;
      INT flags = 0;
      ComPtr<ITypeInfo> itf;
      EXPECT_EQ(ti->GetRefTypeOfImplType(i, &h), S_OK);
      EXPECT_EQ(ti->GetImplTypeFlags(i, &flags), S_OK);
      EXPECT_EQ(ti->GetRefTypeInfo(h, itf.put()), S_OK);
      Bstr n;
      itf->GetDocumentation(MEMBERID_NIL, n.put(), nullptr, nullptr, nullptr);
      out.emplace_back(n.utf8(), flags);
    }
    ti->ReleaseTypeAttr(ta);
    return out;
  };
  using V = std::vector<std::pair<std::string, INT>>;
  // D marks a default interface and S a source, one the class calls instead of implementing. A
  // class can have a default of each kind, so D may appear twice in one list.
  const INT D = IMPLTYPEFLAG_FDEFAULT, S = IMPLTYPEFLAG_FSOURCE;
  EXPECT_EQ(impls("PCatEnvironment"), (V{{"IUnknown", D}, {"IEnvironment", 0}, {"ICDBUpgrade", 0},
                                         {"IPCatEnvironment", 0}, {"IDRAVSuppressEvents", 0}, {"IPCatUtils", 0},
                                         {"IProductLibraryComponent", 0}, {"IPCatEvents", D | S},
                                         {"IPCatEntryEvents", S}}));
  EXPECT_EQ(impls("CoordinateTool"), (V{{"ICoordinateTool", D}, {"ICoordinateToolEvents", D | S}}));
  EXPECT_EQ(impls("DRAVFrameworkEngineExtension"), (V{{"IFrameworkExtension", D}}));
  EXPECT_EQ(impls("DRAVPropertySet")[3], (std::pair<std::string, INT>{"IHalvexGeoDatabase_6B2072E3", 0}));

  ComPtr<ITypeInfo> events = info("ICoordinateToolEvents");
  TYPEATTR* ta = nullptr;
  ASSERT_EQ(events->GetTypeAttr(&ta), S_OK);
  EXPECT_EQ(ta->typekind, TKIND_DISPATCH);
  // An event interface is a pure dispinterface, with neither a dual vtable nor functions listed
  // here.
  EXPECT_EQ(ta->wTypeFlags & TYPEFLAG_FDUAL, 0);
  EXPECT_EQ(ta->cFuncs, 0);
  events->ReleaseTypeAttr(ta);
}

// The library's creatable marks, and the class factories of the
// implementing library where the two differ.
TEST_F(TypeInfoTest, CreatableMarksAndClassFactories) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, which the loading in
  // SetUp has brought about. The handle still counts as a reference, so dlclose at the end
  // balances it.
  void* self = dlopen(ONDREL_OLB_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(self);
  auto table = reinterpret_cast<orvane::com::typelib::TableFunction>(dlsym(self, "DravTypeLibTable"))();
  ASSERT_TRUE(table);
  struct Case {
    const char* name;
    bool creatable, factory;
  } cases[] = {
      {"PCatClassVersionDatasetRelationshipManager", true, false},
      {"PNClassVersionQuery", true, false},
      {"PNClassVersionQueryCollection", true, false},
      {"CKBFileDataManager", false, true},
      {"TraceDebugger", true, true},
      {"CDBToolVersion", false, false},
  };
  int differ = 0;
  for (std::uint32_t i = 0; i < table->ctypes; ++i) {
    const auto& t = table->types[i];
    if (t.kind != TKIND_COCLASS) continue;
    const bool creatable = t.flags & TYPEFLAG_FCANCREATE;
    // Counts disagreement in either direction over all classes in the table, not only those listed
    // in cases.
    if (creatable != t.class_factory) ++differ;
    for (const Case& c : cases)
      if (std::strcmp(c.name, t.name) == 0) {
        EXPECT_EQ(creatable, c.creatable) << c.name;
        EXPECT_EQ(t.class_factory, c.factory) << c.name;
      }
  }
  // Three listed classes are marked creatable without a factory and one has a factory without the
  // mark, which makes four. A further mismatch in an unlisted class would raise the number.
  EXPECT_EQ(differ, 4);
  dlclose(self);
}

TEST_F(TypeInfoTest, LookupsByGuidAndName) {
  ComPtr<ITypeInfo> ti;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID_IComponent, ti.put()), S_OK);
  Bstr n;
  ti->GetDocumentation(MEMBERID_NIL, n.put(), nullptr, nullptr, nullptr);
  EXPECT_EQ(n.utf8(), "IComponent");
  EXPECT_EQ(lib_->GetTypeInfoOfGuid(make_guid("00000000-1111-2222-3333-444444444444"), ti.put()),
            TYPE_E_ELEMENTNOTFOUND);
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(CLSID_PCatEnvironment, ti.put()), S_OK);

  // A writable array, not a pointer to a literal: the lookup ignores case, and IsName writes the
  // library's own spelling back into the buffer.
  OLECHAR name[] = u"icomponent";
  BOOL found = FALSE;
  ASSERT_EQ(lib_->IsName(name, 0, &found), S_OK);
  EXPECT_TRUE(found);
  EXPECT_EQ(std::u16string(name), u"IComponent");

  MEMBERID memid = 0;
  // On input the room in hit and memid, on output the number of matches. The getter and the setter
  // of AutoUpdate count as one, since they share an id.
  USHORT count = 1;
  ITypeInfo* hit = nullptr;
  OLECHAR member[] = u"AutoUpdate";
  ASSERT_EQ(lib_->FindName(member, 0, &hit, &memid, &count), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(memid, 0x60010011);
  // FindName hands over a reference in a raw pointer, so it has to be released by hand.
  hit->Release();
}

}  // namespace

namespace {

TEST(LoadTypeLib, RefusesWhatIsNoTypeLibrary) {
  ComPtr<ITypeLib> lib;
  EXPECT_EQ(LoadTypeLib(u"libOndrelOLB.so", lib.put()), TYPE_E_CANTLOADLIBRARY);  // not absolute
  EXPECT_EQ(LoadTypeLib(u"/nonexistent/libNothing.so", lib.put()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLib(u"", lib.put()), E_INVALIDARG);
  // None of the refused calls may leave a pointer behind.
  EXPECT_FALSE(lib);
  // A shared library without a table.
  Dl_info info{};
  // Looks up which loaded library contains SysAllocString. That gives the path of a real shared
  // library that can be loaded, so the refusal below comes from the absent table and not from the
  // path.
  ASSERT_TRUE(dladdr(reinterpret_cast<const void*>(&SysAllocString), &info));
  const std::u16string runtime = orvane::com::to_u16(info.dli_fname);
  EXPECT_EQ(LoadTypeLib(runtime.c_str(), lib.put()), TYPE_E_CANTLOADLIBRARY);
}

}  // namespace
