// quonvera-service: transcription and AI editing for the Quonvera application, over the
// configured providers. Usage: quonvera-service [--config FILE]
#include "LogLine.h"
#include "RedisRateLimiter.h"
#include "ServiceConfig.h"
#include "ServiceServer.h"
#include "UpstreamHttp.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <thread>

using namespace quonvera::service;

// Reads the config path from QUONVERA_SERVICE_CONFIG, then lets the command line replace it. It
// exits with 2 for a usage, config or Redis URL error, with 1 when the listening socket cannot be
// bound, and with 0 once the server has run and stopped.
int main(int argc, char** argv) {
    std::optional<std::string> configPath;
    auto environment = processEnvironment();
    if (const auto found = environment.find("QUONVERA_SERVICE_CONFIG"); found != environment.end())
        configPath = found->second;
    // A "--config" given as the last argument has no value after it, so it falls to the usage
    // branch like any other unknown argument.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
            configPath = argv[++i];
        } else {
            std::cerr << "usage: quonvera-service [--config FILE]\n"
                         "Every config key can also be set as QUONVERA_SERVICE_<KEY> in the environment.\n";
            return 2;
        }
    }
    ConfigError error;
    const auto config = loadServiceConfig(configPath, environment, error);
    if (!config) {
        std::cerr << "quonvera-service: " << error.message << "\n";
        return 2;
    }
    // An empty redis_url selects the in-process limiter, so only a non-empty one is checked. It is
    // checked here, before any thread exists, so that a malformed value ends the process with 2
    // instead of reaching RedisRateLimiter.
    if (!config->redisUrl.empty() && !RedisRateLimiter::validUrl(config->redisUrl)) {
        std::cerr << "quonvera-service: redis_url must be redis://host:port or unix:/path\n";
        return 2;
    }

    // Signals are taken by one thread with sigwait, so stopping never runs in a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // The mask is set before any thread is created, and new threads inherit it. SIGTERM and SIGINT
    // therefore stay pending for sigwait in every thread.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a client that has already closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before the server and limiter start any threads that send upstream.
    initialiseUpstreamHttp();

    std::unique_ptr<RateLimiter> limiter;
    if (config->redisUrl.empty())
        limiter = std::make_unique<LocalRateLimiter>(config->ratePerMinute, config->rateBurst);
    else
        limiter = std::make_unique<RedisRateLimiter>(config->redisUrl, config->ratePerMinute, config->rateBurst);
    // The server takes ownership of the limiter.
    ServiceServer server(*config, std::move(limiter));
    if (!server.bind()) {
        std::cerr << "quonvera-service: cannot listen on " << config->listenHost << ":" << config->listenPort << "\n";
        return 1;
    }
    logLine("ServiceServer: Listening on http://" + config->listenHost + ":" + std::to_string(server.port()) +
            (config->redisUrl.empty() ? "" : " (rate limits shared through Redis)"));

    // The lambda captures signals and server by reference; both live until the join below.
    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        logLine("ServiceServer: Stopping");
        server.stop();
    });
    // Blocks until stop() is called from the waiter or until the server ends by itself.
    server.run();
    // The server may also have ended on its own; wake the waiter so it can be joined.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    return 0;
}
