#pragma once

#include "ProviderReply.h"
#include "ServiceConfig.h"
#include "UpstreamHttp.h"

#include <optional>
#include <string>

namespace quonvera::service {

// Sent as the system instruction with every editing request. The application's prompt, with the
// transcription in it, goes to the model as user content only.
extern const char* const editorSystemInstruction;

// The provider request for one editing prompt: the Anthropic Messages API or an OpenAI-compatible
// chat-completions endpoint, by configuration.
UpstreamRequest buildEnhancementRequest(const ServiceConfig& config, const std::string& prompt, int maxTokens);

// The reply's text: the text blocks of an Anthropic message joined, or the first choice's
// message content of a chat completion.
std::optional<std::string> enhancementText(EnhancementApi api, const std::string& body);

ProviderReply enhanceUpstream(const ServiceConfig& config, const std::string& prompt, int maxTokens);

}  // namespace quonvera::service
