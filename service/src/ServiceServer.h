#pragma once

#include "Metrics.h"
#include "RateLimiter.h"
#include "ServiceConfig.h"

#include <memory>
#include <string>

namespace quonvera::service {

class HttpServer;

// The HTTP front of the service: /api/transcribe, /api/enhance, /healthz and /metrics.
// Each connection is served by one worker thread; at most `concurrencyLimit` requests are
// worked on at once (more get 503 at once), and a client that sends nothing for
// `readTimeoutSeconds` is cut off.
class ServiceServer {
public:
    ServiceServer(ServiceConfig config, std::unique_ptr<RateLimiter> rateLimiter);
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Binds the configured address (port 0: any free port); false when that failed.
    bool bind();
    int port() const { return port_; }
    // Serves until stop() is called from another thread.
    void run();
    void stop();

private:
    void installRoutes();

    ServiceConfig config_;
    std::unique_ptr<RateLimiter> rateLimiter_;
    Metrics metrics_;
    std::unique_ptr<HttpServer> http_;
    int port_ = 0;
};

}  // namespace quonvera::service
