#pragma once

// The data layer is one shared library so that the process-wide format settings exist once.
#if defined(ZKDATA_LIBRARY)
#  define ZKDATA_EXPORT __attribute__((visibility("default")))
#else
#  define ZKDATA_EXPORT __attribute__((visibility("default")))
#endif
