/*
 * Writes a fake environment block, a circular doubly linked module list and single-page PE headers
 * into raw pages at fixed offsets. Links are plain addresses: a walker goes from block to loader
 * data to head, then follows forward links until the head comes round again. Each object holds its
 * pages until its destructor.
 */
#include "tools/simhost/loader_list.h"

#include <cstring>

#include "tools/simhost/pages.h"

namespace corvane::simhost {
namespace {

template <class T>
void put(std::uintptr_t address, T value) {
  std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

}  // namespace

ModuleHeader::ModuleHeader(std::uint32_t stamp) {
  base_ = reservePages(0, kPage);
  setPages(base_, kPage, PageKind::Readable);
  put<std::uint16_t>(base_, 0x5A4D);
  put<std::int32_t>(base_ + 0x3C, 0x80);
  put<std::uint32_t>(base_ + 0x80, 0x4550);
  // The stamp follows the signature at 0x80 by eight bytes: four of signature, two of machine, two
  // of section count.
  put<std::uint32_t>(base_ + 0x88, stamp);
}

ModuleHeader::~ModuleHeader() { releasePages(base_, kPage); }

// Page 0: the environment block and the loader data; then one page per entry, its name after it.
LoaderList::LoaderList(const std::vector<ModuleSpec>& modules) : size_((modules.size() + 1) * kPage) {
  region_ = reservePages(0, size_);
  setPages(region_, size_, PageKind::Readable);
  block_ = region_;
  std::uintptr_t loader = region_ + 0x100;
  put(block_ + 0x18, loader);
  std::uintptr_t head = loader + 0x10;
  // All entry addresses are fixed first, because each entry's forward link needs the next one's.
  for (std::size_t i = 0; i < modules.size(); ++i) entries_.push_back(region_ + (i + 1) * kPage);
  std::uintptr_t previous = head;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    std::uintptr_t e = entries_[i];
    std::uintptr_t next = i + 1 < modules.size() ? entries_[i + 1] : head;
    put(e, next);
    put(e + 8, previous);
    put(e + 0x30, modules[i].base);
    put(e + 0x40, modules[i].size);
    std::uintptr_t name = e + 0x200;
    for (std::size_t c = 0; c < modules[i].name.size(); ++c)
      put<std::uint16_t>(name + 2 * c, static_cast<unsigned char>(modules[i].name[c]));
    // Lengths count bytes, not characters: "ntdll.dll" has 9 characters, so 18 here and 20 with
    // the terminator below.
    put<std::uint16_t>(e + 0x58, static_cast<std::uint16_t>(2 * modules[i].name.size()));
    put<std::uint16_t>(e + 0x5A, static_cast<std::uint16_t>(2 * modules[i].name.size() + 2));
    put(e + 0x60, name);
    previous = e;
  }
  // With no modules both links point at the head itself, which a walker reads as an empty list.
  put(head, entries_.empty() ? head : entries_.front());
  put(head + 8, previous);
}

LoaderList::~LoaderList() { releasePages(region_, size_); }

void LoaderList::linkTo(std::size_t index, std::uintptr_t target) { put(entries_.at(index), target); }

}  // namespace corvane::simhost
