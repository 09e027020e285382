/*
 * Keeps string settings in memory under a mutex and mirrors them to one JSON file. The constructor
 * runs load once, which fills values_ and moves an unreadable file aside. Each setter changes the
 * maps and calls writeLocked, which merges the kept non-string members with values_ and hands the
 * text to the background writer. mayWrite_ blocks writes while an unreadable file could not be
 * moved, until removeAll clears it.
 */
#include "platform/linux/JsonFileUserDefaults.h"

#include "core/AtomicFile.h"
#include "core/Log.h"
#include "core/StoredFileReader.h"

#include <chrono>
#include <system_error>

namespace quonvera {
namespace fs = std::filesystem;

namespace {

// "defaults.json.unreadable-1765540000", with "-2", "-3", ... added when that name is taken.
fs::path unreadableFileName(const fs::path& file) {
    // The stamp is in whole seconds since the epoch, so two failures in the same second need the
    // numbered suffix.
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    fs::path base = file;
    base += ".unreadable-" + std::to_string(stamp);
    fs::path candidate = base;
    std::error_code ignored;
    // symlink_status makes even a dangling symbolic link count as taken. The first clash tries the
    // suffix -2.
    for (int suffix = 2; fs::exists(fs::symlink_status(candidate, ignored)); ++suffix) {
        candidate = base;
        candidate += "-" + std::to_string(suffix);
    }
    return candidate;
}

}  // namespace

JsonFileUserDefaults::JsonFileUserDefaults(fs::path file) : file_(std::move(file)) { load(); }

void JsonFileUserDefaults::load() {
    for (const auto& stale : removeStaleTemporaryFiles(file_))
        logLine("UserDefaults: Removed the stale temporary file " + stale.string());
    auto text = readStoredFile(file_);
    if (!text) {
        // A missing file is the normal first run and is left alone; any other read error sets the
        // file aside.
        if (!text.error().missing) setAsideUnreadableFile(text.error().text);
        return;
    }
    if (text.value().empty()) return;
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text.value());
    } catch (const nlohmann::json::exception& error) {
        setAsideUnreadableFile(error.what());
        return;
    }
    if (!json.is_object()) {
        setAsideUnreadableFile("it does not hold a JSON object");
        return;
    }
    for (auto& [key, value] : json.items()) {
        if (value.is_string()) {
            values_[key] = value.get<std::string>();
        } else {
            logLine("UserDefaults: Keeping " + key + " of " + file_.string() +
                    " as it is without reading it: its value is not a string");
            // Non-string members are kept untouched so that writeLocked writes them back;
            // stringForKey does not see them.
            keptMembers_[key] = std::move(value);
        }
    }
}

// Keeps a file that cannot be read for the user rather than overwriting it at the next change.
void JsonFileUserDefaults::setAsideUnreadableFile(const std::string& reason) {
    const fs::path aside = unreadableFileName(file_);
    std::error_code error;
    fs::rename(file_, aside, error);
    if (error) {
        // The file is still in place and a write would overwrite it, so later writes are refused
        // until removeAll.
        mayWrite_ = false;
        logLine("UserDefaults: Could not read " + file_.string() + " (" + reason + "), starting with nothing stored;" +
                " it could not be moved aside either (" + error.message() + "), so it is not overwritten");
        return;
    }
    logLine("UserDefaults: Could not read " + file_.string() + " (" + reason +
            "), starting with nothing stored; the file was moved to " + aside.string());
}

std::optional<std::string> JsonFileUserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void JsonFileUserDefaults::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    // Setting a key whose stored value was not a string drops the kept member, so the new string
    // takes its place in the file.
    if (keptMembers_.erase(key) > 0)
        logLine("UserDefaults: Replacing " + key + ", whose stored value was not a string");
    values_[key] = value;
    writeLocked();
}

void JsonFileUserDefaults::removeKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    // The code uses + rather than || so that both maps are erased. The file is rewritten only when
    // something was removed.
    const bool removed = values_.erase(key) + keptMembers_.erase(key) > 0;
    if (removed) writeLocked();
}

void JsonFileUserDefaults::removeAll() {
    std::lock_guard lock(mutex_);
    values_.clear();
    keptMembers_ = nlohmann::json::object();
    mayWrite_ = true;  // the user asked for the stored file to go, unreadable or not
    writer_.remove(file_);
}

void JsonFileUserDefaults::writeLocked() {
    if (!mayWrite_) {
        logLine("UserDefaults: Not saving " + file_.string() + ": the unreadable file there is kept");
        return;
    }
    // Kept members go in first and the strings on top; setString has already erased any kept
    // member with the same key.
    nlohmann::json json = keptMembers_;
    for (const auto& [key, value] : values_) json[key] = value;
    const auto folder = file_.parent_path();
    // The folder is prepared once per object. It is created with owner-only permissions if
    // missing, and marked ready even if that fails, so it is not tried again.
    if (!folderReady_ && !folder.empty()) {
        std::error_code error;
        if (!fs::exists(folder, error)) {
            fs::create_directories(folder, error);
            fs::permissions(folder, fs::perms::owner_all, error);
        }
        folderReady_ = true;
    }
    // The output is compact, invalid UTF-8 is replaced instead of throwing, and the file gets mode
    // 0600.
    writer_.write(file_, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 0600);
}

}  // namespace quonvera
