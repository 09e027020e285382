#include "platform/linux/SharedPulseConnection.h"

namespace quonvera {

Result<std::shared_ptr<PulseConnection>, PulseError> SharedPulseConnection::get(Duration timeout) {
    std::lock_guard guard(mutex_);
    if (connection_) {
        PulseConnection::Lock lock(*connection_);
        if (connection_->isReady()) return connection_;
    }
    connection_.reset();
    auto connected = PulseConnection::connect(timeout);
    if (!connected) return connected.error();
    connection_ = std::move(connected.value());
    return connection_;
}

}  // namespace quonvera
