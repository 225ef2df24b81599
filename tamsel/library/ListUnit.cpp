#include "library/ListUnit.h"
