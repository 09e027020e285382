#pragma once

#include "platform/AppDirectories.h"
#include "platform/HttpClient.h"
#include "platform/OnDeviceRecognizer.h"

#include <memory>

namespace quonvera {

// Why a build without whisper.cpp cannot create a recognizer.
inline constexpr const char* kLocalTranscriptionUnavailable =
    "Local transcription is not part of this build (built without whisper.cpp); recordings are transcribed in the cloud.";

// The on-device recognizer of this build: whisper.cpp with ggml models kept in
// `directories.modelCache` and downloaded through `http` from the model repository on first use, or, in a build
// without whisper.cpp, a factory that says local recognition is not part of the build (and whose
// creation, should it still be asked, fails with kLocalTranscriptionUnavailable).
std::shared_ptr<OnDeviceRecognizerFactory> makeLocalRecognizerFactory(const AppDirectories& directories,
                                                                      std::shared_ptr<HttpClient> http);

}  // namespace quonvera
