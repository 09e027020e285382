#include "services/ServiceUrl.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quonvera {
namespace {

TEST(ServiceUrlTest, EnvironmentOverridesTheBuildDefault) {
    EXPECT_EQ(resolveServiceBaseUrl(nullptr), std::string(QUONVERA_DEFAULT_SERVICE_URL));
    EXPECT_EQ(resolveServiceBaseUrl(""), std::string(QUONVERA_DEFAULT_SERVICE_URL));
    EXPECT_EQ(resolveServiceBaseUrl("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
    EXPECT_EQ(resolveServiceBaseUrl("https://dictation.example.org/quonvera//"), "https://dictation.example.org/quonvera");
}

struct UrlCase {
    const char* name;
    const char* url;
    bool permitted;
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.name << " (" << c.url << ")"; }

class PermittedServiceUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(PermittedServiceUrlTest, OnlyHttpsOrLoopback) {
    EXPECT_EQ(isPermittedServiceUrl(GetParam().url), GetParam().permitted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PermittedServiceUrlTest,
    testing::Values(UrlCase{"HttpsService", "https://api.quonvera.com/api/transcribe", true},
                    UrlCase{"UpperCaseSchemeWithPort", "HTTPS://api.quonvera.com:8443/api/enhance", true},
                    UrlCase{"HttpsIpv6Literal", "https://[2001:db8::1]/api/transcribe", true},
                    UrlCase{"LoopbackIpv4WithPort", "http://127.0.0.1:8080/api/transcribe", true},
                    UrlCase{"LoopbackIpv4", "http://127.0.0.1/api/transcribe", true},
                    UrlCase{"LocalhostWithPort", "http://localhost:9/api/transcribe", true},
                    UrlCase{"LocalhostAnyCase", "http://LocalHost/api/transcribe", true},
                    UrlCase{"LoopbackIpv6", "http://[::1]:8080/api/transcribe", true},
                    // Plain HTTP anywhere else would expose recordings and transcripts.
                    UrlCase{"PlainHttpElsewhere", "http://api.quonvera.com/api/transcribe", false},
                    UrlCase{"PlainHttpPrivateNetwork", "http://192.168.1.10:8080/api/transcribe", false},
                    UrlCase{"PlainHttpOtherLoopbackAddress", "http://127.0.0.2/api/transcribe", false},
                    UrlCase{"LocalhostAsFirstLabel", "http://localhost.example.com/api/transcribe", false},
                    UrlCase{"LoopbackAsDomainPrefix", "http://127.0.0.1.nip.io/api/transcribe", false},
                    // Loopback only in the user-information part; the host is elsewhere.
                    UrlCase{"LocalhostOnlyInUserInfo", "http://localhost@example.com/api/transcribe", false},
                    UrlCase{"LoopbackWithPortOnlyInUserInfo", "http://127.0.0.1:80@example.com/api/transcribe", false},
                    UrlCase{"LoopbackBeforeBackslashAt", "http://127.0.0.1\\@example.com/api/transcribe", false},
                    UrlCase{"HttpsWithCredentials", "https://user:secret@api.quonvera.com/api/transcribe", false},
                    UrlCase{"FtpScheme", "ftp://api.quonvera.com/api/transcribe", false},
                    UrlCase{"FileScheme", "file:///tmp/api/transcribe", false},
                    UrlCase{"PathOnly", "/api/transcribe", false},
                    UrlCase{"EmptyHost", "https:///api/transcribe", false},
                    UrlCase{"NonNumericPort", "https://api.quonvera.com:port/api/transcribe", false},
                    UrlCase{"SpaceInAuthority", "https://api.quonvera.com /api/transcribe", false},
                    UrlCase{"UnclosedIpv6Bracket", "http://[::1/api/transcribe", false},
                    UrlCase{"Empty", "", false}),
    test::CaseName());

}  // namespace
}  // namespace quonvera
