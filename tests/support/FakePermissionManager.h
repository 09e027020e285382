#pragma once

#include "dictation/contract/PermissionManagerInterface.h"

#include <functional>
#include <optional>
#include <utility>

namespace quonvera::test {

// Answers the permission checks as a test sets them: trusted and granted unless told otherwise.
// A microphone request is kept for the test to answer (pendingMicrophoneAnswer) unless
// answerRequestsWith is set, in which case it is answered at once.
class FakePermissionManager final : public PermissionManagerInterface {
public:
    bool isAccessibilityTrusted(bool prompt) override {
        if (prompt) ++prompts;
        return accessibilityTrusted;
    }
    bool microphoneAuthorized() override { return microphoneGranted; }
    void requestMicrophoneAccess(std::function<void(bool)> completion) override {
        ++microphoneRequests;
        if (answerRequestsWith) {
            completion(*answerRequestsWith);
        } else {
            pendingMicrophoneAnswer = std::move(completion);
        }
    }

    bool accessibilityTrusted = true;
    bool microphoneGranted = true;
    std::optional<bool> answerRequestsWith;
    int prompts = 0;
    int microphoneRequests = 0;
    std::function<void(bool)> pendingMicrophoneAnswer;
};

}  // namespace quonvera::test
