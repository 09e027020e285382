#pragma once

#include "support/SpawnedProcess.h"
#include "support/TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace quonvera::service::test {

// The real quonvera-service, started for one test on a free port of 127.0.0.1 with `config`
// (written to a config file) and `environment`; stopped when destroyed. Its standard output is
// kept in a file so that a test can read the log lines.
class ServiceProcess {
public:
    explicit ServiceProcess(const nlohmann::json& config, const std::map<std::string, std::string>& environment = {});

    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string log() const;
    bool isRunning() { return process_->isRunning(); }
    // Ends it with SIGTERM (SIGKILL if it does not end within 3 s).
    void stop() { process_->stop(); }
    // How it ended: its exit code, or 128 + the signal.
    std::optional<int> exitCode() const { return process_->exitCode(); }

private:
    quonvera::test::TemporaryFolder folder_;
    std::unique_ptr<quonvera::test::SpawnedProcess> process_;
    int port_ = 0;
};

// A config for tests: providers at `upstreamBaseUrl`, short timeouts, generous limits.
nlohmann::json testServiceConfig(const std::string& upstreamBaseUrl);

// Sends `bytes` on a fresh connection to 127.0.0.1:`port` and returns everything received until
// the server closes or `timeout` passes. With `closeSending` the sending side is closed after the
// bytes (the server then sees the end of the input, and may not answer a client that has gone).
std::string rawExchange(int port, const std::string& bytes, double timeoutSeconds = 5, bool closeSending = false);

// The status code of a raw HTTP response, 0 when there is none.
int statusOf(const std::string& rawResponse);

}  // namespace quonvera::service::test
