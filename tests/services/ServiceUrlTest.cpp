#include "services/ServiceUrl.h"

#include <gtest/gtest.h>

namespace quonvera {
namespace {

TEST(ServiceUrlTest, EnvironmentOverridesTheBuildDefault) {
    EXPECT_EQ(resolveServiceBaseUrl(nullptr), std::string(QUONVERA_DEFAULT_SERVICE_URL));
    EXPECT_EQ(resolveServiceBaseUrl(""), std::string(QUONVERA_DEFAULT_SERVICE_URL));
    EXPECT_EQ(resolveServiceBaseUrl("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
    EXPECT_EQ(resolveServiceBaseUrl("https://dictation.example.org/quonvera//"), "https://dictation.example.org/quonvera");
}

struct UrlCase {
    const char* url;
    bool permitted;
};

class PermittedServiceUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(PermittedServiceUrlTest, OnlyHttpsOrLoopback) {
    EXPECT_EQ(isPermittedServiceUrl(GetParam().url), GetParam().permitted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PermittedServiceUrlTest,
    testing::Values(UrlCase{"https://api.quonvera.com/api/transcribe", true},
                    UrlCase{"HTTPS://api.quonvera.com:8443/api/enhance", true},
                    UrlCase{"https://[2001:db8::1]/api/transcribe", true},
                    UrlCase{"http://127.0.0.1:8080/api/transcribe", true},
                    UrlCase{"http://127.0.0.1/api/transcribe", true},
                    UrlCase{"http://localhost:9/api/transcribe", true},
                    UrlCase{"http://LocalHost/api/transcribe", true},
                    UrlCase{"http://[::1]:8080/api/transcribe", true},
                    // Plain HTTP anywhere else would expose recordings and transcripts.
                    UrlCase{"http://api.quonvera.com/api/transcribe", false},
                    UrlCase{"http://192.168.1.10:8080/api/transcribe", false},
                    UrlCase{"http://127.0.0.2/api/transcribe", false},
                    UrlCase{"http://localhost.example.com/api/transcribe", false},
                    UrlCase{"http://127.0.0.1.nip.io/api/transcribe", false},
                    // Loopback only in the user-information part; the host is elsewhere.
                    UrlCase{"http://localhost@example.com/api/transcribe", false},
                    UrlCase{"http://127.0.0.1:80@example.com/api/transcribe", false},
                    UrlCase{"http://127.0.0.1\\@example.com/api/transcribe", false},
                    UrlCase{"https://user:secret@api.quonvera.com/api/transcribe", false},
                    UrlCase{"ftp://api.quonvera.com/api/transcribe", false},
                    UrlCase{"file:///tmp/api/transcribe", false},
                    UrlCase{"/api/transcribe", false},
                    UrlCase{"https:///api/transcribe", false},
                    UrlCase{"https://api.quonvera.com:port/api/transcribe", false},
                    UrlCase{"https://api.quonvera.com /api/transcribe", false},
                    UrlCase{"http://[::1/api/transcribe", false},
                    UrlCase{"", false}));

}  // namespace
}  // namespace quonvera
