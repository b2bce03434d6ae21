#pragma once

#include <chrono>

namespace test_support {

// How long a test waits in real time for something other threads bring
// about. Only a broken path runs into it: a sanitizer build on a busy
// machine makes the working ones several times slower than a quiet run.
inline constexpr std::chrono::milliseconds kWaitLimit{30000};

}  // namespace test_support
