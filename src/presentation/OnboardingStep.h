#pragma once

#include <optional>

namespace quonvera {

// The onboarding's steps in the order the user passes them; there is no way back.
enum class OnboardingStep { welcome = 0, microphone = 1, accessibility = 2, microphoneDevice = 3, complete = 4 };

inline constexpr int kOnboardingStepCount = 5;

// None for a raw value outside 0 to 4.
std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue);
inline int rawValue(OnboardingStep step) { return static_cast<int>(step); }
// "welcome", "microphone", "accessibility", "microphoneDevice", "complete": for logs.
const char* describe(OnboardingStep step);
// The step after `step`; none after the last one.
std::optional<OnboardingStep> stepAfter(OnboardingStep step);

}  // namespace quonvera
