// The signals that ask the process to end (SIGHUP, SIGINT, SIGTERM): the first one is turned into
// a call of the given function on a thread of its own (never inside the signal handler), so that
// the program can leave through its normal quit path. Once the shutdown has started, another one
// ends the process at once with the signal's own action; before that a repeated signal (a
// hang-up reaches a process once from the terminal and once from its shell) changes nothing.
#pragma once

// onQuit runs once, on a helper thread, for the first of the signals; it must be thread-safe
// (pushing a quit event to the main loop is). False when the signals could not be set up.
bool InstallQuitSignals(void (*onQuit)(int signal));

// The program's shutdown has started: from now on a quit signal ends the process at once.
void MarkShutdownStarted();

// The signal that asked to end, or 0.
int QuitSignalReceived();

const char* QuitSignalName(int signal);

// Test hooks: the process's id, and stopping the whole process (SIGSTOP) until another process
// lets it go on (SIGCONT).
int ProcessId();
void StopProcess();
