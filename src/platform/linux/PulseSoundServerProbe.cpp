#include "platform/linux/PulseSoundServerProbe.h"


namespace quonvera {

bool PulseSoundServerProbe::soundServerAnswers() { return server_->get(seconds(1)).ok(); }

}  // namespace quonvera
