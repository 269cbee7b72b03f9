#pragma once

// The grid is one shared library so that every module and the host share one copy.
#define ZKGRID_EXPORT __attribute__((visibility("default")))
