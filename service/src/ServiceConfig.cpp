/*
 * Builds a ServiceConfig from an optional JSON config file, then QUONVERA_SERVICE_* environment
 * overrides, then API keys from the environment or from key files that only the owner may access.
 * File and environment values are merged into one JSON object, with the environment replacing file
 * values key by key. Each key is then applied through a table of setters that check its type and
 * lower bound. The first problem found stops loading, leaves its reason in ConfigError and returns
 * nullopt.
 */
#include "ServiceConfig.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

// The POSIX array of "NAME=value" strings, ended by a null pointer, which processEnvironment
// walks.
extern char** environ;

namespace quonvera::service {
namespace {

using Setter = std::function<bool(ServiceConfig&, const nlohmann::json&)>;

// Makes a setter for a numeric member: the JSON value must be a number no smaller than `minimum`,
// and an integer member also needs a JSON integer, so "max_audio_bytes": 1.5 is refused although
// 1.5 >= 1. Upper bounds are not checked here; listen_port's is checked once all keys are applied.
template <typename T>
Setter number(T ServiceConfig::*member, double minimum) {
    return [member, minimum](ServiceConfig& config, const nlohmann::json& value) {
        if (!value.is_number() || value.get<double>() < minimum) return false;
        if constexpr (std::is_integral_v<T>) {
            if (!value.is_number_integer() && !value.is_number_unsigned()) return false;
        }
        config.*member = value.get<T>();
        return true;
    };
}

Setter text(std::string ServiceConfig::*member) {
    return [member](ServiceConfig& config, const nlohmann::json& value) {
        if (!value.is_string()) return false;
        config.*member = value.get<std::string>();
        return true;
    };
}

// Maps every key that the file or the environment may set to the setter that checks and stores it.
// The table is built once, on first use, and its keys are also the names looked up as environment
// overrides.
const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> table = {
        {"listen_host", text(&ServiceConfig::listenHost)},
        {"listen_port", number(&ServiceConfig::listenPort, 0)},
        {"transcription_url", text(&ServiceConfig::transcriptionUrl)},
        {"transcription_model", text(&ServiceConfig::transcriptionModel)},
        {"transcription_timeout_seconds", number(&ServiceConfig::transcriptionTimeoutSeconds, 0.001)},
        {"enhancement_api",
         [](ServiceConfig& config, const nlohmann::json& value) {
             // A JSON value compared with a string literal is false for any non-string value, so
             // only these two exact strings are accepted.
             if (value == "anthropic") config.enhancementApi = EnhancementApi::anthropicMessages;
             else if (value == "openai") config.enhancementApi = EnhancementApi::openaiChat;
             else return false;
             return true;
         }},
        {"enhancement_url", text(&ServiceConfig::enhancementUrl)},
        {"enhancement_model", text(&ServiceConfig::enhancementModel)},
        {"enhancement_timeout_seconds", number(&ServiceConfig::enhancementTimeoutSeconds, 0.001)},
        {"enhancement_max_tokens", number(&ServiceConfig::enhancementMaxTokens, 1)},
        {"max_audio_bytes", number(&ServiceConfig::maxAudioBytes, 1)},
        {"max_json_bytes", number(&ServiceConfig::maxJsonBytes, 1)},
        {"concurrency_limit", number(&ServiceConfig::concurrencyLimit, 1)},
        {"read_timeout_seconds", number(&ServiceConfig::readTimeoutSeconds, 0.001)},
        {"rate_per_minute", number(&ServiceConfig::ratePerMinute, 0.001)},
        {"rate_burst", number(&ServiceConfig::rateBurst, 1)},
        {"redis_url", text(&ServiceConfig::redisUrl)},
    };
    return table;
}

// These keys are accepted but have no setter: they name files whose first line becomes an API key,
// and the files are read after every other key is applied.
const char* const keyFileKeys[] = {"transcription_api_key_file", "enhancement_api_key_file"};

// For example "listen_port" becomes "LISTEN_PORT", which gives the variable
// QUONVERA_SERVICE_LISTEN_PORT.
std::string upper(std::string key) {
    std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

// Environment values are strings; numbers are given as JSON numbers.
nlohmann::json fromEnvironment(const std::string& key, const std::string& value) {
    // Whether a value is numeric is judged from its key name. Keys with "port", "seconds", "max_",
    // "limit" or "rate_" are parsed as JSON, so "8081" becomes 8081. Text that does not parse
    // gives a discarded value, which the number setters refuse.
    const bool numeric = key.find("port") != std::string::npos || key.find("seconds") != std::string::npos ||
                         key.find("max_") != std::string::npos || key.find("limit") != std::string::npos ||
                         key.find("rate_") != std::string::npos;
    if (!numeric) return value;
    return nlohmann::json::parse(value, nullptr, false);
}

// Takes the API key from the first line of `path` and drops trailing whitespace such as the
// newline. The file is refused before it is opened when any group or other permission bit is set,
// so mode 640 fails while 600 or 400 passes.
std::optional<std::string> readKeyFile(const std::string& path, ConfigError& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error.message = "cannot read API key file " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error.message = "API key file " + path + " must be readable by the service only (chmod 600)";
        return std::nullopt;
    }
    std::ifstream file(path);
    std::string key;
    std::getline(file, key);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    // An empty file sets both fail and eof and yields an empty key. A failure without eof, such as
    // a file that could not be opened, is reported as an error.
    if (!file && !file.eof()) {
        error.message = "cannot read API key file " + path;
        return std::nullopt;
    }
    return key;
}

}  // namespace

// Each entry is split at its first '=', so a value may itself contain '='. Entries without '=' are
// skipped.
std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        const auto equals = line.find('=');
        if (equals != std::string::npos) result[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return result;
}

std::optional<ServiceConfig> loadServiceConfig(const std::optional<std::string>& path,
                                               const std::map<std::string, std::string>& environment,
                                               ConfigError& error) {
    nlohmann::json values = nlohmann::json::object();
    if (path) {
        std::ifstream file(*path);
        if (!file) {
            error.message = "cannot open config file " + *path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        std::stringstream content;
        content << file.rdbuf();
        values = nlohmann::json::parse(content.str(), nullptr, false);
        if (!values.is_object()) {
            error.message = "config file " + *path + " is not a JSON object";
            return std::nullopt;
        }
        for (const auto& [key, value] : values.items()) {
            // The suffix check catches transcription_api_key and enhancement_api_key but lets the
            // *_api_key_file keys through.
            if (key.ends_with("_api_key")) {
                error.message = "API keys do not belong in the config file: use the environment or " + key + "_file";
                return std::nullopt;
            }
        }
    }
    std::vector<std::string> known;
    for (const auto& [key, setter] : setters()) known.push_back(key);
    for (const char* key : keyFileKeys) known.emplace_back(key);
    // Overrides are applied after the file is read, so a variable replaces the file's value for
    // the same key. The API key variables are not in this list; they are read separately below.
    for (const auto& key : known) {
        const auto found = environment.find("QUONVERA_SERVICE_" + upper(key));
        if (found != environment.end()) values[key] = fromEnvironment(key, found->second);
    }

    ServiceConfig config;
    // Keys are applied in the object's order. The first unknown key or invalid value ends loading,
    // and the message names that key.
    for (const auto& [key, value] : values.items()) {
        // Key-file entries are only checked to be strings here. The files themselves are read once
        // every other key is valid.
        if (std::ranges::find(keyFileKeys, key) != std::end(keyFileKeys)) {
            if (!value.is_string()) {
                error.message = "invalid value for " + key;
                return std::nullopt;
            }
            continue;
        }
        const auto setter = setters().find(key);
        if (setter == setters().end()) {
            error.message = "unknown config key " + key;
            return std::nullopt;
        }
        if (!setter->second(config, value)) {
            error.message = "invalid value for " + key + ": " + value.dump();
            return std::nullopt;
        }
    }
    // The setter enforces only the lower bound 0, where 0 asks for any free port, so the TCP upper
    // bound is checked here.
    if (config.listenPort > 65535) {
        error.message = "invalid value for listen_port";
        return std::nullopt;
    }

    struct KeySource {
        std::string ServiceConfig::*member;
        const char* environmentName;
        const char* fileKey;
    };
    for (const auto& source : {KeySource{&ServiceConfig::transcriptionApiKey, "QUONVERA_SERVICE_TRANSCRIPTION_API_KEY",
                                         "transcription_api_key_file"},
                               KeySource{&ServiceConfig::enhancementApiKey, "QUONVERA_SERVICE_ENHANCEMENT_API_KEY",
                                         "enhancement_api_key_file"}}) {
        // A key in the environment wins over the key file. With neither, the key stays empty.
        if (const auto found = environment.find(source.environmentName); found != environment.end()) {
            config.*source.member = found->second;
        } else if (values.contains(source.fileKey)) {
            const auto key = readKeyFile(values[source.fileKey].get<std::string>(), error);
            if (!key) return std::nullopt;
            config.*source.member = *key;
        }
    }
    return config;
}

}  // namespace quonvera::service
