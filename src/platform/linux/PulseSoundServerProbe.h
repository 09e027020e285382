#pragma once

#include "platform/SoundServerProbe.h"
#include "platform/linux/SharedPulseConnection.h"

#include <memory>

namespace quonvera {

// Whether the PulseAudio server (or PipeWire's PulseAudio service) answers: a live shared
// connection counts as an answer, so a check before every recording costs no new connection.
class PulseSoundServerProbe final : public SoundServerProbe {
public:
    explicit PulseSoundServerProbe(
        std::shared_ptr<SharedPulseConnection> server = std::make_shared<SharedPulseConnection>())
        : server_(std::move(server)) {}

    bool soundServerAnswers() override;

private:
    std::shared_ptr<SharedPulseConnection> server_;
};

}  // namespace quonvera
