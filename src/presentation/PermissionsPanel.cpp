/*
 * Holds the permission status and the keyboard-access problem text, both filled by refresh from
 * the injected checks; a microphone request refreshes again once answered, then runs the caller's
 * callback.
 */
#include "presentation/PermissionsPanel.h"

namespace quonvera {

PermissionsPanel::PermissionsPanel(PermissionChecks checks) : checks_(std::move(checks)) {}

void PermissionsPanel::refresh() {
    status_ = checks_.check();
    // The problem text is asked for only while accessibility is missing, so it is none whenever
    // access is granted.
    problem_ = status_.accessibility ? std::nullopt : checks_.keyboardAccessProblem();
}

void PermissionsPanel::requestMicrophone(std::function<void()> done) {
    // The answer may come after the window closed.
    checks_.requestMicrophoneAccess([this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](bool) {
        // alive_ is freed with the panel, so an answer arriving afterwards finds the weak pointer
        // expired and touches nothing.
        if (alive.expired()) return;
        refresh();
        if (done) done();
    });
}

void PermissionsPanel::openKeyboardAccessHelp() { checks_.openKeyboardAccessHelp(); }

}  // namespace quonvera
