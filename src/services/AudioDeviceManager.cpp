/*
 * Publishes the catalog's input devices and default input UID, reading both at construction and
 * again whenever the catalog reports a change. Change notifications are posted to the main queue
 * and pass through a lifetime guard, so a refresh queued after destruction does nothing.
 */
#include "services/AudioDeviceManager.h"

#include "core/Log.h"

#include <algorithm>

namespace quonvera {

AudioDeviceManager::AudioDeviceManager(MainQueue& mainQueue, AudioDeviceCatalog& catalog)
    : mainQueue_(mainQueue), catalog_(catalog) {
    refreshDevices();
    startListening();
}

AudioDeviceManager::~AudioDeviceManager() {
    // Ends the listener before the members it reaches are gone.
    deviceListener_.reset();
}

void AudioDeviceManager::refreshDevices() {
    auto devices = catalog_.inputDevices();
    // A failed read is logged and publishes an empty list, while the default UID is still read and
    // published.
    if (!devices) logLine("AudioDeviceManager: Failed to get devices: " + std::to_string(devices.error()));
    inputDevices_.set(devices ? std::move(devices.value()) : std::vector<AudioDevice>{});
    defaultInputDeviceUID_.set(catalog_.defaultInputDeviceUID());
}

std::optional<AudioDevice> AudioDeviceManager::deviceForUID(const std::string& uid) const {
    const auto& devices = inputDevices_.get();
    // Matches on the uid member and returns a copy of the device.
    const auto found = std::ranges::find(devices, uid, &AudioDevice::uid);
    if (found == devices.end()) return std::nullopt;
    return *found;
}

void AudioDeviceManager::startListening() {
    MainQueue* queue = &mainQueue_;
    auto listener = catalog_.watchDeviceChanges([queue, refresh = lifetime_.guard([this] { refreshDevices(); })] {
        // The callback only posts the guarded refresh, so refreshDevices itself runs on the main
        // queue.
        queue->post(refresh);
    });
    // Without a listener the lists stay as first read until refreshDevices is called directly.
    if (!listener) {
        logLine("AudioDeviceManager: Failed to add property listener: " + std::to_string(listener.error()));
        return;
    }
    deviceListener_.emplace(std::move(listener.value()));
}

}  // namespace quonvera
