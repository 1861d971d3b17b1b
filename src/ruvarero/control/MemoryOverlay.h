// The memory overlay of the developer console: a bar of the process's private bytes split by the
// recorded memory entries (and the Lua state), a bar of texture memory with the sprite cache, and
// a graph of the recent frame times from the timing table. Drawn in window pixels after the frame.
#pragma once

// Draws the overlay for this frame; nothing without a renderer or a game control.
void PrintMemoryStatistics();
