#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Runs `work` in a forked child and hands back the numbers it answered, for what must not
// happen to the test process itself (rights given up, resource limits). The child ends with
// _exit, so nothing of the parent's state is torn down twice. A child that does not end
// normally is a test failure and answers no numbers.
std::vector<int32_t> NumbersFromChild(const std::function<std::vector<int32_t>()>& work);
