#pragma once

#include "platform/linux/PulseConnection.h"

#include <memory>
#include <mutex>

namespace quonvera {

// The one connection to the sound server that the recorder, the device list and the microphone
// check share: kept while it works, made again once it was lost (the server restarted).
class SharedPulseConnection {
public:
    // The live connection, else a new one; the error when no server answers within `timeout`.
    Result<std::shared_ptr<PulseConnection>, PulseError> get(Duration timeout);

private:
    std::mutex mutex_;
    std::shared_ptr<PulseConnection> connection_;
};

}  // namespace quonvera
