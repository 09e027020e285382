/*
 * Runs the Python file server as a forked child serving a temporary folder, and waits for it to
 * write its port into a file there before building baseUrl_. Start-up problems end up in failure_
 * rather than in exceptions. The destructor ends the child with SIGTERM and waits for it.
 */
#include "support/ModelFileServer.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quonvera::test {

ModelFileServer::ModelFileServer(std::optional<std::uint64_t> cutFirstResponseAfter, std::optional<Tls> tls)
    : root_(folder_ / "files") {
    std::filesystem::create_directories(root_);
    const auto portFile = folder_ / "port";
    const std::string script = std::string(QUONVERA_TEST_SUPPORT_DIR) + "/model_file_server.py";
    std::vector<std::string> arguments = {"python3", script, "--root", root_.string(), "--port-file", portFile.string(),
                                          "--log", (folder_ / "requests.log").string()};
    if (cutFirstResponseAfter) {
        arguments.push_back("--cut-after");
        arguments.push_back(std::to_string(*cutFirstResponseAfter));
    }
    if (tls) {
        arguments.insert(arguments.end(), {"--tls-cert", tls->certificate.string(), "--tls-key", tls->key.string()});
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        // execvp needs the list to end with nullptr; if exec fails, the child leaves with 127
        // through _exit and never returns into the test's code.
        argv.push_back(nullptr);
        ::execvp("python3", argv.data());
        ::_exit(127);
    }
    if (pid_ < 0) {
        failure_ = "cannot start the model file server: fork failed";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(portFile);
        std::string port;
        // The port counts as reported only once the file holds a word. Until then the loop checks
        // every 20 ms whether the child has already exited.
        if (in >> port) {
            baseUrl_ = (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + port;
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A reaped child gets pid_ -1, so the destructor does not signal it.
            pid_ = -1;
            failure_ = "the model file server (python3 " + script + ") exited at start-up";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On a timeout pid_ stays set, so the destructor still ends the child.
    failure_ = "the model file server did not report its port within 15 s";
}

ModelFileServer::~ModelFileServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

// The log is read afresh on each call; while no log exists the list is empty.
std::vector<std::string> ModelFileServer::requests() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_ / "requests.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace quonvera::test
