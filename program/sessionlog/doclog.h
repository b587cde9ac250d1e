#pragma once
// The session logs in the user's Documents folder: a readable log of the run, the AI call records, the
// dialogue transcript, the configuration with its secrets masked, and at exit a copy of the script
// hook's log. Writers may be called from any task at any time; before initDocLog() and after
// closeDocLog() they do nothing.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "program/base/jsonfields.h"

namespace corvane {

inline constexpr std::size_t kSessionsKept = 40;

// The user's Documents folder (the shell's known folder, else the home folder's Documents).
std::filesystem::path documentsDir();

// The session log folder and the session name ("session-2026-12-16_174512") of this run; empty when
// the run has no session logs.
std::filesystem::path sessionLogFolder();
std::string sessionName();

// Creates the folder and the session's files, writes the masked configuration copy, installs the
// session log behind the main log and the feed, and prunes old sessions. Called once by the entry
// after loadConfig(); failures are logged and leave the run without session logs.
void initDocLog();

// One entry of the ".log" file: "15:04:05.000 [kind] text", continuation lines indented by four blanks.
void docWrite(std::string_view kind, std::string_view text);
// One compact JSON value per line of the "-ai.jsonl" file.
void docJSON(const Json& value);
// The same for a value already written as JSON text (one line, no line feed).
void docJSONLine(std::string_view line);
// One line of the "-dialogue.log" file: "15:04:05 line".
void docDialogue(std::string_view line);

// Copies the script hook's log into the session folder; nothing when either file cannot be opened.
void copyVeviVariLog();

// Copies the script hook's log, then closes the session files; later writes are dropped.
void closeDocLog();

// Deletes every file of all but the newest `keep` sessions in folder; failures are ignored.
void pruneDocLogs(const std::filesystem::path& folder, std::size_t keep);

}  // namespace corvane
