/*
 * Tests loadServiceConfig, which reads a JSON config file and then applies QUONVERA_SERVICE_*
 * variables passed in as a map. API keys are read from key files only when those files are
 * private. Unknown keys, bad values and keys written into the config file are refused, and the
 * error message must never contain the secret. Each test writes its files into a folder named
 * after the process id, created in SetUp and removed in TearDown.
 */
#include "ServiceConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quonvera::service {
namespace {

class ServiceConfigTest : public testing::Test {
protected:
    void SetUp() override {
        // Using the process id in the folder name keeps test processes running in parallel from
        // sharing files. Tests within one process reuse the folder one after another.
        folder = std::filesystem::temp_directory_path() / ("service-config-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const std::string& name, const std::string& content, mode_t mode = 0600) {
        const auto path = folder / name;
        // The temporary ofstream closes at the end of the statement, so the content is flushed
        // before chmod runs and before the loader reads the file.
        std::ofstream(path) << content;
        ::chmod(path.c_str(), mode);
        return path.string();
    }

    std::filesystem::path folder;
};

TEST_F(ServiceConfigTest, FileThenEnvironmentOverrides) {
    const auto path = write("config.json", R"({"listen_port": 9000, "enhancement_api": "openai",
        "enhancement_url": "http://127.0.0.1:1/v1/chat/completions", "rate_burst": 5})");
    ConfigError error;
    // The environment is passed as a map, not read from the process, so the result does not depend
    // on the real environment.
    const auto config = loadServiceConfig(path, {{"QUONVERA_SERVICE_LISTEN_PORT", "9100"},
                                                 {"QUONVERA_SERVICE_REDIS_URL", "unix:/run/redis.sock"},
                                                 {"QUONVERA_SERVICE_ENHANCEMENT_API_KEY", "sk-env"}},
                                          error);
    ASSERT_TRUE(config) << error.message;
    // The variable's 9100 wins over the file's 9000. File values with no override, such as
    // rate_burst 5, are kept, an unset key stays empty, and maxAudioBytes keeps its default of 25
    // MiB.
    EXPECT_EQ(config->listenPort, 9100);
    EXPECT_EQ(config->enhancementApi, EnhancementApi::openaiChat);
    EXPECT_EQ(config->enhancementUrl, "http://127.0.0.1:1/v1/chat/completions");
    EXPECT_EQ(config->rateBurst, 5);
    EXPECT_EQ(config->redisUrl, "unix:/run/redis.sock");
    EXPECT_EQ(config->enhancementApiKey, "sk-env");
    EXPECT_EQ(config->transcriptionApiKey, "");
    EXPECT_EQ(config->maxAudioBytes, 25u * 1024 * 1024);
}

TEST_F(ServiceConfigTest, KeyFileMustBePrivate) {
    const auto privateKey = write("private.key", "sk-file\n", 0600);
    const auto sharedKey = write("shared.key", "sk-file\n", 0644);
    ConfigError error;
    // With no config path, the defaults and the variables alone make the config.
    auto config = loadServiceConfig(std::nullopt, {{"QUONVERA_SERVICE_TRANSCRIPTION_API_KEY_FILE", privateKey}}, error);
    ASSERT_TRUE(config) << error.message;
    // The trailing newline of the key file is not part of the key.
    EXPECT_EQ(config->transcriptionApiKey, "sk-file");

    // Mode 0644 lets group and others read the key file, so it is refused.
    config = loadServiceConfig(std::nullopt, {{"QUONVERA_SERVICE_TRANSCRIPTION_API_KEY_FILE", sharedKey}}, error);
    EXPECT_FALSE(config);
    EXPECT_NE(error.message.find("readable by the service only"), std::string::npos) << error.message;
    // The error names the problem but never echoes the key's contents.
    EXPECT_EQ(error.message.find("sk-file"), std::string::npos);
}

TEST_F(ServiceConfigTest, RefusesWhatItCannotUse) {
    struct Case {
        std::string file;
        std::string expected;
    };
    // The rows cover a misspelt key, a wrong type, a port above 65535, a zero concurrency limit,
    // an unknown API name, an API key inside the file, and a top-level array.
    for (const auto& c : {Case{R"({"listen_prot": 1})", "unknown config key listen_prot"},
                          Case{R"({"listen_port": "eighty"})", "invalid value for listen_port"},
                          Case{R"({"listen_port": 70000})", "invalid value for listen_port"},
                          Case{R"({"concurrency_limit": 0})", "invalid value for concurrency_limit"},
                          Case{R"({"enhancement_api": "gemini"})", "invalid value for enhancement_api"},
                          Case{R"({"enhancement_api_key": "sk-secret"})", "API keys do not belong in the config file"},
                          Case{R"([1, 2])", "is not a JSON object"}}) {
        ConfigError error;
        EXPECT_FALSE(loadServiceConfig(write("bad.json", c.file), {}, error)) << c.file;
        EXPECT_NE(error.message.find(c.expected), std::string::npos) << c.file << ": " << error.message;
        // Even the refusal of a key found in the file must not quote that key.
        EXPECT_EQ(error.message.find("sk-secret"), std::string::npos);
    }
    ConfigError error;
    // Variables are validated as well: a non-numeric burst fails the whole load.
    EXPECT_FALSE(loadServiceConfig(std::nullopt, {{"QUONVERA_SERVICE_RATE_BURST", "many"}}, error));
    // A named file that does not exist is an error, unlike passing no path at all.
    EXPECT_FALSE(loadServiceConfig((folder / "absent.json").string(), {}, error));
}

}  // namespace
}  // namespace quonvera::service
