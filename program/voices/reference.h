#pragma once
// Reference recordings on disk, in the voices folder: a person's own recording (voices/npc/<file key>.wav)
// and the clips of a game voice (voices/game/<HASH>/*.wav), their keys, lengths and times, and one WAV
// joined from several of them for a clone or a local engine. No state; any task.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/timestamp.h"
#include "program/npcs/npc.h"

namespace corvane::voices {

// A person's key as a file name: ":", "/" and "\" each replaced by "_".
std::string npcFileKey(std::string_view key);

// The reference set of a person: ("npc:" + key, the own recording) when it holds over 1000 bytes, else
// ("game:" + hash, the game voice's clips) when there are any, else an empty key and no files.
struct ReferenceSet {
  std::string Key;
  std::vector<std::string> Files;
};
ReferenceSet referenceFor(const npcs::NPC& npc);
// The *.wav files directly in voices/game/<hash>, in byte order of their names; empty when none.
std::vector<std::string> sampleFiles(std::string_view hash);
// A length estimate from file sizes: (size - 44) / 48000 per file over 44 bytes (exact for 24 kHz mono
// 16-bit clips); files that cannot be examined count 0.
double filesSeconds(const std::vector<std::string>& files);

// One reference recording joined from the files in order (each followed by a quarter second of silence,
// each resampled to the first one's rate), stopped once maxSeconds is reached and cut to it. Fails with
// "no readable 16-bit WAV in the reference files".
struct JoinedReference {
  std::string WAV;
  double Seconds = 0;
};
Result<JoinedReference> referenceWAV(const std::vector<std::string>& files, double maxSeconds);

// Each examinable file's modification time by base name, and the earliest and latest of them.
struct FileTimes {
  std::map<std::string, Time> ByName;
  Time Earliest;
  Time Latest;
};
FileTimes fileTimes(const std::vector<std::string>& paths);

// The key and, for "npc:" with a rest that holds "_" but no ":", the rest with its first "_" as ":".
std::vector<std::string> refKeyVariants(std::string_view refKey);

}  // namespace corvane::voices
