// The withdrawal of an object whose creation failed, for the three managers.
#include "drav/catalog/versions/whole_table_manager.h"

namespace drav::catalog {

void withdraw(drav::cdb::ManagerCore& core, ICDBObject* object) {
  IErrorInfo* cause = nullptr;
  const bool has_cause = GetErrorInfo(0, &cause) == S_OK && cause;
  std::u16string key;
  if (object && SUCCEEDED(drav::cdb::object_key(object, key)) && !key.empty()) {
    core.forget(key);
  }
  if (has_cause) {
    SetErrorInfo(0, cause);
    cause->Release();
  }
}

}  // namespace drav::catalog
