#pragma once

// The end of the program's connection to the display server, made one that
// cannot hang. Made after Qt's application object and before the first
// window, it ends after the last window and before the application object:
// then it leaves no read of the connection half done for Qt to end.
class DisplayShutdown {
public:
    DisplayShutdown() = default;
    ~DisplayShutdown();
    DisplayShutdown(const DisplayShutdown&) = delete;
    DisplayShutdown& operator=(const DisplayShutdown&) = delete;
};
