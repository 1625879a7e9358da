#include "drav/cdb/testing/manager_fixture.h"
