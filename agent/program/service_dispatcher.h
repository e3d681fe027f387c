#pragma once

// Runs the process as the service "Nalo2Agent" when the service manager started it: the
// service's work runs on a thread of its own, while this thread waits for SIGTERM or SIGINT
// and hands them to the control handler as STOP. Returns false at once when the process was
// not started as a service; otherwise returns once the service has stopped.
bool RunServiceDispatcher();
