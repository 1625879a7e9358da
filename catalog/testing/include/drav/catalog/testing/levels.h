// The levels of the test catalogs that the catalog folders' tests build on
// the entry template: below the top level, an entry keeps the key of its
// parent in the PARENTID column of its row, as a catalog class's levels do.
#pragma once

#include <drav/cdb/support.h>

#include "drav/catalog/PCatEntryImpl.h"

namespace drav::catalog::testing {

// `Base` is the entry template (or a stub layer on it) of the level's
// entry; `top` says whether the level has no parent.
template <typename Base, bool top>
class ParentIdEntry : public Base {
 public:
  HRESULT Sync(VARIANT_BOOL to_row) override {
    if (HRESULT hr = Base::Sync(to_row); FAILED(hr)) return hr;
    if (top || to_row == VARIANT_FALSE) return S_OK;
    LONG index = -1;
    if (HRESULT hr = this->fields_->FindField(drav::cdb::Bstr(u"PARENTID"), &index); FAILED(hr)) return hr;
    return drav::cdb::write_text(this->row_.get(), index, drav::cdb::Bstr(this->parent_key()));
  }
};

}  // namespace drav::catalog::testing
