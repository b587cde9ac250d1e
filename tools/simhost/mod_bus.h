#pragma once
// The outside mod bus of the simulated game's process, as other mods write it: the region "VIPRBUS1" at
// one of the four fixed addresses (mapped there on Linux, VirtualAlloc'ed under wine), its mod table and its
// event ring, written under the region's lock held for writing. The layout is the plug-in's reading of it
// (plugin/host/mod_bus.h). Not thread-safe: one writer, the test's thread.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/simhost/pages.h"

namespace corvane::simhost {

class ModBus {
 public:
  // Maps the region at candidate 0 to 3, or at the first of them that is free (-1); base() is 0 when none
  // could be had.
  explicit ModBus(int candidate = -1);
  ~ModBus();
  ModBus(const ModBus&) = delete;
  ModBus& operator=(const ModBus&) = delete;

  std::uintptr_t base() const { return base_; }
  // A mod entry (index 0 to 63; the sender of its events is index + 1). The name and the version are
  // copied as they are, cut to 48 and 16 bytes (without a zero byte when they fill them).
  void setMod(int index, const std::string& name, const std::string& version, std::uint64_t heartbeat,
              bool live = true);
  // Writes one event into the ring slot of the next number and counts it.
  void post(std::uint16_t sender, const std::string& name, const std::vector<std::uint8_t>& arguments = {});
  std::uint64_t counter() const;
  // Holds the region's lock for writing (the plug-in then skips its look) or gives it back; the writes
  // above take it themselves unless it is held.
  bool holdLock();
  void releaseLock();
  // Turns pages of the region, by offset.
  bool setRegionPages(std::size_t offset, std::size_t length, PageKind kind);

  // Tagged argument values as the bus carries them: integer, float, bool, text, vector.
  static void addInteger(std::vector<std::uint8_t>& out, std::int64_t value);
  static void addFloat(std::vector<std::uint8_t>& out, double value);
  static void addBool(std::vector<std::uint8_t>& out, bool value);
  static void addText(std::vector<std::uint8_t>& out, const std::string& text);

 private:
  std::uintptr_t base_ = 0;
  bool held_ = false;
};

}  // namespace corvane::simhost
