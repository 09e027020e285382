// The libcurl HTTP client against the cloud-service stand-in over loopback.
#include "support/CloudServiceStandInTest.h"
#include "platform/linux/LibcurlHttpClient.h"

#include "support/CloudServiceStandIn.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quonvera {
namespace {

// The CloudServiceStandInTest base provides standIn and http; this fixture adds nothing to them.
class LibcurlHttpClientTest : public test::CloudServiceStandInTest {};

// Status 418 comes back as a successful response, not as an error. The request body contains a NUL
// byte, to check that it is sent byte for byte. The header lookup "x-kind" finds "X-Kind", so
// names are matched without regard to case.
TEST_F(LibcurlHttpClientTest, SendsTheGivenHeadersAndReturnsTheAnswerAsIs) {
    standIn->script("/probe", {{418, "short and stout", {{"X-Kind", "teapot"}}, 0, false}});
    HttpRequest request;
    request.method = "PUT";
    request.url = standIn->baseUrl() + "/probe";
    request.headers = {{"X-One", "1"}, {"Content-Type", "text/plain"}};
    request.body = std::string("a\0b", 3);
    auto response = http.send(request, {});
    ASSERT_TRUE(response.ok()) << response.error().message;
    EXPECT_EQ(response.value().statusCode, 418);
    EXPECT_EQ(response.value().body, "short and stout");
    EXPECT_EQ(response.value().header("x-kind"), "teapot");

    const auto requests = standIn->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, std::string("a\0b", 3));
    EXPECT_EQ(requests[0].header("X-One"), "1");
    // No Accept or User-Agent header is added to the ones the request gives.
    EXPECT_FALSE(requests[0].header("Accept"));
    EXPECT_FALSE(requests[0].header("User-Agent"));
}

TEST_F(LibcurlHttpClientTest, AResponseBodyPastTheLimitEndsTheRequest) {
    // 64 * 1024 = 65536, the number in the expected error message.
    const std::size_t limit = 64 * 1024;
    const std::string atTheLimit(limit, 'a');
    // The four scripted responses are served in the order of the four sends below: exactly at the
    // limit, one byte over, ten megabytes, one byte over.
    standIn->script("/big", {{200, atTheLimit, {}, 0, false},
                             {200, atTheLimit + "b", {}, 0, false},
                             {200, std::string(10 * 1024 * 1024, 'c'), {}, 0, false},
                             {200, atTheLimit + "b", {}, 0, false}});
    HttpRequest request;
    request.url = standIn->baseUrl() + "/big";
    request.maxResponseBytes = limit;

    // A body of exactly the limit is accepted.
    auto whole = http.send(request, {});
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole.value().body, atTheLimit);
    // A body one byte over the limit and a 10 MiB body fail in the same way, with the same
    // message.
    for (const char* what : {"one byte more", "ten megabytes"}) {
        auto tooLarge = http.send(request, {});
        ASSERT_FALSE(tooLarge.ok()) << what;
        EXPECT_EQ(tooLarge.error().kind, HttpError::Kind::responseTooLarge) << what;
        EXPECT_EQ(tooLarge.error().message, "The response is larger than 65536 bytes") << what;
    }

    // With no limit set, the fourth response, 65537 bytes long, is returned whole.
    request.maxResponseBytes.reset();
    auto unlimited = http.send(request, {});
    ASSERT_TRUE(unlimited.ok()) << unlimited.error().message;
    EXPECT_EQ(unlimited.value().body.size(), limit + 1);
}

// Collects what a streamed response hands over; refuses the body after `acceptPieces` pieces.
class CollectingReceiver final : public HttpBodyReceiver {
public:
    // A status of 400 or more makes receiveHead return false, which ends the transfer at the head;
    // this is how "/gone" fails below.
    bool receiveHead(int statusCode, const HttpHeaders& headers) override {
        ++heads;
        status = statusCode;
        kind = findHeader(headers, "X-Kind").value_or("");
        return statusCode < 400;
    }
    // pieces counts every call, including the refused one. With acceptPieces = 1 the first call
    // sees 0, keeps its piece and moves the count to 1; the second call sees 1 == 1 and refuses.
    bool receiveBody(std::string_view piece) override {
        if (pieces++ == acceptPieces) return false;
        body += piece;
        return true;
    }

    int heads = 0;
    int status = 0;
    std::string kind;
    std::string body;
    int pieces = 0;
    // The default, 2^30, is large enough that a test never reaches it.
    int acceptPieces = 1 << 30;
};

TEST_F(LibcurlHttpClientTest, AStreamedBodyFollowsRedirectsWhenAskedAndTheReceiverCanEndIt) {
    const std::string file(3 * 1024 * 1024, 'm');
    standIn->script("/moved", {}, test::StandInResponse{302, "", {{"Location", "/file"}}});
    standIn->script("/file", {}, test::StandInResponse{200, file, {{"X-Kind", "model"}}});
    standIn->script("/empty", {}, test::StandInResponse{200, "", {{"X-Kind", "nothing"}}});
    standIn->script("/gone", {}, test::StandInResponse{404, "no such file", {}});
    HttpRequest request;
    request.url = standIn->baseUrl() + "/moved";

    CollectingReceiver unfollowed;
    // Redirects are not followed unless asked, so the 302 is handed over as-is, with one head.
    auto asIs = http.receive(request, unfollowed, {});
    ASSERT_TRUE(asIs.ok()) << asIs.error().message;
    EXPECT_EQ(asIs.value().statusCode, 302);
    EXPECT_EQ(unfollowed.heads, 1);

    request.followRedirects = true;
    CollectingReceiver followed;
    auto whole = http.receive(request, followed, {});
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole.value().statusCode, 200);
    // With receive(), the body goes to the receiver, so the returned response's body is empty.
    EXPECT_TRUE(whole.value().body.empty());
    EXPECT_EQ(followed.heads, 1);
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.kind, "model");  // the headers of the final response
    EXPECT_EQ(followed.body, file);

    // A response with an empty body still delivers its head once.
    CollectingReceiver empty;
    request.url = standIn->baseUrl() + "/empty";
    ASSERT_TRUE(http.receive(request, empty, {}).ok());
    EXPECT_EQ(empty.heads, 1);
    EXPECT_EQ(empty.kind, "nothing");

    // "/gone" is refused at its 404 head and "/file" after its first piece. Both end as failed
    // rather than cancelled, having taken less than the whole file.
    for (const char* path : {"/gone", "/file"}) {
        CollectingReceiver refusing;
        refusing.acceptPieces = 1;
        request.url = standIn->baseUrl() + path;
        auto ended = http.receive(request, refusing, {});
        ASSERT_FALSE(ended.ok()) << path;
        EXPECT_EQ(ended.error().kind, HttpError::Kind::failed) << path;
        EXPECT_LT(refusing.body.size(), file.size()) << path;
    }
}

TEST_F(LibcurlHttpClientTest, OnlyHttpAndHttpsAreSpoken) {
    // file, ftp and gopher URLs all fail with kind failed.
    for (const std::string url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x"}) {
        HttpRequest request;
        request.url = url;
        auto response = http.send(request, {});
        ASSERT_FALSE(response.ok()) << url;
        EXPECT_EQ(response.error().kind, HttpError::Kind::failed) << url;
    }
}

TEST_F(LibcurlHttpClientTest, AStopRequestedBeforeTheStartSendsNothing) {
    std::stop_source stop;
    stop.request_stop();
    HttpRequest request;
    request.url = standIn->baseUrl() + "/api/transcribe";
    auto response = http.send(request, stop.get_token());
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().kind, HttpError::Kind::cancelled);
    EXPECT_TRUE(standIn->requests().empty());
}

}  // namespace
}  // namespace quonvera
