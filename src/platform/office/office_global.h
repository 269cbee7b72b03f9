#pragma once

// The office layer is one shared library: the automation switch and settings exist once a process.
#define ZKOFFICE_EXPORT __attribute__((visibility("default")))
