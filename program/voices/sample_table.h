#pragma once
// The dashboard's table of reference voices: one row per game voice folder, per person's own recording
// and per known person's game voice, with its files, their length, who uses it and its clones. The
// lengths of the clips are kept by path, size and time under a lock of their own, so that a request
// reads only the clips that changed.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"

namespace corvane::voices {

struct VoiceSampleRow {
  std::string Key;
  std::optional<std::vector<std::string>> Files;
  double Seconds = 0;
  std::optional<std::vector<std::string>> Names;
  bool Male = false;
  std::map<std::string, std::string> Clones;
  std::map<std::string, std::string> Errors;
  std::map<std::string, bool> Busy;
  int Need = 5;
  std::map<std::string, Time> FileAt;
  Time FirstAt;
  Time LastAt;
  std::map<std::string, Time> CloneAt;

  static constexpr auto jsonFields() {
    return std::tuple{field("key", &VoiceSampleRow::Key),
                      field("files", &VoiceSampleRow::Files),
                      field("seconds", &VoiceSampleRow::Seconds),
                      field("names", &VoiceSampleRow::Names),
                      field("male", &VoiceSampleRow::Male),
                      field("clones", &VoiceSampleRow::Clones),
                      field("errors", &VoiceSampleRow::Errors, Omit::Empty),
                      field("busy", &VoiceSampleRow::Busy, Omit::Empty),
                      field("need", &VoiceSampleRow::Need),
                      field("file_at", &VoiceSampleRow::FileAt),
                      field("first_at", &VoiceSampleRow::FirstAt),
                      field("last_at", &VoiceSampleRow::LastAt),
                      field("clone_at", &VoiceSampleRow::CloneAt)};
  }
};

// The table: rows with files first, then by key in byte order. Any task; reads the folders.
std::vector<VoiceSampleRow> voiceSampleTable();
// Seconds rounded to one decimal, as the table and the bulk results show them.
double roundedTenth(double seconds);
// A WAV file's length in seconds (0 when it does not read or parse), kept by path, size and time.
double clipSeconds(const std::string& path);

}  // namespace corvane::voices
