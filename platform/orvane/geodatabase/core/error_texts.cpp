// Texts of the library's failure codes (errors.h) in the runtime's message
// table, registered when liborvanegeodatabase.so is loaded, so that a tool
// that prints a code's text (DravFormatMessage) or name says what it means.
#include <iterator>

#include "orvane/com/hresult.h"
#include "orvane/geodatabase/errors.h"

namespace orvane::geodatabase {
namespace {

// The # operator takes its argument as written, without expanding it, so for ORV_E_BUSY the name
// field is the text "ORV_E_BUSY" while the first field holds the code's value. One argument thus
// gives both, and they cannot drift apart.
#define ORV_TEXT(code, text) \
  com::MessageText { code, #code, text }

// One row for each code, giving value, name and text. A code added to errors.h needs a row here as
// well, or this table offers no text for it. The texts are general because they describe the code
// alone; the place that fails can give a more exact message through fail(), as the domain methods
// do when they refuse a rename with ORV_E_NOT_SUPPORTED.
const com::MessageText kTexts[] = {
    ORV_TEXT(ORV_E_NOT_A_WORKSPACE, u"The file or folder is no workspace of this kind."),
    ORV_TEXT(ORV_E_WORKSPACE_NOT_FOUND, u"There is no workspace at the path."),
    ORV_TEXT(ORV_E_WORKSPACE_EXISTS, u"A file or folder exists at the path already."),
    ORV_TEXT(ORV_E_READ_ONLY, u"The workspace is read-only."),
    ORV_TEXT(ORV_E_BUSY, u"Another connection holds the workspace database."),
    ORV_TEXT(ORV_E_DATABASE, u"The workspace database failed or is damaged."),
    ORV_TEXT(ORV_E_CONNECTION_LOST, u"The connection to the database server was lost."),
    ORV_TEXT(ORV_E_DATASET_NOT_FOUND, u"The workspace has no table or feature class of that name."),
    ORV_TEXT(ORV_E_DATASET_EXISTS, u"A table or feature class of that name exists already."),
    ORV_TEXT(ORV_E_INVALID_NAME, u"The name cannot be used for a table or field."),
    ORV_TEXT(ORV_E_NOT_SUPPORTED, u"This kind of workspace does not support the operation."),
    ORV_TEXT(ORV_E_FIELD_NOT_FOUND, u"There is no field of that name or index."),
    ORV_TEXT(ORV_E_FIELD_EXISTS, u"A field of that name exists already."),
    ORV_TEXT(ORV_E_FIELD_INVALID, u"The field definition cannot be stored."),
    ORV_TEXT(ORV_E_FIELD_REQUIRED, u"The field is required and cannot be deleted."),
    ORV_TEXT(ORV_E_VALUE_TYPE, u"The value is of the wrong type for the field."),
    ORV_TEXT(ORV_E_VALUE_NULL, u"The field cannot be NULL."),
    ORV_TEXT(ORV_E_VALUE_TOO_LONG, u"The text is longer than the field's length."),
    ORV_TEXT(ORV_E_FIELD_NOT_EDITABLE, u"The field is not editable."),
    ORV_TEXT(ORV_E_ROW_NOT_FOUND, u"There is no row with that object ID."),
    ORV_TEXT(ORV_E_OID_OVERFLOW, u"The table has used every object ID."),
    ORV_TEXT(ORV_E_CURSOR_KIND, u"The cursor does not do that."),
    ORV_TEXT(ORV_E_CURSOR_NO_ROW, u"The cursor has no current row."),
    ORV_TEXT(ORV_E_NOT_EDITING, u"The workspace is not being edited."),
    ORV_TEXT(ORV_E_ALREADY_EDITING, u"The workspace is being edited already."),
    ORV_TEXT(ORV_E_NOT_IN_OPERATION, u"No edit operation is open."),
    ORV_TEXT(ORV_E_IN_OPERATION, u"An edit operation is open."),
    ORV_TEXT(ORV_E_SCHEMA_LOCK_CONFLICT, u"Another connection holds a conflicting schema lock."),
    ORV_TEXT(ORV_E_SCHEMA_LOCK_REQUIRED, u"The operation needs an exclusive schema lock."),
    ORV_TEXT(ORV_E_NOT_VERSIONED, u"The workspace has no versions."),
    ORV_TEXT(ORV_E_GRANTEE_NOT_FOUND, u"The database has no user or role of that name to grant to."),
    ORV_TEXT(ORV_E_WHERE_CLAUSE, u"The where clause cannot be translated."),
    ORV_TEXT(ORV_E_SUBFIELDS, u"The sub-fields name no field of the table."),
    ORV_TEXT(ORV_E_POSTFIX_CLAUSE, u"The postfix clause is not an ORDER BY of fields."),
    ORV_TEXT(ORV_E_DOMAIN_NOT_FOUND, u"There is no domain of that name."),
    ORV_TEXT(ORV_E_DOMAIN_EXISTS, u"A domain of that name exists already."),
    ORV_TEXT(ORV_E_DOMAIN_INVALID, u"The domain, code or range cannot be used."),
    ORV_TEXT(ORV_E_DOMAIN_IN_USE, u"A field still uses the domain."),
    ORV_TEXT(ORV_E_SUBTYPE, u"The subtype cannot be used."),
};

#undef ORV_TEXT

// The variable exists for its initialiser, which runs the registration while the library is being
// loaded; nothing reads it, hence maybe_unused. It must stay below kTexts: objects in one source
// file are initialised from top to bottom, so the table is ready when it is passed on. std::size
// counts the rows, so adding one needs no change here.
[[maybe_unused]] const bool registered = com::register_messages(kTexts, std::size(kTexts));

}  // namespace
}  // namespace orvane::geodatabase
