#pragma once

// What the module uses from the host's control and utility library (routines at global scope).
#include "zklib/zkLib.h"
