#pragma once

// What the module uses from the host's service library (routines at global scope).
#include "zkfa/zkfaLib.h"
