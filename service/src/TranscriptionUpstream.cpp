/*
 * Turns one /api/transcribe upload into an upstream multipart POST and reads the transcript from
 * the reply. transcribeUpstream draws a fresh random boundary and has buildTranscriptionRequest
 * assemble the form, with the filename and content type cut down to a few plain characters. It
 * sends the form with postUpstream and passes transcriptionText to replyFromUpstream to pull
 * "text" out of the body.
 */
#include "TranscriptionUpstream.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <openssl/rand.h>

namespace quonvera::service {
namespace {

// Providers infer the audio format from the file name's extension; anything that could break
// out of the quoted header value is dropped.
std::string safeFilename(const std::string& name) {
    std::string safe;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') safe.push_back(c);
        if (safe.size() == 100) break;
    }
    // For example, "../rec ording.m4a" keeps "..recording.m4a", which starts with '.', so
    // "audio.wav" is sent instead. At most 100 characters are kept.
    return safe.empty() || safe.front() == '.' ? "audio.wav" : safe;
}

std::string safeContentType(const std::string& type) {
    // A type longer than 100 characters, or with any character outside letters, digits and "/-.+",
    // is replaced whole, so "audio/webm;codecs=opus" becomes application/octet-stream.
    if (type.empty() || type.size() > 100) return "application/octet-stream";
    for (char c : type)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '-' && c != '.' && c != '+')
            return "application/octet-stream";
    return type;
}

void appendField(std::string& form, const std::string& boundary, const std::string& name, const std::string& value) {
    form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

}  // namespace

// Writes 16 bytes from OpenSSL's generator as 32 lowercase hex digits after "quonvera-", and
// throws when no random bytes are available.
std::string randomBoundary() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
    std::string boundary = "quonvera-";
    char hex[3];
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        boundary += hex;
    }
    return boundary;
}

UpstreamRequest buildTranscriptionRequest(const ServiceConfig& config, const TranscriptionUpload& upload,
                                          const std::string& boundary) {
    UpstreamRequest request;
    request.url = config.transcriptionUrl;
    request.timeoutSeconds = config.transcriptionTimeoutSeconds;
    if (!config.transcriptionApiKey.empty())
        request.headers.emplace_back("Authorization", "Bearer " + config.transcriptionApiKey);
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);

    // The configured model comes first, then the one the application sent, then
    // "gpt-4o-transcribe".
    std::string model = config.transcriptionModel.empty() ? upload.model : config.transcriptionModel;
    if (model.empty()) model = "gpt-4o-transcribe";
    std::string& form = request.body;
    // Reserves room for the audio and the prompt plus 1024 bytes for part headers and small
    // fields, so the audio is normally copied in without a reallocation.
    form.reserve(upload.audio.size() + upload.prompt.size() + 1024);
    form += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
            safeFilename(upload.filename) + "\"\r\nContent-Type: " + safeContentType(upload.contentType) + "\r\n\r\n";
    form += upload.audio;
    form += "\r\n";
    appendField(form, boundary, "model", model);
    if (!upload.prompt.empty()) appendField(form, boundary, "prompt", upload.prompt);
    appendField(form, boundary, "response_format", "json");
    // The closing delimiter ends with "--". The parts come in this order: file, model, the
    // optional prompt, then response_format.
    form += "--" + boundary + "--\r\n";
    return request;
}

std::optional<std::string> transcriptionText(const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains("text") || !json["text"].is_string()) return std::nullopt;
    return json["text"].get<std::string>();
}

ProviderReply transcribeUpstream(const ServiceConfig& config, const TranscriptionUpload& upload) {
    return replyFromUpstream(postUpstream(buildTranscriptionRequest(config, upload, randomBoundary())),
                             transcriptionText);
}

}  // namespace quonvera::service
