// How a signal handler that did its own work ends the process as the signal would have ended it,
// so that the parent sees the signal and not an exit code.
#pragma once

// Restores sig's default action, unblocks it on this thread and raises it again; where that does
// not end the process, it exits with 128 + sig. Only calls that are safe in a signal handler.
[[noreturn]] void PlatformEndWithSignal(int sig);
