// The fakes of the network tests, built into this support library as well.
#include "agent/tests/network/support/fake_connection.cpp"
#include "agent/tests/network/support/fake_devices.cpp"
#include "agent/tests/network/support/fake_system.cpp"
