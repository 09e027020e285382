#include "presentation/OnboardingStep.h"

namespace quonvera {

std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue) {
    if (rawValue < 0 || rawValue >= kOnboardingStepCount) return std::nullopt;
    return static_cast<OnboardingStep>(rawValue);
}

std::optional<OnboardingStep> stepAfter(OnboardingStep step) { return onboardingStepFromRawValue(rawValue(step) + 1); }

}  // namespace quonvera
