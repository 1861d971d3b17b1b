// Memory figures of the running process, read from the operating system (/proc on Linux).
// They feed the developer's memory statistics; a figure that cannot be read is 0.
#pragma once

#include <cstdint>

// Bytes of private memory the process has in use (anonymous resident memory plus swap).
int64_t GetProcessPrivateBytes();
