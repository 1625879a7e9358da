// Registration of libOndrelCOM.so: the host's XML type-mapping file, the
// application ID, every class of the table with its categories, and the
// descriptions of the system's two component categories.
#pragma once

#include <string>

#include <orvane/com/types.h>

namespace drav::framework {

HRESULT register_server();
HRESULT unregister_server();

// Adds the type-mapping blocks of the XML types the system's classes write
// to the platform's "Ketterly.dat" text (before its first
// "</TypeMapping>"), those of names it does not hold yet; the text is
// returned unchanged when it holds no such tag or every name already.
std::string patch_type_mappings(const std::string& old_text);

}  // namespace drav::framework
