// Included by exactly one source of a test program that opens OpenGL windows: Mesa unloads its
// driver when the context goes, so LeakSanitizer could not name (or suppress) the driver's own
// leaks. Address and undefined-behaviour checks stay on.
#pragma once

extern "C" int __lsan_is_turned_off() { return 1; }
