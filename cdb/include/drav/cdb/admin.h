// The table layer's internal interfaces (declared in idl/admin.idl, which
// says what each is for), with the type library's declarations they use.
#pragma once

#include <Ondrel/cdb.h>
#include <drav/cdb/idl/admin.h>
