#include "DisplayServer.h"

// Every Windows session has its desktop: there is nothing to ask.
DisplayServer::Probe::Probe() : reachable_(true) {}

DisplayServer::Probe::~Probe() = default;

void DisplayServer::Probe::Release() {}
