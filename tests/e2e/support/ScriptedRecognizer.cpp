/*
 * Serves speech recognition results from two script files, so tests can drive the application
 * without a real model. Streaming passes re-read the partials file on each call and hand out its
 * complete lines one by one. `nextLine_` and `lastAnswer_` hold the position and the last answer,
 * under a mutex. Whole recordings read the final file each time. The factory builds a fresh
 * recognizer per request, so every recognizer starts again at the first line.
 */
#include "ScriptedRecognizer.h"

#include "core/Log.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace quonvera::test {
namespace {

// Reads the whole file as raw bytes. A file that cannot be opened leaves the string empty, and
// callers turn that into a result with no segments.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Only complete lines: a line still being written has no line break yet.
std::vector<std::string> completeLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last line break is dropped. For example, "a\nb" yields only "a" until "b\n"
    // is written. An empty line is kept and answers nothing.
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// An empty text gives zero segments rather than one empty segment.
RecognitionResult answer(const std::string& text) {
    if (text.empty()) return RecognitionResult(std::vector<RecognitionSegment>{});
    return RecognitionResult(std::vector<RecognitionSegment>{{text}});
}

}  // namespace

ScriptedRecognizer::ScriptedRecognizer(std::filesystem::path partialsFile, std::filesystem::path finalFile)
    : partialsFile_(std::move(partialsFile)), finalFile_(std::move(finalFile)) {}

RecognitionResult ScriptedRecognizer::transcribeFile(const std::filesystem::path& audioFile, const std::string&,
                                                     std::stop_token) {
    std::string text = readText(finalFile_);
    // Strips only one trailing line break. Any earlier ones stay in the answer.
    if (text.ends_with('\n')) text.pop_back();
    logLine("ScriptedRecognizer: Recording " + audioFile.filename().string() + " -> '" + text + "'");
    return answer(text);
}

RecognitionResult ScriptedRecognizer::transcribeSamples(const std::vector<float>& samples, const DecodingOptions&,
                                                        std::stop_token) {
    // Concurrent passes would otherwise race on `nextLine_` and `lastAnswer_` and could skip or
    // repeat a line.
    std::lock_guard lock(mutex_);
    const auto lines = completeLines(readText(partialsFile_));
    // Once the lines run out, the branch is skipped and `lastAnswer_` is returned again unchanged.
    if (nextLine_ < lines.size()) {
        lastAnswer_ = lines[nextLine_++];
        logLine("ScriptedRecognizer: Pass over " + std::to_string(samples.size()) + " samples -> step " +
                std::to_string(nextLine_) + " '" + lastAnswer_ + "'");
    }
    return answer(lastAnswer_);
}

ScriptedRecognizerFactory::ScriptedRecognizerFactory(std::filesystem::path partialsFile,
                                                     std::filesystem::path finalFile)
    : partialsFile_(std::move(partialsFile)), finalFile_(std::move(finalFile)) {}

Result<std::shared_ptr<OnDeviceRecognizer>, RecognizerError> ScriptedRecognizerFactory::create(
    const RecognizerConfiguration&, std::stop_token) {
    // Ignores the configuration and stop token and never fails.
    return std::shared_ptr<OnDeviceRecognizer>(std::make_shared<ScriptedRecognizer>(partialsFile_, finalFile_));
}

}  // namespace quonvera::test
