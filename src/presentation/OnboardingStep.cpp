/*
 * Converts onboarding steps to and from their raw integers, names them for logs and finds the next
 * step; stepAfter relies on the range check in onboardingStepFromRawValue to end the sequence.
 */
#include "presentation/OnboardingStep.h"

namespace quonvera {

std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue >= kOnboardingStepCount) return std::nullopt;
    return static_cast<OnboardingStep>(rawValue);
}

const char* describe(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: return "welcome";
    case OnboardingStep::microphone: return "microphone";
    case OnboardingStep::accessibility: return "accessibility";
    case OnboardingStep::microphoneDevice: return "microphoneDevice";
    case OnboardingStep::complete: return "complete";
    }
    // Reached only for a value outside the listed steps, such as an unchecked cast.
    return "unknown";
}

// complete is 4, so 4 + 1 = 5 fails the range check and yields none.
std::optional<OnboardingStep> stepAfter(OnboardingStep step) { return onboardingStepFromRawValue(rawValue(step) + 1); }

}  // namespace quonvera
