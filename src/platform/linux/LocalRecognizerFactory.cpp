/*
 * Chooses at build time which factory makes on-device recognizers. With QUONVERA_HAVE_WHISPER it
 * is the whisper factory over the model cache, repository URL and a model downloader. Otherwise it
 * is a factory that reports it is not part of this build.
 */
#include "platform/linux/LocalRecognizerFactory.h"

#include "services/ModelDownloader.h"

#ifdef QUONVERA_HAVE_WHISPER
#include "platform/whisper/WhisperCppRecognizer.h"
#endif

namespace quonvera {
namespace {

class UnavailableRecognizerFactory final : public OnDeviceRecognizerFactory {
public:
    bool isPartOfThisBuild() const override { return false; }
    Result<std::shared_ptr<OnDeviceRecognizer>, RecognizerError> create(const RecognizerConfiguration&,
                                                                        std::stop_token) override {
        // Every create fails with the same message, whatever the configuration.
        return RecognizerError::withMessage(kLocalTranscriptionUnavailable);
    }
};

}  // namespace

std::shared_ptr<OnDeviceRecognizerFactory> makeLocalRecognizerFactory(const AppDirectories& directories) {
#ifdef QUONVERA_HAVE_WHISPER
    return std::make_shared<WhisperCppRecognizerFactory>(directories.modelCache, modelRepositoryBaseUrl(),
                                                         std::make_shared<ModelDownloader>());
#else
    (void)directories;
    return std::make_shared<UnavailableRecognizerFactory>();
#endif
}

}  // namespace quonvera
