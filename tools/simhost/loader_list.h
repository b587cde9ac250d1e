#pragma once
// The simulated process's loader list, in the Windows loader's 64-bit layout: an environment block whose
// loader data holds the list of modules in load order, one entry per module with its base, its size and
// its base name in UTF-16. Handed to the plug-in through its process simulation (SimHost), so that the
// plug-in's search for the game image walks it as it walks the loader's list in the game. Each entry sits
// on pages of its own, so that a test can turn one unreadable.
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::simhost {

struct ModuleSpec {
  std::string name;         // the base name (ASCII, stored as UTF-16)
  std::uintptr_t base = 0;  // where its header lies (0: none)
  std::uint32_t size = 0;   // the loader's image size
};

// A module header alone: a page with a PE header, with or without the supported build's stamp.
class ModuleHeader {
 public:
  explicit ModuleHeader(std::uint32_t stamp);
  ~ModuleHeader();
  ModuleHeader(const ModuleHeader&) = delete;
  ModuleHeader& operator=(const ModuleHeader&) = delete;
  std::uintptr_t base() const { return base_; }

 private:
  std::uintptr_t base_ = 0;
};

class LoaderList {
 public:
  explicit LoaderList(const std::vector<ModuleSpec>& modules);
  ~LoaderList();
  LoaderList(const LoaderList&) = delete;
  LoaderList& operator=(const LoaderList&) = delete;

  std::uintptr_t environmentBlock() const { return block_; }
  // The entry of module index, to turn its pages or its links.
  std::uintptr_t entry(std::size_t index) const { return entries_.at(index); }
  // Points the entry's forward link at target (itself: a loop that never comes back to the head).
  void linkTo(std::size_t index, std::uintptr_t target);

 private:
  std::uintptr_t region_ = 0;
  std::size_t size_ = 0;
  std::uintptr_t block_ = 0;
  std::vector<std::uintptr_t> entries_;
};

}  // namespace corvane::simhost
