#pragma once
// The Crime Syndicate mod's store file (store.txt, read only): its lines of key, tab and escaped value,
// the crew picture read from it, and the news made by comparing one reading with the previous one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::plugins {

struct SynSoldier {
  std::int64_t ID = 0;
  std::string Codename{};
  bool Elite = false;
  std::int64_t Combat = 0, Stealth = 0, Drive = 0, Cut = 0;
  std::uint64_t Model = 0;
  std::int64_t Missions = 0;
  std::int64_t Status = 0;  // 0 free, 1 in jail, 2 away on a job
};

// One reading of the file.
struct SynReading {
  std::int64_t Rep = 0, Alignment = 0, Safe = 0, TotalEarned = 0, TotalOps = 0;
  std::vector<SynSoldier> Soldiers{};
  std::vector<std::string> Managers{};
  std::vector<std::string> Jobs{};
  std::vector<std::string> OpsLog{};
};

// The plug-in's copy: the last reading and where and when it came from.
struct SynStore {
  std::string Path{};
  std::filesystem::file_time_type Modified{};
  bool Read = false;
  SynReading Crew{};
  std::string Refused{};  // why the file found was not read, with its path; empty when it was
};

// The most a store file may hold: the mod writes a few kilobytes.
inline constexpr std::uintmax_t kSynStoreLimit = 1024 * 1024;

// "\n", "\r", "\t" and "\x" for any other x; a trailing backslash stays.
std::string synUnescape(std::string_view text);
// Hexadecimal digits without a prefix, either case, as a model hash; 0 when they do not read.
std::uint64_t synModel(std::string_view text);
// Cut at every ";", blank entries dropped, the others untrimmed.
std::vector<std::string> synSplit(std::string_view text);
// The file's text as a reading (lines without a tab, short entries and bad numbers skipped or 0).
SynReading synParse(std::string_view text);
// The news of a new reading against the stored one, in the fixed order (not yet cut to 8).
std::vector<std::string> synNews(const SynReading& before, const SynReading& now);

}  // namespace corvane::plugins
