// The entry collections of the solution, series, product and instance
// levels. None has a class factory: the catalog makes them in place.
#pragma once

#include "drav/catalog/PCatEntryCollectionImpl.h"

namespace drav::catalog {

#define DRAV_CATALOG_ENTRY_COLLECTION(Class, Level)                                                              \
  class C##Class final : public CPCatEntryCollectionImpl<C##Class, I##Class, CLSID_##Class, I##Level,            \
                                                         I##Class##Admin> {                                      \
   public:                                                                                                       \
    static constexpr std::u16string_view kProgID = u"OndrelCOM." #Class;                                        \
                                                                                                                 \
   private:                                                                                                      \
    ~C##Class() override = default;                                                                              \
  }

DRAV_CATALOG_ENTRY_COLLECTION(PCatSolutionCollection, PCatSolution);
DRAV_CATALOG_ENTRY_COLLECTION(PCatSeriesCollection, PCatSeries);
DRAV_CATALOG_ENTRY_COLLECTION(PCatProductCollection, PCatProduct);
DRAV_CATALOG_ENTRY_COLLECTION(PCatInstanceCollection, PCatInstance);
#undef DRAV_CATALOG_ENTRY_COLLECTION

}  // namespace drav::catalog
