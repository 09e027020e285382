#pragma once

#include <map>
#include <optional>
#include <string>

namespace quonvera::service {

// Which kind of API the enhancement upstream speaks.
enum class EnhancementApi { anthropicMessages, openaiChat };

struct ServiceConfig {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8080;

    // The OpenAI-compatible transcription endpoint (".../v1/audio/transcriptions").
    std::string transcriptionUrl = "https://api.openai.com/v1/audio/transcriptions";
    // Empty: forward the model the application asked for.
    std::string transcriptionModel;
    std::string transcriptionApiKey;  // from the environment or a key file, never from the config file
    double transcriptionTimeoutSeconds = 50;

    EnhancementApi enhancementApi = EnhancementApi::anthropicMessages;
    std::string enhancementUrl = "https://api.anthropic.com/v1/messages";
    std::string enhancementModel = "claude-sonnet-4-5";
    std::string enhancementApiKey;
    double enhancementTimeoutSeconds = 50;
    int enhancementMaxTokens = 8192;  // the application's max_tokens is clamped to this

    std::size_t maxAudioBytes = 25 * 1024 * 1024;
    std::size_t maxJsonBytes = 1024 * 1024;
    int concurrencyLimit = 64;     // requests being worked on at once; more get 503
    double readTimeoutSeconds = 10;  // a client that sends nothing for this long is cut off

    // Per installation: a bucket of `rateBurst` requests refilled at `ratePerMinute`.
    double ratePerMinute = 60;
    double rateBurst = 20;
    // "redis://host:port" or "unix:/path/to/socket"; empty: limits are kept in this process.
    std::string redisUrl;
};

struct ConfigError {
    std::string message;
};

// Reads the JSON config file (absent path: defaults only), then applies environment overrides:
// every key can be set as QUONVERA_SERVICE_<KEY IN UPPER CASE>. API keys come from
// QUONVERA_SERVICE_TRANSCRIPTION_API_KEY / QUONVERA_SERVICE_ENHANCEMENT_API_KEY or from the
// files named by the *_api_key_file keys, which must not be readable by group or others.
// Returns the config or the reason it cannot be used.
std::optional<ServiceConfig> loadServiceConfig(const std::optional<std::string>& path,
                                               const std::map<std::string, std::string>& environment,
                                               ConfigError& error);

// The process environment as a map.
std::map<std::string, std::string> processEnvironment();

}  // namespace quonvera::service
