/*
 * Tests the audio device manager, which reads input devices and the default input uid from a
 * device catalog when it is created and publishes them as observable values. A change announced by
 * the catalog, on whatever thread, schedules a refresh on the main queue, so the published values
 * change only when that queue runs. The tests also cover lookup by uid, duplicate uids, logged
 * list and listener failures, and a refresh that was queued after its manager was destroyed.
 */
#include "core/Log.h"
#include "support/fakes/ManualMainQueue.h"
#include "support/fakes/FakeAudioDeviceCatalog.h"
#include "services/AudioDeviceManager.h"

#include <gtest/gtest.h>
#include <thread>

namespace quonvera {
namespace {

// Each device is given as a number, a uid and a display name; lookups go by the uid.
const AudioDevice builtIn{1, "alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo"};
const AudioDevice usb{9, "alsa_input.usb-Blue_Yeti-00.analog-stereo", "Yeti Stereo Microphone"};

TEST(AudioDeviceManagerTest, PublishesTheDevicesAndTheDefaultAtCreation) {
    ManualMainQueue queue;
    FakeAudioDeviceCatalog catalog;
    catalog.devices = {builtIn, usb};
    catalog.defaultUID = builtIn.uid;
    AudioDeviceManager manager(queue, catalog);
    EXPECT_EQ(manager.inputDevices().get(), (std::vector<AudioDevice>{builtIn, usb}));
    EXPECT_EQ(manager.defaultInputDeviceUID().get(), builtIn.uid);
    // Creating the manager registers a listener with the catalog.
    EXPECT_TRUE(catalog.isWatched());
    EXPECT_EQ(manager.deviceForUID(usb.uid), usb);
    EXPECT_EQ(manager.deviceForUID("nothing"), std::nullopt);
}

TEST(AudioDeviceManagerTest, WithOnlyOutputsTheListIsEmptyButTheDefaultIsStillPublished) {
    ManualMainQueue queue;
    FakeAudioDeviceCatalog catalog;
    // The catalog lists no inputs, yet its default uid is published as it is.
    catalog.defaultUID = "auto_null.monitor";
    AudioDeviceManager manager(queue, catalog);
    EXPECT_TRUE(manager.inputDevices().get().empty());
    EXPECT_EQ(manager.defaultInputDeviceUID().get(), "auto_null.monitor");
}

TEST(AudioDeviceManagerTest, DeviceChangesRefreshOnTheMainQueue) {
    ManualMainQueue queue;
    FakeAudioDeviceCatalog catalog;
    catalog.devices = {builtIn};
    catalog.defaultUID = builtIn.uid;
    AudioDeviceManager manager(queue, catalog);
    int updates = 0;
    // `skipCurrent` leaves out the value present at subscription, so only refreshes are counted.
    auto subscription = manager.inputDevices().subscribe([&](const auto&) { ++updates; }, Delivery::skipCurrent);

    catalog.devices.push_back(usb);
    // The change is announced from another thread, as the sound server would do it.
    std::thread serverThread([&] { catalog.announceChange(); });
    serverThread.join();
    EXPECT_EQ(manager.inputDevices().get().size(), 1u);  // not yet: only the main queue refreshes
    queue.runUntilIdle();
    EXPECT_EQ(manager.inputDevices().get(), (std::vector<AudioDevice>{builtIn, usb}));
    EXPECT_EQ(updates, 1);

    catalog.devices = {builtIn};
    catalog.defaultUID = std::nullopt;
    // Announcing from the test thread also waits for the queue; the refresh then clears both the
    // removed device and the default.
    catalog.announceChange();
    queue.runUntilIdle();
    EXPECT_EQ(manager.deviceForUID(usb.uid), std::nullopt);
    EXPECT_EQ(manager.defaultInputDeviceUID().get(), std::nullopt);
}

TEST(AudioDeviceManagerTest, AUidListedTwiceFindsTheFirst) {
    ManualMainQueue queue;
    FakeAudioDeviceCatalog catalog;
    // Both devices share a uid, and the lookup returns the one listed first.
    catalog.devices = {{3, "same", "First"}, {4, "same", "Second"}};
    AudioDeviceManager manager(queue, catalog);
    EXPECT_EQ(manager.deviceForUID("same")->name, "First");
}

TEST(AudioDeviceManagerTest, FailuresAreLoggedAndLeaveAnEmptyListOrNoListener) {
    ManualMainQueue queue;
    FakeAudioDeviceCatalog catalog;
    // The list failure leaves the device list empty and the watch failure leaves no listener, each
    // with its code in the log; the default uid is still read.
    catalog.listFailure = 6;
    catalog.watchFailure = 1;
    catalog.defaultUID = builtIn.uid;
    LogCapture log;
    AudioDeviceManager manager(queue, catalog);
    EXPECT_TRUE(manager.inputDevices().get().empty());
    EXPECT_EQ(manager.defaultInputDeviceUID().get(), builtIn.uid);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"AudioDeviceManager: Failed to get devices: 6",
                                                     "AudioDeviceManager: Failed to add property listener: 1"}));
    EXPECT_FALSE(catalog.isWatched());
}

TEST(AudioDeviceManagerTest, ARefreshQueuedForADestroyedManagerDoesNothing) {
    ManualMainQueue queue;
    FakeAudioDeviceCatalog catalog;
    {
        auto manager = std::make_unique<AudioDeviceManager>(queue, catalog);
        // The announcement queues a refresh, and the manager is destroyed before that refresh
        // runs.
        catalog.announceChange();
    }
    EXPECT_FALSE(catalog.isWatched());
    // A refresh that actually ran would now log a failure, so an empty log shows it was skipped.
    catalog.listFailure = 1;  // a refresh would log
    LogCapture log;
    queue.runUntilIdle();
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace quonvera
