#include "support/fakes/InMemoryUserDefaults.h"
