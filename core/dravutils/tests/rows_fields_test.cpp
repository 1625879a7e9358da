// Rows, row buffers and fields: strict typed reads, writes by field name,
// copying attributes by field name, table and row equality, common field
// subsets, field editability, GFID keys and matching object IDs.
#include <set>

#include <orvane/geodatabase/errors.h>

#include "feature_fixture.h"

namespace h14test {
namespace {

// The tests compare these texts whole, so spelling and spaces count. Each names the Row_FindValue
// method, yet the same text is expected when the value is read by position through Row_GetValue.
constexpr const char16_t* kBSTRMessage =
    u"ERROR: 'Value not of type BSTR' occured inside CDRAVUtils::Row_FindValueBSTR(IRow*, BSTR , BSTR*)";
constexpr const char16_t* kDoubleMessage =
    u"ERROR: 'Value not of type double' occured inside CDRAVUtils::Row_FindValueDOUBLE(IRow*, BSTR , double*)";
constexpr const char16_t* kLongMessage =
    u"ERROR: 'Value not of type long' occured inside CDRAVUtils::Row_FindValueLONG(IRow*, BSTR , long*)";
constexpr const char16_t* kShortMessage =
    u"ERROR: 'Value not of type short' occured inside CDRAVUtils::Row_FindValueSHORT(IRow*, BSTR , short*)";
// Belongs to a read that fails, for example for an unknown field name, and not to a value of the
// wrong type.
constexpr const char16_t* kGetValueMessage =
    u"ERROR: 'IRow->get_Value(VARIANT) failed' occured inside CDRAVUtils::Row_FindValueVARIANT(IRow*, BSTR , VARIANT*)";

// Gives each test a table with one field per type the getters know, and one row of known values.
class Rows : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    table_ = create_table("VALUES_T", {{"SHORTF", halvexFieldTypeSmallInteger},
                                       {"LONGF", halvexFieldTypeInteger},
                                       {"DBLF", halvexFieldTypeDouble},
                                       {"TEXTF", halvexFieldTypeString, 20},
                                       {"NULLF", halvexFieldTypeString, 20}});
    // NULLF gets no value and so reads as null, which the null cases depend on. 70000 lies beyond
    // the SHORT limit of 32767, so it could not pass through a short unchanged.
    row_ = add_row(table_.get(), {{"SHORTF", Variant(SHORT(7))},
                                  {"LONGF", Variant(LONG(70000))},
                                  {"DBLF", Variant(2.5)},
                                  {"TEXTF", Variant("abc")}});
  }
  // Looks the position up by name, so the tests do not depend on where the table puts its fields.
  // It needs row_, and so works only after SetUp.
  LONG at(const char* name) { return field_index(row_.get(), name); }

  ComPtr<ITable> table_;
  ComPtr<IRow> row_;
};

// Chooses the pair of getters to call and the type of the variable that receives the value. The
// trace prints it as a number from 0 for bstr to 3 for shrt.
enum class Kind { bstr, dbl, lng, shrt };

TEST_F(Rows, TypedGettersAcceptExactlyTheirType) {
  const VARIANT_BOOL kNotSet = 1;  // only -1 counts as set
  // Each row runs twice, by position and by name, and both ways must give the same HRESULT,
  // message and value.
  const struct {
    Kind kind;
    const char* field;
    VARIANT_BOOL allow_null;
    HRESULT hr;
    const char16_t* message;
    const char* value;  // on S_OK
  } cases[] = {
      {Kind::bstr, "TEXTF", VARIANT_FALSE, S_OK, u"", "abc"},
      {Kind::dbl, "DBLF", VARIANT_FALSE, S_OK, u"", "2.5"},
      {Kind::lng, "LONGF", VARIANT_FALSE, S_OK, u"", "70000"},
      {Kind::shrt, "SHORTF", VARIANT_FALSE, S_OK, u"", "7"},
      // No widening or conversion.
      {Kind::lng, "SHORTF", VARIANT_FALSE, E_FAIL, kLongMessage, nullptr},
      {Kind::shrt, "LONGF", VARIANT_FALSE, E_FAIL, kShortMessage, nullptr},
      {Kind::dbl, "LONGF", VARIANT_FALSE, E_FAIL, kDoubleMessage, nullptr},
      {Kind::bstr, "DBLF", VARIANT_FALSE, E_FAIL, kBSTRMessage, nullptr},
      // NULL: S_FALSE only with VARIANT_TRUE.
      {Kind::bstr, "NULLF", VARIANT_TRUE, S_FALSE, u"", nullptr},
      {Kind::bstr, "NULLF", kNotSet, E_FAIL, kBSTRMessage, nullptr},
      {Kind::bstr, "NULLF", VARIANT_FALSE, E_FAIL, kBSTRMessage, nullptr},
  };
  for (const auto& c : cases) {
    for (bool by_name : {false, true}) {
      SCOPED_TRACE(std::string(c.field) + (by_name ? " by name" : " by position") + " kind " +
                   std::to_string(static_cast<int>(c.kind)) + " allow " + std::to_string(c.allow_null));
      Bstr name(c.field);
      LONG i = at(c.field);
      std::string got;
      switch (c.kind) {
        case Kind::bstr: {
          BSTR v = reinterpret_cast<BSTR>(0x1);  // untouched unless S_OK
          EXPECT_UTILS(c.hr, c.message,
                       by_name ? CDRAVUtils::Row_FindValueBSTR(row_.get(), name, c.allow_null, &v)
                               : CDRAVUtils::Row_GetValueBSTR(row_.get(), i, c.allow_null, &v));
          // On S_OK the caller owns the string, and attach takes it over so that it is freed. In
          // the other cases the pointer still holds the marker 0x1, which must never be freed.
          if (c.hr == S_OK) got = Bstr::attach(v).utf8();
          else EXPECT_EQ(reinterpret_cast<BSTR>(0x1), v);
          break;
        }
        case Kind::dbl: {
          // -1 is not the stored value, so a getter that returned S_OK without writing would be
          // noticed.
          double v = -1;
          EXPECT_UTILS(c.hr, c.message,
                       by_name ? CDRAVUtils::Row_FindValueDOUBLE(row_.get(), name, c.allow_null, &v)
                               : CDRAVUtils::Row_GetValueDOUBLE(row_.get(), i, c.allow_null, &v));
          // std::to_string(2.5) gives "2.500000", which would not match the table's "2.5". The
          // expected number is therefore compared as a double, and any other value prints in the
          // long form.
          got = v == 2.5 ? "2.5" : std::to_string(v);
          break;
        }
        case Kind::lng: {
          LONG v = -1;
          EXPECT_UTILS(c.hr, c.message,
                       by_name ? CDRAVUtils::Row_FindValueLONG(row_.get(), name, c.allow_null, &v)
                               : CDRAVUtils::Row_GetValueLONG(row_.get(), i, c.allow_null, &v));
          got = std::to_string(v);
          break;
        }
        case Kind::shrt: {
          SHORT v = -1;
          EXPECT_UTILS(c.hr, c.message,
                       by_name ? CDRAVUtils::Row_FindValueSHORT(row_.get(), name, c.allow_null, &v)
                               : CDRAVUtils::Row_GetValueSHORT(row_.get(), i, c.allow_null, &v));
          got = std::to_string(v);
          break;
        }
      }
      // Rows that do not expect S_OK carry no value: the HRESULT and message are their check.
      if (c.value) {
        EXPECT_EQ(c.value, got);
      }
    }
  }
}

TEST_F(Rows, NamesThatAreNoFieldFailWithThePlatformsRead) {
  double d = 0;
  // Clears what an earlier call may have left, so the record taken below can only come from this
  // read.
  SetErrorInfo(0, nullptr);
  // Nulls are allowed here, and the call still fails: an unknown name is not treated as a null
  // value.
  HRESULT hr = CDRAVUtils::Row_FindValueDOUBLE(row_.get(), Bstr("NOSUCH"), VARIANT_TRUE, &d);
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, hr);
  auto e = take_error();
  EXPECT_EQ(std::u16string(kGetValueMessage), e.description);
  EXPECT_TRUE(e.iid == IID_IDRAVUtils);
  // A position out of range is the platform's failure, reported by it.
  LONG l = 0;
  EXPECT_HR(ORV_E_FIELD_NOT_FOUND, CDRAVUtils::Row_GetValueLONG(row_.get(), 99, VARIANT_FALSE, &l));
  // Any type through the VARIANT getter, null pointers refused.
  Variant v;
  EXPECT_HR(S_OK, CDRAVUtils::Row_FindValueVARIANT(row_.get(), Bstr("SHORTF"), v.put()));
  // The value arrives in its stored type, a short as VT_I2, without being widened.
  EXPECT_EQ(VT_I2, v.vt());
  EXPECT_HR(E_POINTER, CDRAVUtils::Row_FindValueVARIANT(nullptr, Bstr("SHORTF"), v.put()));
  EXPECT_HR(E_POINTER, CDRAVUtils::Row_GetValueBSTR(row_.get(), 0, VARIANT_FALSE, nullptr));
}

TEST_F(Rows, SettersWriteByName) {
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(table_->CreateRowBuffer(buffer.put()));
  // Borrowed from buffer, which must outlive every use of it.
  IRowBuffer* b = buffer.get();
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::RowBuffer_PutLongValue(Bstr("LONGF"), 42, b));
  EXPECT_EQ("42", text_of(value_of(b, "LONGF")));
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::RowBuffer_PutStringToLongValue(Bstr("LONGF"), Bstr("12"), b));
  // The type is checked as well as the text: "12" has to be stored as a long, and a text value
  // would look the same once printed.
  EXPECT_EQ(VT_I4, value_of(b, "LONGF").vt());
  EXPECT_EQ("12", text_of(value_of(b, "LONGF")));
  // A text that is no number goes on as text: the field takes it as text.
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::RowBuffer_PutStringToLongValue(Bstr("TEXTF"), Bstr("abc"), b));
  EXPECT_EQ("abc", text_of(value_of(b, "TEXTF")));
  // ... and an integer field refuses it with the platform's failure.
  EXPECT_HR(ORV_E_VALUE_TYPE, CDRAVUtils::RowBuffer_PutStringToLongValue(Bstr("LONGF"), Bstr("abc"), b));
  // The refused write must leave the earlier value, 12, in the field.
  EXPECT_EQ("12", text_of(value_of(b, "LONGF")));
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::RowBuffer_PutLongToStringValue(Bstr("TEXTF"), -42, b));
  EXPECT_EQ(VT_BSTR, value_of(b, "TEXTF").vt());
  EXPECT_EQ("-42", text_of(value_of(b, "TEXTF")));
  // A null text is written as an empty text, not as NULL.
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::RowBuffer_PutStringValue(Bstr("NULLF"), nullptr, b));
  // Both checks are needed: the type tells an empty text from NULL, and the next line shows that
  // the text is empty.
  EXPECT_EQ(VT_BSTR, value_of(b, "NULLF").vt());
  EXPECT_EQ("", text_of(value_of(b, "NULLF")));
  // A name of no field: S_FALSE, nothing written.
  EXPECT_UTILS(S_FALSE, u"", CDRAVUtils::RowBuffer_PutLongValue(Bstr("NOSUCH"), 1, b));
  // A null name counts as an unknown field for this setter and gives S_FALSE. The other three
  // setters refuse a null name with E_INVALIDARG, as the next test shows.
  EXPECT_UTILS(S_FALSE, u"", CDRAVUtils::RowBuffer_PutLongToStringValue(nullptr, 1, b));
}

// The setters return E_INVALIDARG for a null name and E_POINTER for a null buffer, each with its
// own message.
TEST_F(Rows, SettersRefuseBadInput) {
  ComPtr<IRowBuffer> buffer;
  ASSERT_HR_OK(table_->CreateRowBuffer(buffer.put()));
  const char16_t* kBuffer = u"The return object (ipRowBuff) is null. (Does not point to a raw interface pointer)";
  EXPECT_UTILS(E_INVALIDARG, u"Input string is invalid", CDRAVUtils::RowBuffer_PutLongValue(nullptr, 1, buffer.get()));
  EXPECT_UTILS(E_INVALIDARG, u"Input string is invalid",
               CDRAVUtils::RowBuffer_PutStringValue(nullptr, Bstr("x"), buffer.get()));
  EXPECT_UTILS(E_INVALIDARG, u"Input string is invalid",
               CDRAVUtils::RowBuffer_PutStringToLongValue(nullptr, Bstr("1"), buffer.get()));
  EXPECT_UTILS(E_POINTER, kBuffer, CDRAVUtils::RowBuffer_PutLongValue(Bstr("LONGF"), 1, nullptr));
  EXPECT_UTILS(E_POINTER, kBuffer, CDRAVUtils::RowBuffer_PutStringValue(Bstr("TEXTF"), Bstr("x"), nullptr));
  // Name and buffer are both null here. The buffer decides the result, because this setter does
  // not refuse a null name.
  EXPECT_UTILS(E_POINTER, kBuffer, CDRAVUtils::RowBuffer_PutLongToStringValue(nullptr, 1, nullptr));
}

// ---------------------------------------------------------------- copying

class Copies : public Workspace {
 protected:
  // The source holds a value for every rule of copying: plain fields, a GFID, a name that merely
  // resembles it, a GUID field and a shape.
  void SetUp() override {
    Workspace::SetUp();
    source_class_ = create_class("SRC", halvexGeometryPolygon,
                                 {{"NAME", halvexFieldTypeString, 20},
                                  {"COUNT", halvexFieldTypeInteger},
                                  {"GFID", halvexFieldTypeString, 38},
                                  {"gfid_lower", halvexFieldTypeString, 38},
                                  {"KEY", halvexFieldTypeGUID}});
    source_ = add_feature(source_class_.get(), rect(0, 0, 1, 1),
                          {{"NAME", Variant("north")},
                           {"COUNT", Variant(LONG(3))},
                           {"GFID", Variant("{11111111-2222-3333-4444-555555555555}")},
                           {"gfid_lower", Variant("lower")},
                           {"KEY", Variant("{AAAAAAAA-2222-3333-4444-555555555555}")}});
  }

  // Makes an empty feature in the source's own class, so both sides have the same fields. It uses
  // EXPECT because the ASSERT macros of GoogleTest return without a value and cannot stand in a
  // function that returns one.
  ComPtr<IFeature> destination() {
    ComPtr<IFeature> f;
    EXPECT_HR_OK(source_class_->CreateFeature(f.put()));
    return f;
  }

  ComPtr<IFeatureClass> source_class_;
  ComPtr<IFeature> source_;
};

TEST_F(Copies, FlagsDecideShapeAndGuidsAndGfidIsNeverCopied) {
  // The two flags work independently of each other, and only VARIANT_TRUE (-1) turns one on. The
  // GFID stays null in every row, even when GUIDs are copied.
  const struct {
    VARIANT_BOOL shape, guids;
    bool shape_copied, key_copied;
  } cases[] = {
      {VARIANT_FALSE, VARIANT_FALSE, false, false},
      {1, 1, false, false},  // 1 is not VARIANT_TRUE
      {VARIANT_TRUE, VARIANT_FALSE, true, false},
      {VARIANT_FALSE, VARIANT_TRUE, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shape) + " " + std::to_string(c.guids));
    auto dest = destination();
    LONG oid_before = -1;
    // Remembers the destination's own object ID, which the copy must not replace with the
    // source's.
    dest->get_OID(&oid_before);
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Row_CopyAttributes(source_.get(), dest.get(), c.shape, c.guids));
    EXPECT_EQ("north", text_of(value_of(dest.get(), "NAME")));
    EXPECT_EQ("3", text_of(value_of(dest.get(), "COUNT")));
    EXPECT_EQ("lower", text_of(value_of(dest.get(), "gfid_lower")));  // not "GFID"
    EXPECT_EQ("<null>", text_of(value_of(dest.get(), "GFID")));
    // KEY follows the GUID flag, while GFID, checked just above, ignores it.
    EXPECT_EQ(c.key_copied ? "{AAAAAAAA-2222-3333-4444-555555555555}" : "<null>", text_of(value_of(dest.get(), "KEY")));
    LONG oid = -1;
    dest->get_OID(&oid);
    EXPECT_EQ(oid_before, oid);
    ComPtr<IGeometry> shape, source_shape;
    dest->get_Shape(shape.put());
    source_->get_Shape(source_shape.put());
    EXPECT_EQ(c.shape_copied, shape != nullptr);
    if (shape) {
      // Source and destination must not share one geometry object, or a later change to one shape
      // would show in the other.
      EXPECT_NE(source_shape.get(), shape.get());  // a copy
    }
  }
  // The default arguments are FALSE.
  auto dest = destination();
  EXPECT_HR(S_OK, CDRAVUtils::Row_CopyAttributes(source_.get(), dest.get()));
  ComPtr<IGeometry> shape;
  dest->get_Shape(shape.put());
  EXPECT_FALSE(shape);
}

// COUNT and NAME stand in a different order here than in the source, so copying by position would
// put values in the wrong fields.
TEST_F(Copies, ValuesGoToTheFieldOfTheSameNameWhateverTheOrder) {
  // The same fields in another order, one missing, one more.
  auto other = create_class("DST", halvexGeometryPolygon,
                            {{"EXTRA", halvexFieldTypeString, 20},
                             {"COUNT", halvexFieldTypeInteger},
                             {"NAME", halvexFieldTypeString, 20}});
  ComPtr<IFeature> dest;
  ASSERT_HR_OK(other->CreateFeature(dest.put()));
  EXPECT_HR(S_OK, CDRAVUtils::Row_CopyAttributes(source_.get(), dest.get(), VARIANT_TRUE, VARIANT_FALSE));
  EXPECT_EQ("north", text_of(value_of(dest.get(), "NAME")));
  EXPECT_EQ("3", text_of(value_of(dest.get(), "COUNT")));
  // A destination field that the source lacks keeps its null, and the copy still returns S_OK.
  EXPECT_EQ("<null>", text_of(value_of(dest.get(), "EXTRA")));
  ComPtr<IGeometry> shape;
  dest->get_Shape(shape.put());
  EXPECT_TRUE(shape);
  // A table's rows: same names, letter case counts.
  auto lower = create_table("LOWER", {{"name", halvexFieldTypeString, 20}, {"Count", halvexFieldTypeInteger}});
  ComPtr<IRow> row;
  ASSERT_HR_OK(lower->CreateRow(row.put()));
  // The destination is a plain table row without a shape, and the flags keep their defaults. No
  // field name matches exactly, and even then the call succeeds without writing these fields.
  EXPECT_HR(S_OK, CDRAVUtils::Row_CopyAttributes(source_.get(), row.get()));
  EXPECT_EQ("<null>", text_of(value_of(row.get(), "name")));
  EXPECT_EQ("<null>", text_of(value_of(row.get(), "Count")));
}

TEST_F(Copies, NullRowsAreRefused) {
  const char16_t* kMessage = u"The row pointer has not been initialized.";
  EXPECT_UTILS(E_INVALIDARG, kMessage,
               CDRAVUtils::Row_CopyAttributes(nullptr, source_.get(), VARIANT_FALSE, VARIANT_FALSE));
  EXPECT_UTILS(E_INVALIDARG, kMessage,
               CDRAVUtils::Row_CopyAttributes(source_.get(), nullptr, VARIANT_FALSE, VARIANT_FALSE));
}

// ---------------------------------------------------------------- equality

TEST_F(Rows, TablesAndRowsCompareByNameWorkspaceAndObjectId) {
  // Each of these tables gets one row, as the fixture's table did, so the object IDs coincide.
  // Only the table name or the workspace can then tell the rows apart.
  auto other = create_table("OTHER_T", {{"LONGF", halvexFieldTypeInteger}});
  auto other_row = add_row(other.get());
  auto second_ws = create_workspace("second");
  auto same_name = create_table("VALUES_T", {{"LONGF", halvexFieldTypeInteger}}, second_ws.get());
  auto same_name_row = add_row(same_name.get());
  // The equal pair is fetched anew: the table is opened again by name, and the row is read again
  // by its object ID.
  ComPtr<ITable> reopened;
  ASSERT_HR_OK(ws_.as<IFeatureWorkspace>()->OpenTable(Bstr("VALUES_T"), reopened.put()));
  LONG oid = -1;
  row_->get_OID(&oid);
  ComPtr<IRow> again;
  ASSERT_HR_OK(reopened->GetRow(oid, again.put()));

  const struct {
    const char* name;
    ITable* a;
    ITable* b;
    bool equal;
  } tables[] = {{"reopened", table_.get(), reopened.get(), true},
                {"other name", table_.get(), other.get(), false},
                {"same name elsewhere", table_.get(), same_name.get(), false}};
  for (const auto& c : tables) {
    SCOPED_TRACE(c.name);
    // As 7 is neither VARIANT_TRUE nor VARIANT_FALSE, the answer must have been written by the
    // call.
    VARIANT_BOOL eq = 7;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_IsEqual(c.a, c.b, &eq));
    EXPECT_EQ(c.equal ? VARIANT_TRUE : VARIANT_FALSE, eq);
  }
  const struct {
    const char* name;
    IRow* a;
    IRow* b;
    bool equal;
  } rows[] = {{"same row", row_.get(), again.get(), true},
              {"same object ID, other table", row_.get(), other_row.get(), false},
              {"same object ID, other workspace", row_.get(), same_name_row.get(), false}};
  for (const auto& c : rows) {
    SCOPED_TRACE(c.name);
    VARIANT_BOOL eq = 7;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Row_IsEqual(c.a, c.b, &eq));
    EXPECT_EQ(c.equal ? VARIANT_TRUE : VARIANT_FALSE, eq);
  }
  // Needed only as an address, since none of the calls below gets as far as an answer.
  VARIANT_BOOL eq;
  EXPECT_UTILS(E_INVALIDARG, u"The table pointer has not been initialized.",
               CDRAVUtils::Table_IsEqual(nullptr, other.get(), &eq));
  EXPECT_UTILS(E_INVALIDARG, u"The return object (bIsEqual) is null.",
               CDRAVUtils::Table_IsEqual(table_.get(), other.get(), nullptr));
  EXPECT_UTILS(E_INVALIDARG, u"The row pointer has not been initialized.",
               CDRAVUtils::Row_IsEqual(row_.get(), nullptr, &eq));
  EXPECT_UTILS(E_INVALIDARG, u"The return object (bIsEqual) is null.",
               CDRAVUtils::Row_IsEqual(row_.get(), again.get(), nullptr));
}

// ---------------------------------------------------------------- fields

TEST_F(Workspace, CommonFieldSubsetsMatchNameAndTypeAndLeaveShapesOut) {
  // Only NAME is common to both. Code and CODE differ in letter case, SIZE differs in type, and
  // shape fields are left out although both sides have one. The lengths 20 and 80 of NAME do not
  // matter.
  auto first =
      make_fields({make_field({"NAME", halvexFieldTypeString, 20}), make_field({"Code", halvexFieldTypeInteger}),
                   make_field({"SIZE", halvexFieldTypeDouble}), make_shape_field(halvexGeometryPolygon)});
  // The order is reversed against the first collection, so a comparison by position would not find
  // NAME.
  auto second =
      make_fields({make_shape_field(halvexGeometryPolygon), make_field({"SIZE", halvexFieldTypeInteger}),
                   make_field({"CODE", halvexFieldTypeInteger}), make_field({"NAME", halvexFieldTypeString, 80})});
  ComPtr<IFields> common;
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Fields_GetCommonFieldSubset(first.get(), second.get(), common.put()));
  ASSERT_TRUE(common);
  LONG n = 0;
  common->get_FieldCount(&n);
  ASSERT_EQ(1, n);
  ComPtr<IField> f;
  common->get_Field(0, f.put());
  Bstr name;
  f->get_Name(name.put());
  halvexFieldType type;
  f->get_Type(&type);
  EXPECT_EQ("NAME", name.utf8());
  EXPECT_EQ(halvexFieldTypeString, type);
  // An empty collection gives an empty result; null pointers are refused.
  EXPECT_HR(S_OK, CDRAVUtils::Fields_GetCommonFieldSubset(make_fields(std::vector<FieldSpec>{}).get(), second.get(),
                                                          common.put()));
  // common held one field before this call, so the count of 0 shows that the result was replaced
  // and not added to.
  common->get_FieldCount(&n);
  EXPECT_EQ(0, n);
  // Null pointers fail with E_POINTER and without a message, unlike most of the refusals in the
  // tests above.
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Fields_GetCommonFieldSubset(nullptr, second.get(), common.put()));
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Fields_GetCommonFieldSubset(first.get(), second.get(), nullptr));
}

TEST_F(Rows, FieldEditability) {
  // Asks the table for the name of its object ID field, so the test does not rely on a fixed name.
  Bstr oid_name;
  table_->get_OIDFieldName(oid_name.put());
  // An unknown field is no failure: the call returns S_OK and answers VARIANT_FALSE, just as for
  // the object ID field.
  const struct {
    std::string field;
    VARIANT_BOOL expected;
  } cases[] = {{"TEXTF", VARIANT_TRUE}, {oid_name.utf8(), VARIANT_FALSE}, {"NOSUCH", VARIANT_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    VARIANT_BOOL e = 7;
    EXPECT_UTILS(S_OK, u"", CDRAVUtils::Table_IsFieldEditable(table_.get(), Bstr(c.field), &e));
    EXPECT_EQ(c.expected, e);
  }
  VARIANT_BOOL e;
  EXPECT_UTILS(E_INVALIDARG, u"The ITable pointer has not been initialized",
               CDRAVUtils::Table_IsFieldEditable(nullptr, Bstr("TEXTF"), &e));
  EXPECT_UTILS(E_INVALIDARG, u"The input string is NULL", CDRAVUtils::Table_IsFieldEditable(table_.get(), nullptr, &e));
  EXPECT_UTILS(E_INVALIDARG, u"The return boolean is null. (Does not point to a raw interface pointer).",
               CDRAVUtils::Table_IsFieldEditable(table_.get(), Bstr("TEXTF"), nullptr));
}

TEST_F(Workspace, GfidKeysFollowTheFieldType) {
  auto text = create_table("T_TEXT", {{"GFID", halvexFieldTypeString, 38}});
  auto guid = create_table("T_GUID", {{"GFID", halvexFieldTypeGUID}});
  auto none = create_table("T_NONE", {{"NAME", halvexFieldTypeString, 38}});
  // A text field takes the key without braces, 36 characters, although its width of 38 has room
  // for them. A GUID field holds the form with braces, 38 characters.
  const struct {
    ITable* table;
    std::size_t length;
    bool braces;
  } cases[] = {{text.get(), 36, false}, {guid.get(), 38, true}};
  std::set<std::string> keys;
  for (const auto& c : cases) {
    // Two rows in each of two tables make the four keys that the set must hold at the end.
    for (int k = 0; k < 2; ++k) {
      ComPtr<IRow> row;
      ASSERT_HR_OK(c.table->CreateRow(row.put()));
      EXPECT_UTILS(S_OK, u"", CDRAVUtils::Object_PopulateGFIDField(row.as<IObject>().get()));
      std::string key = text_of(value_of(row.get(), "GFID"));
      EXPECT_EQ(c.length, key.size()) << key;
      EXPECT_EQ(c.braces, key.front() == '{' && key.back() == '}') << key;
      // Drops the braces, so keys from both tables are compared in one form. With them, the same
      // GUID in two tables would count as two keys.
      keys.insert(key.substr(c.braces ? 1 : 0, 36));
    }
  }
  EXPECT_EQ(4u, keys.size());  // every key new
  ComPtr<IRow> row;
  // This table has no GFID field, which is no failure. NAME has the type and width of a GFID text
  // field, and must still stay null.
  ASSERT_HR_OK(none->CreateRow(row.put()));
  EXPECT_UTILS(S_OK, u"", CDRAVUtils::Object_PopulateGFIDField(row.as<IObject>().get()));
  EXPECT_EQ("<null>", text_of(value_of(row.get(), "NAME")));
}

TEST_F(Workspace, IdsByFieldMatchTakeOneLiteralOnly) {
  auto t = create_table("PEOPLE", {{"NAME", halvexFieldTypeString, 20}, {"AGE", halvexFieldTypeInteger}});
  // Filled in the order of the names below, so ids[0] belongs to O'Brien and the other two to
  // Smith.
  LONG ids[3];
  const char* names[] = {"O'Brien", "Smith", "Smith"};
  for (int i = 0; i < 3; ++i) {
    // The ages are 30, 31 and 32, so a match on 31 finds only the first Smith, ids[1].
    auto r = add_row(t.get(), {{"NAME", Variant(names[i])}, {"AGE", Variant(LONG(30 + i))}});
    r->get_OID(&ids[i]);
  }
  // Reads one ID at a time until Next returns something other than S_OK. A null enumerator gives
  // an empty list.
  auto collect = [](IEnumIDs* e) {
    std::vector<LONG> out;
    LONG id;
    while (e && e->Next(&id) == S_OK) out.push_back(id);
    return out;
  };
  // The match is SQL text, so strings need their quotes, and a quote inside is doubled: 'O''Brien'
  // finds O'Brien. -1.5e3 is a valid number that no age equals, hence S_FALSE and not a refusal.
  // The field must name a real field, so a condition in its place is refused too. The IDs are
  // compared in order.
  const struct {
    const char* field;
    const char* match;
    HRESULT hr;
    std::vector<LONG> expected;
  } cases[] = {
      {"NAME", "'Smith'", S_OK, {ids[1], ids[2]}},
      {"NAME", "'O''Brien'", S_OK, {ids[0]}},
      {"AGE", "31", S_OK, {ids[1]}},
      {"AGE", "-1.5e3", S_FALSE, {}},
      {"NAME", "'Nobody'", S_FALSE, {}},
      // Refused: no literal, an undoubled quote, SQL around it, no field.
      {"NAME", "Smith", E_INVALIDARG, {}},
      {"NAME", "'O'Brien'", E_INVALIDARG, {}},
      {"AGE", "1 OR 1=1", E_INVALIDARG, {}},
      {"NAME", "'a' OR NAME = 'b'", E_INVALIDARG, {}},
      {"NOSUCH", "1", E_INVALIDARG, {}},
      {"AGE = 1 OR AGE", "1", E_INVALIDARG, {}},
      {"AGE", "", E_INVALIDARG, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.match);
    ComPtr<IEnumIDs> e;
    EXPECT_UTILS(c.hr, u"", CDRAVUtils::Table_GetIDsByFieldMatch(t.get(), Bstr(c.field), Bstr(c.match), e.put()));
    // A refusal hands out no enumerator, while a valid match without hits does, so callers can
    // loop over the result in both successful cases.
    if (c.hr == E_INVALIDARG) {
      EXPECT_FALSE(e);
    } else {
      ASSERT_TRUE(e);  // an empty enumerator for S_FALSE
      EXPECT_EQ(c.expected, collect(e.get()));
    }
  }
  ComPtr<IEnumIDs> e;
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Table_GetIDsByFieldMatch(nullptr, Bstr("AGE"), Bstr("1"), e.put()));
  // A null field or match gives E_POINTER, whereas the empty match in the table above gives
  // E_INVALIDARG.
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Table_GetIDsByFieldMatch(t.get(), nullptr, Bstr("1"), e.put()));
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Table_GetIDsByFieldMatch(t.get(), Bstr("AGE"), nullptr, e.put()));
  EXPECT_UTILS(E_POINTER, u"", CDRAVUtils::Table_GetIDsByFieldMatch(t.get(), Bstr("AGE"), Bstr("1"), nullptr));
}

}  // namespace
}  // namespace h14test
