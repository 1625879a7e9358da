// The failure codes of the platform's geodatabase library, in one table.
//
// Every failing method also sets error information (IErrorInfo) whose
// description says what went wrong in words; the code tells a caller what
// kind of failure it was. The codes stay clear of those that callers treat
// specially (0x800415A0, 0x80041202, 0x80041105): the workspaces of this
// platform never produce those, and tests reach them through the
// fault-injection wrapper.
#pragma once

#include <string_view>

#include "orvane/com/types.h"

#define ORVANE_GDB_ERRORS(X)                                                                     \
  /* workspaces and files */                                                                    \
  X(ORV_E_NOT_A_WORKSPACE, 0x80045001)       /* the file or folder is no workspace of the kind */ \
  X(ORV_E_WORKSPACE_NOT_FOUND, 0x80045002)   /* nothing at the path */                          \
  X(ORV_E_WORKSPACE_EXISTS, 0x80045003)      /* Create over an existing file or folder */       \
  X(ORV_E_READ_ONLY, 0x80045004)             /* the workspace cannot be written */              \
  X(ORV_E_BUSY, 0x80045005)                  /* another connection holds the database */        \
  X(ORV_E_DATABASE, 0x80045006)              /* the database failed or is damaged */            \
  X(ORV_E_CONNECTION_LOST, 0x80045007)       /* the database server went away mid-session */   \
  /* datasets */                                                                                \
  X(ORV_E_DATASET_NOT_FOUND, 0x80045010)                                                        \
  X(ORV_E_DATASET_EXISTS, 0x80045011)                                                           \
  X(ORV_E_INVALID_NAME, 0x80045012)          /* a table or field name that cannot be used */    \
  X(ORV_E_NOT_SUPPORTED, 0x80045013)         /* an operation this kind of workspace lacks */    \
  /* fields and values */                                                                       \
  X(ORV_E_FIELD_NOT_FOUND, 0x80045020)       /* no field of that name or index */               \
  X(ORV_E_FIELD_EXISTS, 0x80045021)                                                             \
  X(ORV_E_FIELD_INVALID, 0x80045022)         /* a field definition that cannot be stored */     \
  X(ORV_E_FIELD_REQUIRED, 0x80045023)        /* the field cannot be deleted */                  \
  X(ORV_E_VALUE_TYPE, 0x80045024)            /* a value of the wrong type for the field */      \
  X(ORV_E_VALUE_NULL, 0x80045025)            /* NULL in a field that is not nullable */         \
  X(ORV_E_VALUE_TOO_LONG, 0x80045026)        /* text longer than the field's length */          \
  X(ORV_E_FIELD_NOT_EDITABLE, 0x80045027)                                                       \
  /* rows and cursors */                                                                        \
  X(ORV_E_ROW_NOT_FOUND, 0x80045030)         /* no row with that object ID */                   \
  X(ORV_E_OID_OVERFLOW, 0x80045031)          /* the next object ID would pass 2147483647 */     \
  X(ORV_E_CURSOR_KIND, 0x80045032)           /* the cursor does not do that (search/update/insert) */ \
  X(ORV_E_CURSOR_NO_ROW, 0x80045033)         /* no current row of the cursor */                 \
  /* editing and locks */                                                                       \
  X(ORV_E_NOT_EDITING, 0x80045040)                                                              \
  X(ORV_E_ALREADY_EDITING, 0x80045041)                                                          \
  X(ORV_E_NOT_IN_OPERATION, 0x80045042)                                                         \
  X(ORV_E_IN_OPERATION, 0x80045043)                                                             \
  X(ORV_E_SCHEMA_LOCK_CONFLICT, 0x80045050)  /* another connection holds a conflicting lock */  \
  X(ORV_E_SCHEMA_LOCK_REQUIRED, 0x80045051)  /* the operation needs an exclusive schema lock */ \
  X(ORV_E_NOT_VERSIONED, 0x80045052)         /* versions on a workspace that has none */        \
  X(ORV_E_GRANTEE_NOT_FOUND, 0x80045053)     /* a grant to a user or role the database lacks */ \
  /* queries */                                                                                 \
  X(ORV_E_WHERE_CLAUSE, 0x80045060)          /* a where clause that cannot be translated */     \
  X(ORV_E_SUBFIELDS, 0x80045061)             /* sub-fields naming no field */                   \
  X(ORV_E_POSTFIX_CLAUSE, 0x80045062)        /* a postfix clause other than ORDER BY fields */  \
  /* domains and subtypes */                                                                    \
  X(ORV_E_DOMAIN_NOT_FOUND, 0x80045070)                                                         \
  X(ORV_E_DOMAIN_EXISTS, 0x80045071)                                                            \
  X(ORV_E_DOMAIN_INVALID, 0x80045072)        /* a domain, code or range that cannot be used */  \
  X(ORV_E_DOMAIN_IN_USE, 0x80045073)         /* a field still uses the domain */                \
  X(ORV_E_SUBTYPE, 0x80045074)               /* a subtype that cannot be used */

#define ORVANE_GDB_DEFINE_ERROR(name, code) inline constexpr HRESULT name = DRAV_HR(code);
ORVANE_GDB_ERRORS(ORVANE_GDB_DEFINE_ERROR)
#undef ORVANE_GDB_DEFINE_ERROR

namespace orvane::geodatabase {

// The symbolic name of one of the codes above ("ORV_E_BUSY"), or an empty
// view for any other HRESULT; for logs and test output.
constexpr std::string_view error_name(HRESULT hr) {
#define ORVANE_GDB_ERROR_CASE(name, code) \
  if (hr == DRAV_HR(code)) return #name;
  ORVANE_GDB_ERRORS(ORVANE_GDB_ERROR_CASE)
#undef ORVANE_GDB_ERROR_CASE
  return {};
}

}  // namespace orvane::geodatabase
