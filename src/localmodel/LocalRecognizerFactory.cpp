/*
 * Chooses the on-device recognizer factory at compile time. With QUONVERA_HAVE_WHISPER it is a
 * whisper.cpp factory built over the model cache, the repository URL and a model downloader, and
 * otherwise a stub whose creation always fails.
 */
#include "localmodel/LocalRecognizerFactory.h"

#include "localmodel/ModelDownloader.h"

#include <utility>

#ifdef QUONVERA_HAVE_WHISPER
#include "localmodel/WhisperCppRecognizer.h"
#endif

namespace quonvera {
namespace {

// The stub ignores its configuration and stop token; each create call returns
// kLocalTranscriptionUnavailable.
class UnavailableRecognizerFactory final : public OnDeviceRecognizerFactory {
public:
    bool isPartOfThisBuild() const override { return false; }
    Result<std::shared_ptr<OnDeviceRecognizer>, RecognizerError> create(const RecognizerConfiguration&,
                                                                        std::stop_token) override {
        return RecognizerError::withMessage(kLocalTranscriptionUnavailable);
    }
};

}  // namespace

std::shared_ptr<OnDeviceRecognizerFactory> makeLocalRecognizerFactory(const AppDirectories& directories,
                                                                      std::shared_ptr<HttpClient> http) {
#ifdef QUONVERA_HAVE_WHISPER
    // The HTTP client is moved into the downloader, which shares it with any other holder of the
    // pointer.
    return std::make_shared<WhisperCppRecognizerFactory>(directories.modelCache, modelRepositoryBaseUrl(),
                                                         std::make_shared<ModelDownloader>(std::move(http)));
#else
    (void)directories;
    (void)http;
    return std::make_shared<UnavailableRecognizerFactory>();
#endif
}

}  // namespace quonvera
