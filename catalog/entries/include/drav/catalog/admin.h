// The catalog's internal interfaces (declared in idl/admin.idl, which says
// what each is for), with the type library's declarations they use.
#pragma once

#include <Ondrel/catalog.h>
#include <Ondrel/library.h>
#include <drav/catalog/idl/admin.h>
