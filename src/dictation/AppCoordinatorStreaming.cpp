// The streaming dictation: live text while the user speaks, reconciled with the final
// transcript when the recording ends.

#include "dictation/AppCoordinator.h"

#include "core/Log.h"
#include "core/TypeableText.h"
#include "core/UnicodeText.h"

#include <system_error>
#include <utility>

namespace quonvera {
namespace {

// Strips only spaces and tabs from both ends, so newlines stay; an all-blank string becomes empty.
// Example: "  hi\t" gives "hi".
std::string trimHorizontalWhitespace(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Any removal error, including a file that is already gone, is discarded.
void removeFile(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

// The session state is created before the engines start, because the partial-text and revision
// handlers ignore every event while streaming_ is empty.
void AppCoordinator::startStreamingSession() {
    streaming_.emplace();
    services_.audioEngine->enableStreaming();
    services_.transcriptionEngine->startStreamingSession();
    services_.textInsertionService->startStreamingSession();
    postState(AppState::streamingTranscription());
    logLine("AppCoordinator: Starting streaming transcription");
}

// Only the new delta is typed, after making it typeable and trimming it, with one space added when
// something was typed before. typedText then takes the whole text, not a sum of pieces. Example:
// typedText "hello" and delta " world " type " world", then typedText becomes typeable("hello
// world").
void AppCoordinator::transcriptionEngineDidReceivePartialText(const std::string& text, const std::string& delta) {
    if (!streaming_ || delta.empty()) return;
    logLine("AppCoordinator: Streaming partial update - delta: '" + delta + "'");
    std::string piece = trimHorizontalWhitespace(typeableText(delta));
    if (piece.empty()) return;
    if (!streaming_->typedText.empty()) piece = std::string(" ") + piece;
    services_.textInsertionService->insertStreamingText(piece);
    streaming_->typedText = typeableText(text);
}

// Deletes every character typed so far in this session and types the revised text in its place, so
// typedText always matches what is on screen.
void AppCoordinator::transcriptionEngineDidReviseText(const std::string& oldText, const std::string& newText) {
    if (!streaming_) return;
    logLine("AppCoordinator: Streaming revision - '" + oldText + "' -> '" + newText + "'");
    const std::string revised = typeableText(newText);
    services_.textInsertionService->handleRevision(services_.textInsertionService->streamingInsertedCount(), revised);
    streaming_->typedText = revised;
}

// Requires an active session. typedText is frozen into typedTextAtEnd before streaming stops, and
// finishStreamingSession compares the final transcript against that snapshot. The path is kept so
// that the finish or cleanup step can delete or keep the recording.
void AppCoordinator::endStreamingRecording(const std::filesystem::path& file) {
    logLine("AppCoordinator: Streaming session ending, doing final transcription...");
    streaming_->typedTextAtEnd = streaming_->typedText;
    streaming_->recordingFile = file;
    services_.transcriptionEngine->endStreamingSession();
    services_.audioEngine->disableStreaming();
    postState(AppState::transcribing());
    services_.transcriptionEngine->transcribe(file);
}

// Reconciles the typed live text with the whole-file transcript. An empty final keeps what was
// typed, an empty stream types the final, a final that extends the stream types only its tail, an
// equal text is just committed, and any other difference replaces the typed text.
void AppCoordinator::finishStreamingSession(const std::string& receivedFinalText) {
    const std::string finalText = typeableText(receivedFinalText);
    const std::string streamed = streaming_->typedTextAtEnd;
    logLine("AppCoordinator: Handling streaming final transcription");
    logLine("AppCoordinator: Streamed text: '" + streamed + "'");
    logLine("AppCoordinator: Final text: '" + finalText + "'");
    auto& insertion = *services_.textInsertionService;

    // What counts as delivered is the final text, except when the final is empty and the streamed
    // text stands.
    std::string delivered = finalText;
    if (finalText.empty()) {
        insertion.commitStreamingSession();
        delivered = streamed;
    } else if (streamed.empty()) {
        insertion.commitStreamingSession();
        insertion.insertText(finalText);
    } else if (hasCanonicalPrefix(finalText, streamed) && characterCount(streamed) < characterCount(finalText)) {
        const std::string remainder = dropCharacters(finalText, characterCount(streamed));
        logLine("AppCoordinator: Appending remainder: '" + remainder + "'");
        insertion.insertText(remainder);
        insertion.commitStreamingSession();
    } else if (canonicallyEqual(finalText, streamed)) {
        insertion.commitStreamingSession();
    } else {
        logLine("AppCoordinator: Replacing streamed text with final transcription");
        insertion.undoStreamingInsertion();
        insertion.insertText(finalText);
    }
    lastTranscription_ = delivered;
    if (!delivered.empty()) addHistoryItem(delivered, true);

    // The path is copied out before reset() destroys the session that holds it.
    const auto file = streaming_->recordingFile;
    streaming_.reset();
    if (file) removeFile(*file);
    postState(AppState::idle());
}

// std::exchange clears streaming_ and takes the session in one step; value() throws if no session
// was active. Typed text is kept and recorded as the transcript, and with nothing typed the
// insertion is undone. The recording is kept for retry only when nothing was delivered and is
// otherwise deleted.
void AppCoordinator::cleanUpFailedStreamingSession() {
    const StreamingSession session = std::exchange(streaming_, std::nullopt).value();
    const std::string& delivered = session.typedTextAtEnd;
    if (!delivered.empty()) {
        services_.textInsertionService->commitStreamingSession();
        lastTranscription_ = delivered;
        addHistoryItem(delivered, true);
    } else {
        services_.textInsertionService->undoStreamingInsertion();
    }
    services_.transcriptionEngine->endStreamingSession();
    services_.audioEngine->disableStreaming();
    const auto& file = session.recordingFile;
    const bool nothingDelivered = delivered.empty();
    if (file && nothingDelivered)
        keepFailedRecording(*file);
    else if (file)
        removeFile(*file);
}

// The typed text is undone and the streaming engines stopped before the recording is cancelled,
// and the recording file is deleted once its path arrives.
void AppCoordinator::cancelStreamingSession() {
    logLine("AppCoordinator: Streaming session cancelled - undoing inserted text");
    services_.textInsertionService->undoStreamingInsertion();
    services_.transcriptionEngine->endStreamingSession();
    services_.audioEngine->disableStreaming();
    streaming_.reset();
    // Nothing is kept for Undo: the live text is already gone.
    services_.audioEngine->cancelRecording([](std::optional<std::filesystem::path> file) {
        if (file) removeFile(*file);
    });
    postState(AppState::cancelled());
    // The cancelled state stays visible for kStreamingCancelDisplayDuration, and then the state
    // returns to idle.
    services_.mainQueue.postAfter(kStreamingCancelDisplayDuration, lifetime_.guard([this] { setStateNow(AppState::idle()); }));
}

}  // namespace quonvera
