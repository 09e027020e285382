#include "platform/OnDeviceRecognizer.h"

namespace quonvera {

DecodingOptions DecodingOptions::streaming() {
    DecodingOptions options;
    options.language = "en";
    options.withoutTimestamps = true;
    options.suppressBlank = false;
    return options;
}

}  // namespace quonvera
