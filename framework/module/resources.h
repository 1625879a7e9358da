// The resource library of the components library (see resources.cpp).
#pragma once

#include <filesystem>
#include <string>

#include <orvane/com/types.h>

namespace drav::framework {

// <install folder>/bin/resOndrelCOM.strings, or empty when the install
// folder cannot be read.
std::filesystem::path resource_library_path();
// Reads the resource library: S_OK when loaded, S_FALSE when the install
// folder is unknown, else the failure of reading it (the own table serves).
HRESULT load_resources(std::string* why);
void free_resources();

}  // namespace drav::framework
