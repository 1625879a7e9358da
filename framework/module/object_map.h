// The class table of the components library: every class of the type
// library, in registration order, with what the registry holds for it and,
// for the classes that have a class object and are built, the function that
// makes an instance.
//
// The classes and their registry keys are declared in the IDL (the
// generated class list); the creators come from the component groups, each
// of which lists the classes it builds in its classes.cpp. Registration
// follows the IDL's order, except that a class owning a ProgID that other
// classes register too comes after them, so the keys name it.
#pragma once

#include <span>

#include <OndrelClasses.h>
#include <orvane/com/factory.h>

namespace drav::framework {

using CreateInstanceFn = orvane::com::CreateFunction;

struct ObjectMapEntry {
  const OndrelClass* decl;
  CreateInstanceFn create;  // null while the class is not built in this library
};

// The 169 entries in registration order.
std::span<const ObjectMapEntry> object_map();

// The class lists of the groups built into this library, and the groups'
// names in the same order (generated).
std::span<const std::span<const orvane::com::ClassEntry>> component_groups();
std::span<const char* const> component_group_names();

}  // namespace drav::framework
