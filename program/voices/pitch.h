#pragma once
// Pitch: linear resampling, the median fundamental frequency of a recording, and the check that keeps
// the clips of a speaker of the other sex out of a reference set. The pitch of a file and the verdict
// of a set are cached for the run, each cache under a lock of its own held only for the lookup.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program/speech/pcm.h"

namespace corvane::voices {

// The audio at another rate by linear interpolation, truncated toward zero; the input itself when the
// rate is already that or there are no samples.
speech::PCM resample(const speech::PCM& pcm, int rate);
// The median pitch in Hz by normalised autocorrelation over 40 ms frames (65 to 400 Hz); 0 when unknown
// (under 0.2 s, or fewer than five voiced frames).
double medianF0(const speech::PCM& pcm);
// medianF0 of a WAV file, cached per path for the run; 0 (not cached) when it cannot be read.
double fileF0(const std::filesystem::path& path);
// A man fits under 175 Hz, a woman over 145 Hz; an unknown pitch (0 or less) fits both.
bool pitchFits(double hz, bool male);

// Whether a clip was written by the harvester ("harvest-<n>.wav"), and so may be removed by the checks.
bool harvestedClip(const std::filesystem::path& path);
// The files whose pitch fits the sex, in order. A harvested clip that does not fit is deleted (logged);
// any other file (the user's own recordings and uploads) is left on disk and only left out of the set,
// with a session-log line.
std::vector<std::string> filterSamplesBySex(const std::vector<std::string>& files, bool male, std::string_view label);
// Whether a reference set as a whole sounds like the sex (at most half of its files of known pitch do
// not fit); a set that fails is filtered. The verdict is cached per clone key for the run.
bool cloneSexChecked(const std::string& cloneKey, const std::vector<std::string>& files, bool male);

}  // namespace corvane::voices
