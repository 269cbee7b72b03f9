#pragma once

// Process-wide state of the parameter reading, beside the cache of encryption modes.

// True the first time in the process that the review switch could not be deciphered (the
// operator is told then, and only then).
bool firstUndecipheredSwitch();
