/*
 * Answers a transcription request by taking the recording out of the multipart form, writing it to
 * a temporary file and running pocketsphinx on it. A scripted reply cuts this short before the
 * form is even looked at. When the rule lists phrases, they are turned into a grammar file that is
 * handed to the recogniser as well. The temporary files belong to objects local to the call, so
 * they outlive the recogniser's run and are removed on every way out, early errors included.
 */
#include "tools/model-server/transcription.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/model-server/speech_answers.h"
#include "tools/voice-helper/espeak.h"

namespace corvane::tools {
namespace {

// Takes what follows "boundary=" up to a ";" or the end and strips one pair of quotes:
// multipart/form-data; boundary="abc"; x=y gives abc. Empty means there is none.
std::string boundaryOf(std::string_view contentType) {
  auto at = contentType.find("boundary=");
  if (at == std::string_view::npos) return {};
  std::string_view value = contentType.substr(at + 9);
  value = value.substr(0, value.find(';'));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// A temporary file that goes when it goes out of scope.
struct TempWav {
  // Owned by this object, so it should not be copied: each copy would remove the file. Empty means
  // there is nothing to remove.
  std::filesystem::path path;
  ~TempWav() {
    // The error_code form of remove does not throw on a file error, which matters in a destructor;
    // a file already gone is no problem.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
  }
};

// A private file in the temporary folder holding bytes; empty path when it could not be written.
std::filesystem::path writeTemp(const std::string& suffix, std::string_view bytes) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("model-server-heard-XXXXXX" + suffix)).string();
  // mkstemps replaces the six X in place, so pattern holds the real name afterwards. It needs the
  // length of the suffix to find them, and it creates the file readable and writable by its owner
  // alone.
  int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return {};
  // write() may take fewer bytes than offered, hence the loop that carries on from done.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      // A half-written file is removed here because the caller gets an empty path and could not do
      // it.
      std::error_code ec;
      std::filesystem::remove(pattern, ec);
      return {};
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return pattern;
}

// A grammar of the phrases in the recogniser's form (JSGF), or empty when a phrase holds anything but
// letters, apostrophes and blanks (nothing else may reach the grammar's syntax).
std::string grammarOf(const Json& phrases) {
  // One unusable phrase rejects the whole list, and an empty list gives an empty result too.
  // ["Hello  there", "stop"] becomes the alternatives "hello there | stop".
  std::string alternatives;
  for (const auto& phrase : phrases) {
    if (!phrase.is_string()) return {};
    std::string words;
    for (char c : phrase.get<std::string>()) {
      // isalpha and tolower are undefined for negative values, which a plain char may hold.
      unsigned char u = static_cast<unsigned char>(c);
      if (std::isalpha(u) || c == '\'') words += static_cast<char>(std::tolower(u));
      else if (c == ' ') words += ' ';
      else return {};
    }
    // Splitting and joining again collapses runs of blanks. A phrase of blanks alone ends up empty
    // and is refused, as it would leave an alternative without words.
    std::istringstream split(words);
    std::string joined;
    for (std::string w; split >> w;) joined += (joined.empty() ? "" : " ") + w;
    if (joined.empty()) return {};
    alternatives += (alternatives.empty() ? "" : " | ") + joined;
  }
  if (alternatives.empty()) return {};
  return "#JSGF V1.0;\ngrammar heard;\npublic <line> = " + alternatives + ";\n";
}

void failWith(Answer& a, int status, const std::string& message) {
  a.status = status;
  a.body = speechErrorBody("transcription", status, message);
}

}  // namespace

// Walks the body from delimiter to delimiter and returns the data of the first part whose headers
// hold the wanted name. A body that breaks off before the delimiter after a part gives none, even
// if that part was the right one.
std::optional<std::string> formPart(std::string_view contentType, std::string_view body, std::string_view name) {
  const std::string boundary = boundaryOf(contentType);
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  const std::string wanted = "name=\"" + std::string(name) + "\"";
  std::size_t at = body.find(delimiter);
  while (at != std::string_view::npos) {
    std::size_t headers = at + delimiter.size();
    if (body.substr(headers, 2) == "--") return std::nullopt;  // the closing delimiter
    std::size_t data = body.find("\r\n\r\n", headers);
    if (data == std::string_view::npos) return std::nullopt;
    // The line break before a delimiter belongs to the delimiter, so it is searched for together
    // with it and left out of the data. Starting right after the blank line lets an empty part be
    // found too.
    std::size_t next = body.find("\r\n" + delimiter, data + 4);
    if (next == std::string_view::npos) return std::nullopt;
    std::string_view head = body.substr(headers, data - headers);
    if (head.find(wanted) != std::string_view::npos) return std::string(body.substr(data + 4, next - data - 4));
    // Skips the line break, so that at points to the dashes again, as after the first search.
    at = next + 2;
  }
  return std::nullopt;
}

void transcriptionAnswer(const RecordedRequest& request, const Json& rule, Answer& a) {
  if (rule.is_object() && rule.contains("reply") && rule["reply"].is_string()) {
    a.body = Json{{"text", rule["reply"].get<std::string>()}}.dump();
    return;
  }
  auto wav = formPart(request.header("Content-Type"), request.body, "file");
  // 44 bytes is the size of a plain WAV header, so anything up to that holds no samples.
  if (!wav || wav->size() <= 44) return failWith(a, 400, "model test server: the form has no audio file");
  // The recogniser reads files: private ones in the temporary folder.
  TempWav file{writeTemp(".wav", *wav)};
  if (file.path.empty()) return failWith(a, 500, "model test server: the audio could not be written down");
  std::vector<std::string> arguments = {"-infile", file.path.string(), "-logfn", "/dev/null"};
  // Declared outside the block below so that the grammar file still exists when the recogniser
  // runs.
  TempWav grammar;
  if (rule.is_object() && rule.contains("phrases")) {
    // Phrases that are not a list take the same way out as phrases with forbidden characters.
    std::string text = rule["phrases"].is_array() ? grammarOf(rule["phrases"]) : std::string();
    if (text.empty())
      return failWith(a, 500, "model test server: the rule's phrases must be words (letters, apostrophes)");
    grammar.path = writeTemp(".gram", text);
    if (grammar.path.empty()) return failWith(a, 500, "model test server: the grammar could not be written down");
    arguments.insert(arguments.end(), {"-jsgf", grammar.path.string()});
  }
  ToolRun heard = runTool("pocketsphinx_continuous", std::move(arguments), {});
  // Status 127 is the usual sign that a command was not found. Otherwise the start of the tool's
  // own error output, at most 200 bytes, goes into the message.
  if (heard.status != 0)
    return failWith(a, 500,
                    heard.status == 127 ? "pocketsphinx_continuous is not installed"
                                        : "pocketsphinx_continuous failed: " + heard.err.substr(0, 200));
  // One line per utterance it found; the words joined by single spaces, as the services answer.
  std::istringstream words(heard.out);
  std::string text;
  // When nothing was heard the text is empty and the request still succeeds.
  for (std::string w; words >> w;) text += (text.empty() ? "" : " ") + w;
  a.body = Json{{"text", text}}.dump();
}

}  // namespace corvane::tools
