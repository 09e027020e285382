#pragma once

#include "core/BackgroundFileWriter.h"
#include "platform/UserDefaults.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace quonvera {

// User defaults kept in one JSON object file whose members are the keys. Values change in
// memory at once; the file is rewritten atomically (mode 0600) on a background writer, so a
// change never waits for the disk. A missing or empty file means nothing is stored. A file that
// cannot be read or parsed is moved aside (kept for the user, never overwritten) and nothing is
// stored; members whose values are not strings are kept as they are until a key of theirs is set
// or removed, and read as absent.
class JsonFileUserDefaults final : public UserDefaults {
public:
    explicit JsonFileUserDefaults(std::filesystem::path file);

    std::optional<std::string> stringForKey(const std::string& key) const override;
    void setString(const std::string& key, const std::string& value) override;
    void removeKey(const std::string& key) override;
    void removeAll() override;

    const std::filesystem::path& file() const { return file_; }
    // Waits until the file holds every change made so far.
    void flush() { writer_.flush(); }

private:
    void load();
    void setAsideUnreadableFile(const std::string& reason);
    void writeLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    nlohmann::json keptMembers_ = nlohmann::json::object();
    // False while an unreadable file that could not be moved aside is still in the way.
    bool mayWrite_ = true;
    bool folderReady_ = false;
    BackgroundFileWriter writer_{"UserDefaults: Could not save"};
};

}  // namespace quonvera
