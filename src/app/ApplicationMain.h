#pragma once

#include <functional>
#include <memory>

namespace quonvera {

class OnDeviceRecognizerFactory;

// The whole run of the application: the command line, one application per session (a second
// launch brings the running one forward and exits 0), the delegate's start, the event loop and the
// clean-up. Returns the process's exit status. `makeRecognizerFactory` is called only when this
// process becomes the application.
int runApplication(int argc, char** argv,
                   const std::function<std::shared_ptr<OnDeviceRecognizerFactory>()>& makeRecognizerFactory);

}  // namespace quonvera
