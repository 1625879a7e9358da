#include "catalog_fixture.h"
