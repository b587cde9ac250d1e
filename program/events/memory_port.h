#pragma once
// What the triggers' responses need of the memory area above them, which keeps what people remember and
// their diaries: a port (program/base/port.h) that program/memory/for_events.cpp implements.
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/base/jsonfields.h"

namespace corvane::events {

struct MemoryPort {
  static constexpr Fill kFiller = Fill::Memory;
  static constexpr std::string_view kName = "events.MemoryPort";
  virtual ~MemoryPort() = default;

  // Called in a trigger's response (the records lane, or the model-work lane for a response that asks the
  // model) and in the diary entries it writes. Absent: nothing is stored, recalled or written.
  // A long-term memory of a person: content, importance 0-1, emotion, tags; source "event", no actors.
  virtual void storeMemory(const std::string& /*id*/, const std::string& /*content*/, double /*importance*/,
                           const std::string& /*emotion*/, const std::vector<std::string>& /*tags*/) {}
  // The n memories of a person that fit a query best, as JSON maps under the memory record's keys; they
  // count as recalled. Absent: null.
  virtual Json recallMemories(const std::string& /*id*/, const std::string& /*query*/, int /*n*/) { return {}; }
  // Adds an entry to a person's diary.
  virtual void addDiary(const std::string& /*id*/, const std::string& /*entry*/) {}
  // Refreshes the person's public profile from a diary entry; may wait for the model, so it is called on
  // a task of its own.
  virtual void refreshPublic(const std::string& /*id*/, const std::string& /*entry*/) {}
  // A diary entry cleaned as a kept thought is (slang and fillers out). Absent: the text unchanged.
  virtual std::string plainThought(std::string_view text) { return std::string(text); }
};

}  // namespace corvane::events
