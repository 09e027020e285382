// Load benchmark of quonvera-service on loopback. Usage:
//   bench_service_load [seconds per phase, default 30] [clients, default 200]
// Phase 1: the clients POST a Messages API body straight to the provider stand-in.
// Phase 2: the same clients POST /api/enhance to quonvera-service, which forwards to the stand-in.
// Every request opens a new connection, as the application's client does. Prints requests per
// second, p50/p99 latency of both phases, the service's added latency and its peak RSS.
#include <httplib.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/socket.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// httplib's server listens with a backlog of 5; hundreds of clients connecting at once need more.
class ProviderServer : public httplib::Server {
public:
    // Calls listen again on httplib's already bound socket, which raises the pending-connection
    // backlog to 1024. It must run after bind_to_any_port has made the socket and before
    // listen_after_bind starts accepting.
    void widenBacklog() { ::listen(svr_sock_, 1024); }
};

// The fixed reply the local provider server gives to every request: one message with a single text
// block and stop_reason end_turn.
const std::string kAnswer =
    R"({"id":"msg_1","type":"message","role":"assistant","content":[{"type":"text","text":"Meet me at 5 p.m. tomorrow."}],"stop_reason":"end_turn"})";

// The curl write callback drops the body but returns the full byte count. Returning less would
// make curl stop the transfer with a write error.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The results of one phase: its wall time, the latency of each 200 reply, transport failures (curl
// did not get a response), and responses with any other status.
struct Phase {
    double seconds = 0;
    std::vector<double> latenciesMs;
    long failures = 0;
    long nonOk = 0;
};

// Starts one thread per client, and each thread sends the same POST in a loop until the deadline.
// A request that is still running at the deadline finishes first, so the measured time runs from
// start until the last thread is joined. Each thread writes only its own perClient slot, so the
// latency vectors need no lock; the two counters are atomic because all threads share them.
Phase run(const std::string& url, const std::string& body, const std::vector<std::string>& headers, int clients,
          double seconds) {
    Phase phase;
    std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
    std::atomic<long> failures{0}, nonOk{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            CURL* curl = curl_easy_init();
            curl_slist* list = nullptr;
            for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
            // An empty Expect header stops curl from sending Expect: 100-continue and waiting for
            // the interim reply before it sends the body.
            list = curl_slist_append(list, "Expect:");
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
            // Every request opens and closes its own connection, so each measured latency includes
            // the TCP handshake.
            curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
            // Keeps curl from using signals for its 30-second timeout, which is needed when many
            // handles run in separate threads.
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
            while (Clock::now() < end) {
                const auto sent = Clock::now();
                const CURLcode result = curl_easy_perform(curl);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                long status = 0;
                // The response code stays 0 when no response arrived; such requests are already
                // counted as failures by the CURLcode check.
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                if (result != CURLE_OK) ++failures;
                else if (status != 200) ++nonOk;
                else perClient[static_cast<size_t>(c)].push_back(ms);
            }
            curl_slist_free_all(list);
            curl_easy_cleanup(curl);
        });
    }
    for (auto& thread : threads) thread.join();
    phase.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // The per-client latencies are merged and sorted once, after all threads have ended, so
    // percentile can index into them.
    for (auto& latencies : perClient) phase.latenciesMs.insert(phase.latenciesMs.end(), latencies.begin(), latencies.end());
    std::sort(phase.latenciesMs.begin(), phase.latenciesMs.end());
    phase.failures = failures;
    phase.nonOk = nonOk;
    return phase;
}

// Nearest-rank percentile of an ascending vector, with 0 for an empty one. The index is p times
// the size, truncated and clamped to the last element: with 200 values, p 0.5 picks index 100 and
// p 0.99 picks index 198.
double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

void print(const char* name, const Phase& phase) {
    // Requests per second counts only the 200 replies, divided by the phase's measured time rather
    // than the requested duration.
    std::printf("%-22s %8.0f req/s  p50 %7.2f ms  p99 %7.2f ms  (%zu ok, %ld non-200, %ld failed, %.1f s)\n", name,
                static_cast<double>(phase.latenciesMs.size()) / phase.seconds, percentile(phase.latenciesMs, 0.5),
                percentile(phase.latenciesMs, 0.99), phase.latenciesMs.size(), phase.nonOk, phase.failures,
                phase.seconds);
}

// Reads the VmHWM line of /proc/PID/status, the process's peak resident set in kB; atol skips the
// spaces after the label. Returns -1 when no such line is read, for example after the process is
// gone.
long peakRssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 200;
    // Both arguments are checked after parsing; text that atof or atoi cannot read becomes 0 and
    // is rejected here.
    if (seconds <= 0 || seconds > 120 || clients <= 0 || clients > 1000) {
        std::fprintf(stderr, "usage: bench_service_load [seconds 1-120] [clients 1-1000]\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Writing to a socket the peer has closed would otherwise end this process with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);

    // The provider stand-in: answers every Messages request at once.
    ProviderServer provider;
    provider.set_tcp_nodelay(true);  // as real providers' servers do; else reused connections meet delayed ACKs
    // Gives the provider server a worker for every client plus 16 more, so all clients can be
    // served at the same time.
    provider.new_task_queue = [clients] { return new httplib::ThreadPool(static_cast<size_t>(clients) + 16); };
    provider.Post("/v1/messages", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(kAnswer, "application/json");
    });
    // Port 0 binding: the kernel picks a free port on loopback, and the service's configuration
    // below is written with that port.
    const int providerPort = provider.bind_to_any_port("127.0.0.1");
    provider.widenBacklog();
    std::thread providerThread([&] { provider.listen_after_bind(); });

    // The service, with room for every client.
    char configPath[] = "/tmp/quonvera-bench-XXXXXX";
    // mkstemp replaces the XXXXXX in configPath in place, so configPath names the created file
    // from here on.
    const int configFd = mkstemp(configPath);
    // The service listens on a port it picks itself. concurrency_limit equals the client count,
    // and the two rate values are set to a million each, so the benchmark's load is within both
    // settings.
    const std::string config = R"({"listen_port":0,"enhancement_api":"anthropic","enhancement_url":"http://127.0.0.1:)" +
                               std::to_string(providerPort) + R"(/v1/messages","concurrency_limit":)" +
                               std::to_string(clients) + R"(,"rate_burst":1000000,"rate_per_minute":1000000})";
    if (write(configFd, config.data(), config.size()) != static_cast<ssize_t>(config.size())) return 1;
    close(configFd);
    int output[2];
    if (pipe(output) != 0) return 1;
    const pid_t service = fork();
    // In the child, stdout goes to the pipe before exec. If exec fails, _exit(127) ends the child
    // without running the parent's atexit handlers or flushing the parent's buffers.
    if (service == 0) {
        dup2(output[1], STDOUT_FILENO);
        execl(QUONVERA_SERVICE_BINARY, QUONVERA_SERVICE_BINARY, "--config", configPath, static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its copy of the write end, so reading the pipe hits end of file once the
    // service exits, including when exec failed.
    close(output[1]);
    std::string first;
    char c;
    while (read(output[0], &c, 1) == 1 && c != '\n') first += c;
    // The first line the service prints must contain "Listening on", and the port is read after
    // its last colon. A service that exited at once leaves the line empty and lands in the error
    // branch.
    const auto portAt = first.rfind(':');
    if (first.find("Listening on") == std::string::npos || portAt == std::string::npos) {
        std::fprintf(stderr, "quonvera-service did not start: %s\n", first.c_str());
        return 1;
    }
    const int servicePort = std::atoi(first.c_str() + portAt + 1);
    // The request log is not part of what is measured; it is read and dropped.
    std::thread drain([fd = output[0]] {
        char buffer[65536];
        // The drain thread keeps reading so the service never blocks on a full pipe while it
        // writes log lines. It ends when read returns 0 after the service has exited.
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
    });

    const std::string prompt = "You are a transcription editor.\n\nTranscription:\nmeet me at five pm tomorrow";
    // The direct body has the shape of an Anthropic Messages request with the same transcription
    // prompt, so both phases ask the provider server for comparable work.
    const std::string messagesBody =
        R"({"max_tokens":1000,"messages":[{"content":"You are a transcription editor.\n\nTranscription:\nmeet me at five pm tomorrow","role":"user"}],"model":"claude","system":"Edit."})";
    const std::string enhanceBody =
        R"({"prompt":"You are a transcription editor.\n\nTranscription:\nmeet me at five pm tomorrow","max_tokens":1000})";

    std::printf("%d clients, %.0f s per phase, a new connection per request, on %u cores\n", clients, seconds,
                std::thread::hardware_concurrency());
    // The two phases run one after the other with the same client count, so they never compete for
    // the cores.
    const Phase direct = run("http://127.0.0.1:" + std::to_string(providerPort) + "/v1/messages", messagesBody,
                             {"Content-Type: application/json", "x-api-key: k", "anthropic-version: 2023-06-01"},
                             clients, seconds);
    print("provider directly", direct);
    const Phase through = run("http://127.0.0.1:" + std::to_string(servicePort) + "/api/enhance", enhanceBody,
                              {"Content-Type: application/json", "X-Install-ID: BENCH"}, clients, seconds);
    print("through the service", through);
    const double addedP50 = percentile(through.latenciesMs, 0.5) - percentile(direct.latenciesMs, 0.5);
    const double addedP99 = percentile(through.latenciesMs, 0.99) - percentile(direct.latenciesMs, 0.99);
    // Each ratio's divisor is at least 1e-9, because percentile returns 0 when the direct phase
    // had no 200 replies.
    std::printf("added by the service:  p50 %+.2f ms (x%.2f)  p99 %+.2f ms (x%.2f)\n", addedP50,
                percentile(through.latenciesMs, 0.5) / std::max(1e-9, percentile(direct.latenciesMs, 0.5)), addedP99,
                percentile(through.latenciesMs, 0.99) / std::max(1e-9, percentile(direct.latenciesMs, 0.99)));
    // Read before the service is terminated, while its /proc entry still exists; VmHWM in kB
    // divided by 1024 gives MB.
    std::printf("service peak resident memory: %.1f MB (concurrency limit %d)\n", static_cast<double>(peakRssKb(service)) / 1024.0,
                clients);

    // Teardown order: terminate and reap the service, then join the drain thread, which sees end
    // of file. Then remove the temporary config and stop the provider server. curl's global
    // cleanup comes last, after every handle has been freed.
    kill(service, SIGTERM);
    int status = 0;
    waitpid(service, &status, 0);
    drain.join();
    close(output[0]);
    unlink(configPath);
    provider.stop();
    providerThread.join();
    curl_global_cleanup();
    return 0;
}
