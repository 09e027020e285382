/*
 * Maps each application state kind to a tray icon name, an accessible description and a status
 * line; only the error case takes its text from the state.
 */
#include "presentation/TrayStatus.h"

namespace quonvera {

TrayStatus trayStatusFor(const AppState& state) {
    using Kind = AppState::Kind;
    switch (state.kind) {
    case Kind::idle: return {"idle", "Quonvera - Idle", "Status: Idle"};
    case Kind::recording: return {"recording", "Quonvera - Recording", "Status: Recording..."};
    case Kind::transcribing: return {"transcribing", "Quonvera - Transcribing", "Status: Transcribing..."};
    case Kind::streamingTranscription: return {"streaming", "Quonvera - Streaming", "Status: Streaming..."};
    case Kind::downloadingModel: return {"downloading", "Quonvera - Downloading", "Status: Downloading model..."};
    case Kind::cancelled: return {"cancelled", "Quonvera - Cancelled", "Status: Cancelled"};
    // The message is appended as given, so an empty one leaves "Error: ".
    case Kind::error: return {"error", "Quonvera - Error", "Error: " + state.message};
    }
    // Reached only for a kind outside the listed cases, which falls back to the idle look.
    return {"idle", "Quonvera - Idle", "Status: Idle"};
}

}  // namespace quonvera
