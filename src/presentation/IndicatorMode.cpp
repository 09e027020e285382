/*
 * Maps each app state to an indicator update: recording and streaming show with a fade-in and
 * reset the bars, transcribing and cancelled show without fading, a model download keeps what is
 * shown, and idle and error hide it.
 */
#include "presentation/IndicatorMode.h"

namespace quonvera {

IndicatorUpdate indicatorUpdateFor(const AppState& state) {
    using Kind = AppState::Kind;
    using Action = IndicatorUpdate::Action;
    switch (state.kind) {
    case Kind::recording: return {Action::show, IndicatorMode::recording, true, true};
    case Kind::transcribing: return {Action::show, IndicatorMode::transcribing, false, false};
    case Kind::streamingTranscription: return {Action::show, IndicatorMode::streaming, true, true};
    case Kind::downloadingModel: return {Action::keep, IndicatorMode::recording, false, false};
    case Kind::cancelled: return {Action::show, IndicatorMode::cancelled, false, false};
    case Kind::idle:
    case Kind::error: return {Action::hide, IndicatorMode::recording, false, false};
    }
    // A kind outside the listed cases falls through to the default update, which hides the
    // indicator.
    return {};
}

}  // namespace quonvera
