/*
 * Lookups and stores take no lock, since the open memo is reached through a thread-local pointer
 * into the outermost scope object.
 */
#include "program/templates/render_memo.h"

namespace corvane::templates {

namespace {
thread_local RenderMemo* openMemo = nullptr;
}  // namespace

RenderMemo* RenderMemo::current() { return openMemo; }

const Value* RenderMemo::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void RenderMemo::keep(std::string key, Value value) {
  // At the limit even a key already kept is not replaced.
  if (values_.size() >= kMaxEntries) return;
  values_.insert_or_assign(std::move(key), std::move(value));
}

RenderMemoScope::RenderMemoScope() {
  if (openMemo) return;
  openMemo = &memo_;
  owner_ = true;
}

RenderMemoScope::~RenderMemoScope() {
  // A nested scope must leave the pointer, or the outer render would lose its memo.
  if (owner_) openMemo = nullptr;
}

}  // namespace corvane::templates
