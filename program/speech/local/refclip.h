#pragma once
// The reference clips of the local cloning engines: one WAV of at most 12 s joined from a set of
// recordings and named by a signature of them, so that a changed recording gives a new clip.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

namespace corvane::speech {

// The first 16 lower-case hexadecimal digits of the SHA-1 over "<path>|<size>|<modified, ns since
// 1970>;" of each recording that can be examined, in order.
std::string clipSignature(const std::vector<std::string>& files);

// The clip in refs (made first) for the recordings, built by the voice identity's reference join when
// it is missing or does not read as a WAV. Either error is the result.
Result<std::filesystem::path> referenceClip(const std::vector<std::string>& files, const std::filesystem::path& refs);

// The recordings of a reference key: the person's own for "npc:" + key when it exists, the harvested
// clips for "game:" + hash; none for anything else.
std::vector<std::string> referenceFiles(const std::string& key);

}  // namespace corvane::speech
