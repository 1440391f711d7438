#pragma once
// kadmar --read FILE... --into DB on Linux: the run of store/into.h, its names the locale's bytes.
#include "store/engines_linux.h"
#include "store/into.h"
