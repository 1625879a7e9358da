// Query filters (class QueryFilter): the sub-field list, the where clause
// and the postfix clause as given. What a search makes of them is the
// backend's (sqlite/query.cpp).
#include "objects.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase::detail {

// The result is a view into the caller's text, so it is valid only as long as that text is. Only
// space, tab, CR and LF count as blanks; a text of nothing else gives an empty view.
std::u16string_view trim_blanks(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t' || s.front() == u'\r' || s.front() == u'\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n'))
    s.remove_suffix(1);
  return s;
}

// ---------------------------------------------------------------- QueryFilterText

HRESULT QueryFilterText::get_SubFields(BSTR* subFields) const {
  return guarded(IQueryFilter::iid, [&] {
    out_null(subFields);
    return out_bstr(sub_fields_, subFields);
  });
}

HRESULT QueryFilterText::put_SubFields(BSTR subFields) {
  return guarded(IQueryFilter::iid, [&] {
    sub_fields_ = com::bstr_view(subFields);
    // A list of blanks alone means all fields. Any other text is kept as given, its outer blanks
    // included, which is why AddField trims before it compares with "*".
    if (trim_blanks(sub_fields_).empty()) sub_fields_ = u"*";
    return S_OK;
  });
}

HRESULT QueryFilterText::AddField(BSTR fieldName) {
  return guarded(IQueryFilter::iid, [&] {
    auto name = trim_blanks(com::bstr_view(fieldName));
    if (name.empty()) fail(E_INVALIDARG, "The field name is empty");
    // The first name added replaces "*", later ones are appended: "*" becomes "A", then "A,B". A
    // name that is in the list already is added again.
    if (trim_blanks(sub_fields_) == u"*") {
      sub_fields_ = name;
    } else {
      sub_fields_ += u",";
      sub_fields_ += name;
    }
    return S_OK;
  });
}

HRESULT QueryFilterText::get_WhereClause(BSTR* whereClause) const {
  return guarded(IQueryFilter::iid, [&] {
    out_null(whereClause);
    return out_bstr(where_, whereClause);
  });
}

HRESULT QueryFilterText::put_WhereClause(BSTR whereClause) {
  return guarded(IQueryFilter::iid, [&] {
    // Stored without trimming or parsing, so a malformed clause is not reported by this call.
    where_ = com::bstr_view(whereClause);
    return S_OK;
  });
}

HRESULT QueryFilterText::get_PostfixClause(BSTR* postfixClause) const {
  return guarded(IQueryFilter::iid, [&] {
    out_null(postfixClause);
    return out_bstr(postfix_, postfixClause);
  });
}

HRESULT QueryFilterText::put_PostfixClause(BSTR postfixClause) {
  return guarded(IQueryFilter::iid, [&] {
    postfix_ = com::bstr_view(postfixClause);
    return S_OK;
  });
}

}  // namespace orvane::geodatabase::detail
