// DRAVPropertySet and DRAVPropertyValue: entries and lookups, field types,
// the platform faces (IPropertySet, IFields), and the persisted layouts,
// dates included.
#include <cstring>

#include <orvane/com/stream.h>
#include <orvane/geodatabase/errors.h>
#include <orvane/geodatabase/interfaces/fields.h>
#include <orvane/system/interfaces.h>

#include "settings_test_support.h"

namespace drav::core::testing {
namespace {

using Bytes = std::vector<BYTE>;

// The null first argument is the outer object, so the set is created on its own and not
// aggregated.
ComPtr<IDRAVPropertySet> new_set() {
  ComPtr<IDRAVPropertySet> set;
  EXPECT_HR(S_OK, CreateDRAVPropertySet(nullptr, IDRAVPropertySet::iid, set.put_void()));
  return set;
}

// The TRUE argument makes the stream own its memory block and free it on the last release. Empty
// input skips the write, which gives a blank stream to save into.
ComPtr<IStream> new_stream(const Bytes& bytes = {}) {
  ComPtr<IStream> s;
  EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, s.put()));
  if (!bytes.empty()) {
    ULONG written = 0;
    s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Writing leaves the position at the end, so without this rewind a following Load would find
    // nothing to read.
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  return s;
}

// Works on sets, clones and single values alike, because it asks the object for its IPersistStream
// face. The result is the whole stream content, which lets callers compare layouts byte for byte.
Bytes saved(IUnknown* object) {
  ComPtr<IPersistStream> ps;
  EXPECT_HR(S_OK, object->QueryInterface(IPersistStream::iid, ps.put_void()));
  ComPtr<IStream> s = new_stream();
  EXPECT_HR(S_OK, ps->Save(s.get(), TRUE));
  return orvane::com::stream_bytes(s.get());
}

// A braced part such as {0x01} becomes a one-byte Bytes, so flag bytes can stand in the list next
// to i32 and f64 results.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Copies the integer in memory order, which is little-endian on Windows: i32(3) gives 03 00 00 00.
Bytes i32(std::int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
Bytes f64(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

class PropertySetTest : public SettingsTest {};

TEST_F(PropertySetTest, EntriesByNameAndIndex) {
  auto set = new_set();
  EXPECT_HR(S_OK, set->Add(Bstr("N"), Variant("first")));
  EXPECT_HR(S_OK, set->Add(Bstr("N"), Variant("second")));
  EXPECT_HR(S_OK, set->Add(Bstr("n"), Variant(LONG{3})));  // names are case-sensitive
  LONG count = 0;
  EXPECT_HR(S_OK, set->get_Count(&count));
  EXPECT_EQ(count, 3);
  Variant v;
  EXPECT_HR(S_OK, set->GetPropertyByName(Bstr("N"), v.put()));
  EXPECT_EQ(Bstr(v->bstrVal).utf8(), "first");
  // The odd start value shows whether the call writes its output. A missing name still returns
  // S_OK, so a caller can tell "not found" only by presetting the index.
  LONG index = -7;
  EXPECT_HR(S_OK, set->IndexByName(Bstr("missing"), &index));
  EXPECT_EQ(index, -7);  // untouched
  EXPECT_HR(S_OK, set->IndexByName(Bstr("n"), &index));
  EXPECT_EQ(index, 2);
  // Searches by value, not by name: "second" is the other "N" entry, at index 1, which a lookup by
  // name does not reach.
  EXPECT_HR(S_OK, set->IndexOf(Variant("second"), &index));
  EXPECT_EQ(index, 1);

  // Removes just the first of the two "N" entries. The rest move down, so "second" goes from index
  // 1 to 0 and the count falls from 3 to 2.
  EXPECT_HR(S_OK, set->RemovePropertyByName(Bstr("N")));
  EXPECT_HR(S_OK, set->GetPropertyByIndex(0, v.put()));
  EXPECT_EQ(Bstr(v->bstrVal).utf8(), "second");
  // With two entries left the valid indexes are 0 and 1, so 2 is the first one past the end.
  EXPECT_HR(E_INVALIDARG, set->RemovePropertyByIndex(2));
  EXPECT_HR(E_INVALIDARG, set->GetPropertyByIndex(-1, v.put()));
  Bstr name;
  EXPECT_HR(E_INVALIDARG, set->GetPropertyNameByIndex(2, name.put()));
  EXPECT_HR(S_OK, set->get_Count(&count));
  EXPECT_EQ(count, 2);
  // Setting an unknown name succeeds but adds no entry; new entries come from Add.
  EXPECT_HR(S_OK, set->SetPropertyByName(Bstr("absent"), Variant(LONG{1})));
  EXPECT_HR(S_OK, set->get_Count(&count));
  EXPECT_EQ(count, 2);
  EXPECT_HR(E_POINTER, set->GetPropertyByName(Bstr("N"), nullptr));
}

TEST_F(PropertySetTest, FieldTypeFollowsTheVariantType) {
  struct Case {
    Variant value;
    HRESULT hr;
    // The expected field type as a plain number. The -1 of the refused case is a filler and is not
    // compared.
    int field_type;
  };
  const Case cases[] = {
      {Variant("s"), S_OK, 4},       {Variant::null(), S_OK, 4},     {Variant(SHORT{1}), S_OK, 0},
      {Variant(true), S_OK, 0},      {Variant(LONG{1}), S_OK, 1},    {Variant(1.5f), S_OK, 2},
      {Variant(1.5), S_OK, 8},       {Variant::date(1.0), S_OK, 5},  {Variant(LONGLONG{1}), E_INVALIDARG, -1},
  };
  auto set = new_set();
  ComPtr<IDBPropertySet> db = set.as<IDBPropertySet>();
  ASSERT_TRUE(db);
  // Serves as both the next index to read and the number of accepted entries, so it must advance
  // only after a successful Add. All cases share the name "V", which is why types are read by
  // index.
  LONG expected_count = 0;
  for (const Case& c : cases) {
    EXPECT_HR(c.hr, set->Add(Bstr("V"), *c.value.get()));
    // A refused value leaves no entry behind, so there is no type to read and the index must stay
    // where it is.
    if (FAILED(c.hr)) continue;
    halvexFieldType type{};
    EXPECT_HR(S_OK, db->ValueTypeByIndex(expected_count++, &type));
    EXPECT_EQ(static_cast<int>(type), c.field_type) << c.value.vt();
  }
  LONG count = 0;
  EXPECT_HR(S_OK, set->get_Count(&count));
  EXPECT_EQ(count, expected_count);
  halvexFieldType type{};
  // Eight of the nine cases are accepted, so the count 8 is also the first index out of range.
  EXPECT_HR(E_INVALIDARG, db->ValueTypeByIndex(count, &type));
}

TEST_F(PropertySetTest, PlatformPropertySetFace) {
  auto set = new_set();
  ComPtr<IPropertySet> ps = set.as<IPropertySet>();
  ASSERT_TRUE(ps);
  EXPECT_HR(S_OK, ps->SetProperty(Bstr("A"), Variant(LONG{1})));  // adds nothing
  LONG count = -1;
  EXPECT_HR(S_OK, ps->get_Count(&count));
  EXPECT_EQ(count, 0);

  // Builds a VARIANT holding an array of strings. Variant::attach takes over the array, and the
  // temporaries made in the calls below live until the call that uses them has returned.
  auto bstr_array = [](std::initializer_list<const char*> names) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
    LONG i = 0;
    for (const char* n : names) {
      Bstr b(n);
      // For VT_BSTR the element is passed as the string pointer itself, not its address. The array
      // stores its own copy, so b may be freed at the end of each turn.
      SafeArrayPutElement(v.parray, &i, b.get());
      ++i;
    }
    return Variant::attach(v);
  };
  auto variant_array = [](std::initializer_list<Variant> values) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    LONG i = 0;
    for (const Variant& x : values) {
      // VT_VARIANT elements are passed by address and copied. The cast is needed because the
      // parameter is a non-const pointer, although the source is only read.
      SafeArrayPutElement(v.parray, &i, const_cast<VARIANT*>(x.get()));
      ++i;
    }
    return Variant::attach(v);
  };
  // Unlike SetProperty above, SetProperties adds names that are not there yet.
  EXPECT_HR(S_OK,
            ps->SetProperties(*bstr_array({"A", "B"}).get(), *variant_array({Variant(LONG{1}), Variant("b")}).get()));
  EXPECT_HR(S_OK, ps->get_Count(&count));
  EXPECT_EQ(count, 2);
  // A value that could not be added refuses the whole call.
  EXPECT_HR(E_INVALIDARG, ps->SetProperties(*bstr_array({"A", "C"}).get(),
                                            *variant_array({Variant(LONG{9}), Variant(LONGLONG{1})}).get()));
  // "A" is still 1 and not 9: the acceptable first pair was not applied before the second one was
  // refused.
  Variant a;
  EXPECT_HR(S_OK, ps->GetProperty(Bstr("A"), a.put()));
  EXPECT_EQ(a->lVal, 1);

  // Values come back in the order of the names asked for, so element 0 belongs to "B" although "A"
  // was added first.
  Variant values;
  EXPECT_HR(S_OK, ps->GetProperties(*bstr_array({"B", "A"}).get(), values.put()));
  ASSERT_EQ(values.vt(), VT_ARRAY | VT_VARIANT);
  LONG i = 0;
  Variant first;
  EXPECT_HR(S_OK, SafeArrayGetElement(values->parray, &i, first.put()));
  EXPECT_EQ(Bstr(first->bstrVal).utf8(), "b");
  // One unknown name fails the whole call, and the output ends up empty instead of holding the
  // value found for "A".
  EXPECT_HR(E_FAIL, ps->GetProperties(*bstr_array({"A", "Z"}).get(), values.put()));
  EXPECT_EQ(values.vt(), VT_EMPTY);
  // The names must come as an array; a plain string is refused even when it names an existing
  // entry.
  EXPECT_HR(E_INVALIDARG, ps->GetProperties(*Variant("A").get(), values.put()));

  // IsEqual looks names up and compares strings without regard to case.
  auto other = new_set();
  // The entries are added in the opposite order to those of the first set, so the comparison must
  // not depend on position.
  EXPECT_HR(S_OK, other->Add(Bstr("B"), Variant("B")));
  EXPECT_HR(S_OK, other->Add(Bstr("A"), Variant(LONG{1})));
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_HR(S_OK, ps->IsEqual(other.as<IPropertySet>().get(), &equal));
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_HR(S_OK, other->SetPropertyByName(Bstr("A"), Variant(SHORT{1})));
  EXPECT_HR(S_OK, ps->IsEqual(other.as<IPropertySet>().get(), &equal));
  EXPECT_EQ(equal, VARIANT_FALSE);  // another VARIANT type
  EXPECT_HR(E_POINTER, ps->IsEqual(nullptr, &equal));
}

// Each entry seen as a field definition.
TEST_F(PropertySetTest, PlatformFieldsFace) {
  auto set = new_set();
  EXPECT_HR(S_OK, set->Add(Bstr("NAME"), Variant("x")));
  EXPECT_HR(S_OK, set->Add(Bstr("WHEN"), Variant::date(2.0)));
  ComPtr<IFields> fields = set.as<IFields>();
  ASSERT_TRUE(fields);
  LONG count = 0;
  EXPECT_HR(S_OK, fields->get_FieldCount(&count));
  EXPECT_EQ(count, 2);
  ComPtr<IField> field;
  ASSERT_HR(S_OK, fields->get_Field(1, field.put()));
  Bstr name, alias;
  EXPECT_HR(S_OK, field->get_Name(name.put()));
  EXPECT_HR(S_OK, field->get_AliasName(alias.put()));
  EXPECT_EQ(name.utf8(), "WHEN");
  EXPECT_EQ(alias.utf8(), "WHEN");
  halvexFieldType type{};
  EXPECT_HR(S_OK, field->get_Type(&type));
  EXPECT_EQ(static_cast<int>(type), 5);  // date
  // The failed call must leave the pointer null, so that the "WHEN" field fetched earlier cannot
  // be taken for the result.
  EXPECT_HR(E_INVALIDARG, fields->get_Field(2, field.put()));
  EXPECT_FALSE(field);
  LONG index = -9;
  // As with IndexByName, an unknown field gives S_OK and leaves the index alone.
  EXPECT_HR(S_OK, fields->FindField(Bstr("OTHER"), &index));
  EXPECT_EQ(index, -9);
  EXPECT_HR(S_OK, fields->FindFieldByAliasName(Bstr("WHEN"), &index));
  EXPECT_EQ(index, 1);
}

// The persisted layout of a value, byte for byte; a date keeps its payload.
TEST_F(PropertySetTest, ValueLayoutAndDates) {
  ComPtr<IDRAVPropertyValue> value;
  ASSERT_HR(S_OK, CreateDRAVPropertyValue(nullptr, IDRAVPropertyValue::iid, value.put_void()));
  halvexFieldType type{};
  Bstr name;
  Variant v;
  EXPECT_HR(S_OK, value->get_Type(&type));
  EXPECT_HR(S_OK, value->get_Name(name.put()));
  EXPECT_HR(S_OK, value->get_Value(v.put()));
  EXPECT_EQ(static_cast<int>(type), 4);
  // The unset name is a null string, which the layout marks with a 0 byte and no length or
  // characters after it.
  EXPECT_TRUE(name.is_null());
  EXPECT_EQ(v.vt(), VT_EMPTY);
  // A fresh value: versions, an absent name, the string field type, VT_EMPTY.
  EXPECT_EQ(saved(value.get()), concat({i32(0), i32(0), {0x00}, i32(4), i32(0)}));

  EXPECT_HR(S_OK, value->put_Name(Bstr("abc")));
  EXPECT_HR(S_OK, value->put_Type(static_cast<halvexFieldType>(5)));
  const DATE when = 46088.25;  // 2026-03-07 06:00
  EXPECT_HR(S_OK, value->put_Value(*Variant::date(when).get()));
  const Bytes bytes = saved(value.get());
  // The length 3 counts UTF-16 characters, so six bytes follow it. After the name come field type
  // 5, tag 7 (VT_DATE) and the eight-byte date, 35 bytes in all.
  EXPECT_EQ(bytes, concat({i32(0), i32(0), {0x01}, i32(3), {'a', 0, 'b', 0, 'c', 0}, i32(5), i32(7), f64(when)}));

  ComPtr<IPersistStream> loaded;
  ASSERT_HR(S_OK, CreateDRAVPropertyValue(nullptr, IPersistStream::iid, loaded.put_void()));
  ASSERT_HR(S_OK, loaded->Load(new_stream(bytes).get()));
  // Another face of the same object: what loaded reads from a stream is seen through back.
  ComPtr<IDRAVPropertyValue> back = loaded.as<IDRAVPropertyValue>();
  EXPECT_HR(S_OK, back->get_Value(v.put()));
  ASSERT_EQ(v.vt(), VT_DATE);
  // An exact comparison is right here, since the double is stored as its raw eight bytes.
  EXPECT_EQ(v->date, when);

  // A value the format cannot carry is refused before anything is written;
  // a stream that ends early fails and changes nothing.
  VARIANT cy;
  VariantInit(&cy);
  cy.vt = VT_CY;
  cy.cyVal.int64 = 12345;
  // The value object accepts a currency value; the refusal comes only from Save.
  EXPECT_HR(S_OK, value->put_Value(cy));
  ComPtr<IStream> s = new_stream();
  EXPECT_HR(E_INVALIDARG, value.as<IPersistStream>()->Save(s.get(), TRUE));
  EXPECT_TRUE(orvane::com::stream_bytes(s.get()).empty());
  // Cuts into the eight bytes of the date, after the name, type and tag have been read in full.
  // The old date must survive this.
  const Bytes truncated(bytes.begin(), bytes.end() - 3);
  EXPECT_FALSE(SUCCEEDED(loaded->Load(new_stream(truncated).get())));
  EXPECT_HR(S_OK, back->get_Value(v.put()));
  EXPECT_EQ(v.vt(), VT_DATE);
  // A stored tag the format does not know fails too.
  Bytes bad_tag = bytes;
  // The last 12 bytes are the four-byte tag and the eight-byte date, so this is offset 23, the low
  // byte of the tag, changed from 7 to 24.
  bad_tag[bad_tag.size() - 12] = 24;
  EXPECT_FALSE(SUCCEEDED(loaded->Load(new_stream(bad_tag).get())));
}

TEST_F(PropertySetTest, SetSavesAndLoadsItsEntries) {
  auto set = new_set();
  ComPtr<IDBPropertySet> db = set.as<IDBPropertySet>();
  EXPECT_HR(S_OK, set->Add(Bstr("S"), Variant("text")));
  // This Add takes the field type from the caller, while the one on the set derives it from the
  // value.
  EXPECT_HR(S_OK, db->Add(Bstr("D"), *Variant::date(1.5).get(), static_cast<halvexFieldType>(5)));
  EXPECT_HR(S_OK, set->Add(Bstr("B"), Variant(true)));
  const Bytes bytes = saved(set.get());
  // Base and set versions, the count, then a present entry.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 13), concat({i32(0), i32(0), i32(3), {0x01}}));

  auto copy = new_set();
  ASSERT_HR(S_OK, copy.as<IPersistStream>()->Load(new_stream(bytes).get()));
  LONG count = 0;
  EXPECT_HR(S_OK, copy->get_Count(&count));
  ASSERT_EQ(count, 3);
  const char* names[] = {"S", "D", "B"};
  const int types[] = {4, 5, 0};
  for (LONG i = 0; i < 3; ++i) {
    Bstr name;
    halvexFieldType type{};
    EXPECT_HR(S_OK, copy->GetPropertyNameByIndex(i, name.put()));
    EXPECT_HR(S_OK, copy.as<IDBPropertySet>()->ValueTypeByIndex(i, &type));
    EXPECT_EQ(name.utf8(), names[i]);
    EXPECT_EQ(static_cast<int>(type), types[i]);
  }
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_HR(S_OK, copy.as<IClone>()->IsEqual(set.as<IClone>().get(), &equal));
  EXPECT_EQ(equal, VARIANT_TRUE);
  ComPtr<IClone> clone;
  ASSERT_HR(S_OK, set.as<IClone>()->Clone(clone.put()));
  EXPECT_EQ(saved(clone.get()), bytes);
  // A clone has equal content but is a separate object, so IsIdentical says false where IsEqual
  // says true.
  EXPECT_HR(S_OK, set.as<IClone>()->IsIdentical(clone.get(), &equal));
  EXPECT_EQ(equal, VARIANT_FALSE);

  // A negative set version is not ours: an empty set, S_OK. A stream that
  // ends inside an entry fails and leaves the set as it was.
  EXPECT_HR(S_OK, copy.as<IPersistStream>()->Load(new_stream(concat({i32(0), i32(-1)})).get()));
  EXPECT_HR(S_OK, copy->get_Count(&count));
  EXPECT_EQ(count, 0);
  // Only the last byte is missing, so "S" and "D" can be read in full, yet neither may appear in
  // the set.
  EXPECT_FALSE(SUCCEEDED(copy.as<IPersistStream>()->Load(new_stream(Bytes(bytes.begin(), bytes.end() - 1)).get())));
  EXPECT_HR(S_OK, copy->get_Count(&count));
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace drav::core::testing
