#pragma once

#include <cstddef>

namespace platform::net {

// Network work the game is waiting on: connections being opened, transfers
// under way, messages sent and not yet answered. A frame loop on a fixed
// clock reads it so engine time does not run past a reply still on the wire
// (the client's time-outs are measured on the engine clock).
//
// A real-time hold is different: nothing is awaited, but others run on real
// time alongside the game (the other members of a realtime room), so such a
// loop keeps engine time to real time while one is held.
class NetActivity {
 public:
  static void Begin();
  static void End();
  static std::size_t Pending();
  static void HoldRealTime();
  static void ReleaseRealTime();
  static std::size_t RealTimeHolds();
  // Blocks until nothing is pending and nothing holds real time, or until
  // `seconds` of real time have passed; true when both are clear.
  static bool WaitIdle(double seconds);
};

// Holds one unit of NetActivity for its lifetime.
class NetActivityScope {
 public:
  NetActivityScope() { NetActivity::Begin(); }
  ~NetActivityScope() { NetActivity::End(); }
  NetActivityScope(const NetActivityScope&) = delete;
  NetActivityScope& operator=(const NetActivityScope&) = delete;
};

}  // namespace platform::net
