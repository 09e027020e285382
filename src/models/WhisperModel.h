/*
 * The local speech model choices and their name conversions.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quonvera {

// The local speech models, in picker order.
enum class WhisperModel { tiny, base, small, medium, large, largeV3, largeV3Turbo };

// Iterated by whisperModelFromRawValue; a model missing here can be written but never read back.
inline constexpr std::array<WhisperModel, 7> kAllWhisperModels = {
    WhisperModel::tiny,  WhisperModel::base,    WhisperModel::small,       WhisperModel::medium,
    WhisperModel::large, WhisperModel::largeV3, WhisperModel::largeV3Turbo};

std::string_view rawValue(WhisperModel model);
std::optional<WhisperModel> whisperModelFromRawValue(std::string_view raw);
std::string_view displayName(WhisperModel model);

}  // namespace quonvera
