#include "DisplayShutdown.h"

// Windows' messages are read by the thread that made the windows alone:
// nothing of them is left to another thread as the program ends.
DisplayShutdown::~DisplayShutdown() = default;
