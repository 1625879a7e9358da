// The interfaces of the platform's geodatabase library: workspace factories
// and workspaces, dataset names, SQL syntax, connection information,
// privileges, editing, versions, tables and feature classes, fields and
// domains, subtypes, rows, cursors, query filters, selections and schema
// locks.
//
// Declared like the COM runtime's interfaces (orvane/com/interfaces.h):
// abstract structs in slot order with `T::iid` and `T::base_type`; each is
// preceded by `ORVANE_DECLARED_<Interface>` for the type library's header.
// Properties are get_X/put_X/putref_X; [out] arguments are checked for null
// (E_POINTER) and cleared before any work; every failure sets error
// information.
//
// Values (IRowBuffer::get_Value/put_Value, default values, domain codes) are
// VARIANTs of the field's type: VT_I2 small integer, VT_I4 integer and
// object ID, VT_R4 single, VT_R8 double, VT_BSTR string, GUID and global ID,
// VT_DATE date, VT_UNKNOWN geometry (IGeometry) and blob
// (IMemoryBlobStream); VT_NULL for no value. A number of another integer or
// floating type is accepted when it fits the field without loss; a text is
// accepted for a date field when it reads as a date. Anything else is
// refused with ORV_E_VALUE_TYPE and changes nothing.
//
// Names of tables and fields are found without regard to letter case.
//
// Threading: apartment model. One workspace object is one database
// connection; its tables, rows and cursors are used on the thread that uses
// the workspace.
//
// The fault-injection wrapper of the test-support library
// (orvane/geodatabase/testing.h) forwards the workspace, table, cursor and
// row interfaces marked "forwarded by the fault wrapper": a method added to
// one of them must be forwarded there too.
#pragma once

#include "orvane/geodatabase/interfaces/forward.h"
#include "orvane/geodatabase/interfaces/workspaces.h"
#include "orvane/geodatabase/interfaces/fields.h"
#include "orvane/geodatabase/interfaces/tables.h"
#include "orvane/geodatabase/interfaces/rows.h"
#include "orvane/geodatabase/interfaces/cursors.h"
#include "orvane/geodatabase/interfaces/classes.h"
