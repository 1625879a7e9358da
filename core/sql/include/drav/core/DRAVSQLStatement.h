// The SQL statement class DRAVSQLStatement: a query against a geodatabase
// table in three parts (select, from and where clause) with a list of table
// names, rendered as SQL for a target table, run on it, and persisted to
// streams and XML.
//
// The class is creatable through the components library's class table
// (CLSID_DRAVSQLStatement, ProgID "OndrelCOM.DRAVSQLStatement.1"); code
// linked with the core library creates it with CreateDRAVSQLStatement.
#pragma once

#include <Ondrel/shared.h>

namespace drav::core {

// The creator of the class table: aggregation is refused
// (CLASS_E_NOAGGREGATION); otherwise a new, empty statement asked for riid.
HRESULT CreateDRAVSQLStatement(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace drav::core
