// The file helpers of the platform tests, built into this support library as well.
#include "agent/tests/platform/support/odd_files.cpp"
#include "agent/tests/platform/support/temp_directory.cpp"
