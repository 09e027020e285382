/*
 * Maps each WhisperModel to its stored settings string and to its picker label, and parses the
 * stored string back.
 */
#include "models/WhisperModel.h"

namespace quonvera {

// These strings are what Settings stores, not the catalog's recognizer identifiers. If one is
// changed, records saved with the old string load as large-v3-turbo.
std::string_view rawValue(WhisperModel model) {
    switch (model) {
        case WhisperModel::tiny: return "tiny";
        case WhisperModel::base: return "base";
        case WhisperModel::small: return "small";
        case WhisperModel::medium: return "medium";
        case WhisperModel::large: return "large";
        case WhisperModel::largeV3: return "large-v3";
        case WhisperModel::largeV3Turbo: return "large-v3-turbo";
    }
    // Reached only by a value outside the enumerators, which is given the turbo model's string.
    return "large-v3-turbo";
}

// Matches by calling rawValue for every model, so both directions use the same strings. A name
// with different case, such as "Large-V3", gives nullopt.
std::optional<WhisperModel> whisperModelFromRawValue(std::string_view raw) {
    for (WhisperModel model : kAllWhisperModels)
        if (rawValue(model) == raw) return model;
    return std::nullopt;
}

std::string_view displayName(WhisperModel model) {
    switch (model) {
        case WhisperModel::tiny: return "Tiny (fastest)";
        case WhisperModel::base: return "Base (fast)";
        case WhisperModel::small: return "Small (balanced)";
        case WhisperModel::medium: return "Medium (accurate)";
        case WhisperModel::large: return "Large (very accurate)";
        case WhisperModel::largeV3: return "Large V3 (most accurate)";
        case WhisperModel::largeV3Turbo: return "Large V3 Turbo (recommended)";
    }
    return "";
}

}  // namespace quonvera
