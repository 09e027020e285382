/*
 * Runs ModelDownloader against a local test file server that serves a 300000-byte random file and
 * can cut the connection after a set number of bytes. The fixture fills the request with the
 * file's URL, a destination under a temporary models folder, the size and the SHA-256. The tests
 * then check the downloaded bytes, the partial file beside the destination, the HTTP requests the
 * server saw and the log lines. The cases cover a full download, resuming after a cut and from an
 * earlier partial file, checksum and size mismatches, a 404, a stop request, and the base URL
 * override from the environment.
 */
#include "localmodel/ModelDownloader.h"
#include "platform/linux/LibcurlHttpClient.h"

#include "core/Log.h"
#include "core/Sha256.h"
#include "support/ModelFileServer.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace quonvera {
namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file in binary mode so the random bytes compare exactly with content.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class ModelDownloaderTest : public testing::Test {
protected:
    // cutAfter, when set, makes the server stop sending after that many bytes; each test calls
    // start first because it creates the server and fills the request.
    void start(std::optional<std::uint64_t> cutAfter = std::nullopt) {
        server = std::make_unique<test::ModelFileServer>(cutAfter);
        // An empty base URL means the server did not start, and failure() gives the reason.
        ASSERT_FALSE(server->baseUrl().empty()) << server->failure();
        // The fixed seed 7 gives identical content in every run, so a failing case can be
        // reproduced.
        std::mt19937 random(7);
        content.resize(300000);
        // Each draw is truncated to a char, so the file holds arbitrary byte values, zeros
        // included.
        for (auto& byte : content) byte = static_cast<char>(random());
        writeAll(server->root() / "ggml-test.bin", content);
        request.url = server->baseUrl() + "/ggml-test.bin";
        request.destination = folder / "models" / "ggml-test.bin";
        request.expectedSize = content.size();
        // The expected hash is computed from the served file itself, so a mismatch arises only in
        // tests that overwrite sha256 or expectedSize.
        request.sha256 = *sha256OfFile(server->root() / "ggml-test.bin");
    }
    // The partial path comes from the downloader itself, so the tests follow whatever name it
    // gives the unfinished file.
    std::filesystem::path partial() const { return ModelDownloader::partialPath(request.destination); }

    LogCapture log;
    test::TemporaryFolder folder;
    std::unique_ptr<test::ModelFileServer> server;
    std::string content;
    ModelDownload request;
    // Default member initialiser: every test gets a fresh downloader over a real libcurl client.
    ModelDownloader downloader{std::make_shared<LibcurlHttpClient>()};
};

TEST_F(ModelDownloaderTest, DownloadsVerifiesAndMovesTheFileIntoPlace) {
    start();
    const auto outcome = downloader.download(request, {});
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_FALSE(outcome.value().alreadyPresent);
    EXPECT_EQ(readAll(request.destination), content);
    EXPECT_FALSE(std::filesystem::exists(partial()));
    // The server records an empty Range value for the first request, so the download starts at
    // byte zero.
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"GET /ggml-test.bin Range: "}));
    // 300000 bytes are logged as 0.3 MB, so sizes are reported in decimal megabytes.
    EXPECT_TRUE(log.contains("ModelDownloader: Downloaded ggml-test.bin (0.3 MB)"));

    // Present with the right size: not fetched again.
    const auto again = downloader.download(request, {});
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.value().alreadyPresent);
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(ModelDownloaderTest, ConnectionCutPartWayIsResumedWithARangeRequest) {
    // The server stops after 100000 of the 300000 bytes; the downloader must retry with a range
    // starting exactly there and append the rest.
    start(100000);
    const auto outcome = downloader.download(request, {});
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(readAll(request.destination), content);
    EXPECT_EQ(server->requests(),
              (std::vector<std::string>{"GET /ggml-test.bin Range: ", "GET /ggml-test.bin Range: bytes=100000-"}));
    EXPECT_EQ(log.linesStartingWith("ModelDownloader: Download of ggml-test.bin interrupted after 100000 bytes").size(), 1u);
}

TEST_F(ModelDownloaderTest, PartialFileOfAnEarlierRunIsResumed) {
    start();
    std::filesystem::create_directories(request.destination.parent_path());
    // 123456 bytes left in the partial file, as an interrupted run would leave them, so the only
    // request asks for bytes=123456- and resumedFrom reports that offset.
    writeAll(partial(), content.substr(0, 123456));
    const auto outcome = downloader.download(request, {});
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value().resumedFrom, 123456u);
    EXPECT_EQ(readAll(request.destination), content);
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"GET /ggml-test.bin Range: bytes=123456-"}));
    EXPECT_TRUE(log.contains("ModelDownloader: Resuming ggml-test.bin at byte 123456"));
}

TEST_F(ModelDownloaderTest, ChecksumMismatchKeepsNoFile) {
    start();
    request.sha256 = std::string(64, '0');
    const auto outcome = downloader.download(request, {});
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().starts_with("Checksum mismatch for ggml-test.bin: expected SHA-256 0000")) << outcome.error();
    // After a mismatch neither the destination nor the partial file remains, so a later attempt
    // starts again from byte zero.
    EXPECT_FALSE(std::filesystem::exists(request.destination));
    EXPECT_FALSE(std::filesystem::exists(partial()));
}

TEST_F(ModelDownloaderTest, WrongSizeKeepsNoFile) {
    start();
    request.expectedSize = content.size() - 1;
    // Clearing the hash leaves the size as the only check, so the error comes from comparing
    // 300000 with 299999.
    request.sha256.clear();
    const auto outcome = downloader.download(request, {});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "Downloaded ggml-test.bin has 300000 bytes, expected 299999");
    EXPECT_FALSE(std::filesystem::exists(request.destination));
    EXPECT_FALSE(std::filesystem::exists(partial()));
}

TEST_F(ModelDownloaderTest, MissingFileIsAClearError) {
    start();
    request.url = server->baseUrl() + "/ggml-missing.bin";
    const auto outcome = downloader.download(request, {});
    ASSERT_FALSE(outcome.ok());
    // A 404 fails with the URL and status in the message, and the single logged request shows it
    // is not retried.
    EXPECT_EQ(outcome.error(), "Model file not found: " + request.url + " (HTTP 404)");
    EXPECT_FALSE(std::filesystem::exists(request.destination));
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(ModelDownloaderTest, StopRequestEndsTheDownloadAndKeepsNothingInPlace) {
    start();
    std::stop_source stop;
    stop.request_stop();
    // The token is already stopped when download is called; the test checks only the cancel
    // message and that nothing lands at the destination.
    const auto outcome = downloader.download(request, stop.get_token());
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "Download of ggml-test.bin cancelled");
    EXPECT_FALSE(std::filesystem::exists(request.destination));
}

// The test changes the process environment and unsets the variable again at the end.
TEST(ModelRepositoryTest, BaseUrlCanBeOverriddenFromTheEnvironment) {
    ::unsetenv("QUONVERA_MODEL_BASE_URL");
    EXPECT_EQ(modelRepositoryBaseUrl(), "https://huggingface.co/ggerganov/whisper.cpp/resolve/main");
    ::setenv("QUONVERA_MODEL_BASE_URL", "http://127.0.0.1:8000/models/", 1);
    // The trailing slash of the override is dropped, so file names can be joined with a single
    // slash.
    EXPECT_EQ(modelRepositoryBaseUrl(), "http://127.0.0.1:8000/models");
    ::unsetenv("QUONVERA_MODEL_BASE_URL");
}

}  // namespace
}  // namespace quonvera
