#include "TranscriptionUpstream.h"

#include <gtest/gtest.h>

namespace quonvera::service {
namespace {

// What the client names and types its file part is forwarded (providers read the format from
// the extension), but nothing in it can break out of the part's headers.
TEST(TranscriptionRequestTest, FileNameAndTypeCannotInjectHeaders) {
    struct Case {
        std::string filename, contentType, expectedHeaders;
    };
    for (const auto& c : {
             Case{"audio.wav", "audio/wav", "filename=\"audio.wav\"\r\nContent-Type: audio/wav\r\n\r\n"},
             Case{"speech.mp3", "audio/mpeg", "filename=\"speech.mp3\"\r\nContent-Type: audio/mpeg\r\n\r\n"},
             Case{"a\"b.wav\r\nX-Injected: 1", "audio/wav\r\nX-Injected: 1",
                  "filename=\"ab.wavX-Injected1\"\r\nContent-Type: application/octet-stream\r\n\r\n"},
             Case{"../../etc/passwd", "", "filename=\"audio.wav\"\r\nContent-Type: application/octet-stream\r\n\r\n"},
             Case{"", "audio/wav; x=\"y\"", "filename=\"audio.wav\"\r\nContent-Type: application/octet-stream\r\n\r\n"},
         }) {
        ServiceConfig config;
        const TranscriptionUpload upload{"RIFF", c.filename, c.contentType, "m", ""};
        const auto request = buildTranscriptionRequest(config, upload, "B");
        EXPECT_EQ(request.body, "--B\r\nContent-Disposition: form-data; name=\"file\"; " + c.expectedHeaders +
                                    "RIFF\r\n--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nm\r\n"
                                    "--B\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\njson\r\n--B--\r\n")
            << c.filename;
    }
}

}  // namespace
}  // namespace quonvera::service
