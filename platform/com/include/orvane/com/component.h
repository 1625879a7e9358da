// The kit of a component: what every class of a component library needs
// around its own logic, one header per concern, all of them included here
// for a client that takes the kit whole. The system's own code includes the
// parts it uses, so that an edit of one recompiles only its users:
//
//   orvane/com/boundary.h      boundary() around a method, check(), query<I>()
//   orvane/com/item_list.h     ItemList, the items of a collection
//   orvane/com/list_enum.h     make_list_enum(), an enumerator over a list
//   orvane/com/names_values.h  names_and_values_out(), a property list
//   orvane/com/factory.h       creator<T> for a class table, aggregation
//
//   {CLSID_Thing, creator<CThing>}                        // in classes.cpp
//   class CPart final : public AggregatableObject<CPart, IPart> { ... };  // can be aggregated
#pragma once

#include "orvane/com/boundary.h"
#include "orvane/com/factory.h"
#include "orvane/com/item_list.h"
#include "orvane/com/list_enum.h"
#include "orvane/com/names_values.h"
