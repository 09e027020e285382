#pragma once

#include "support/ServiceProcess.h"

#include "platform/linux/LibcurlHttpClient.h"
#include "support/CloudServiceStandIn.h"

#include <gtest/gtest.h>
#include <memory>

namespace quonvera::service::test {

using quonvera::test::RecordedRequest;
using quonvera::test::StandInResponse;

// A test with provider stand-ins (tests/support/cloud_service_standin.py, scripted per path)
// and the real service in front of them. startService() takes changes to the test config.
class ServiceTest : public testing::Test {
protected:
    void SetUp() override {
        try {
            upstream = &quonvera::test::sharedCloudServiceStandIn();
        } catch (const std::exception& error) {
            // FAIL() returns from SetUp, so reset() below never runs on a null `upstream`; gtest
            // then skips the test body.
            FAIL() << "The provider stand-in is not running: " << error.what();
        }
        upstream->reset();
    }

    ServiceProcess& startService(const nlohmann::json& changes = nlohmann::json::object(),
                                 const std::map<std::string, std::string>& environment = {}) {
        auto config = testServiceConfig(upstream->baseUrl());
        // nlohmann's update replaces whole top-level keys and does not merge nested objects. For
        // example, {"rate_burst": 1} changes only that key. Changes that are not an object are
        // ignored.
        if (changes.is_object()) config.update(changes);
        // Assigning a new ServiceProcess destroys any earlier one, which stops that process.
        service = std::make_unique<ServiceProcess>(config, environment);
        return *service;
    }

    // POSTs to the service with the real HTTP client.
    HttpResponse post(const std::string& path, const std::string& body, HttpHeaders headers) {
        HttpRequest request;
        request.method = "POST";
        request.url = service->baseUrl() + path;
        request.headers = std::move(headers);
        request.body = body;
        auto response = http.send(request, {});
        // A transport failure is recorded as a non-fatal failure, and an empty HttpResponse is
        // returned so the test can go on to its own checks.
        if (!response.ok()) ADD_FAILURE() << "no response: " << response.error().message;
        return response.ok() ? response.value() : HttpResponse{};
    }

    HttpResponse get(const std::string& path) {
        HttpRequest request;
        request.url = service->baseUrl() + path;
        auto response = http.send(request, {});
        // Unlike post, a failed get records no failure and just returns an empty response.
        return response.ok() ? response.value() : HttpResponse{};
    }

    static StandInResponse json(int status, std::string body, HttpHeaders headers = {}) {
        // Content-Type is appended after any headers the caller passed.
        headers.emplace_back("Content-Type", "application/json");
        return {status, std::move(body), std::move(headers), 0, false};
    }

    quonvera::test::CloudServiceStandIn* upstream = nullptr;
    std::unique_ptr<ServiceProcess> service;
    LibcurlHttpClient http;
};

// The multipart form the application sends.
std::string applicationForm(const std::string& audio, const std::string& boundary);

}  // namespace quonvera::service::test
