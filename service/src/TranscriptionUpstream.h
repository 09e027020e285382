#pragma once

#include "ProviderReply.h"
#include "ServiceConfig.h"
#include "UpstreamHttp.h"

#include <optional>
#include <string>
#include <string_view>

namespace quonvera::service {

// The recording and fields of one /api/transcribe request. The audio is not copied: it stays in
// the request, which outlives the upload.
struct TranscriptionUpload {
    std::string_view audio;
    std::string filename;     // as sent; reduced to a safe name before it is forwarded
    std::string contentType;  // of the file part
    std::string model;
    std::string prompt;
};

// The request an OpenAI-compatible /v1/audio/transcriptions endpoint receives: a multipart form
// with file, model, prompt (when given) and response_format "json", and a bearer key when set.
UpstreamRequest buildTranscriptionRequest(const ServiceConfig& config, const TranscriptionUpload& upload,
                                          const std::string& boundary);

// "text" of an OpenAI transcription reply.
std::optional<std::string> transcriptionText(const std::string& body);

// Sends the upload to the configured provider.
ProviderReply transcribeUpstream(const ServiceConfig& config, const TranscriptionUpload& upload);

// A fresh random multipart boundary.
std::string randomBoundary();

}  // namespace quonvera::service
