/*
 * Returns the stored identifier, or stores a new UUID first; the lock keeps two concurrent first
 * calls from storing different ones.
 */
#include "services/InstallIDManager.h"

#include "core/Uuid.h"

namespace quonvera {

std::string InstallIDManager::installID() {
    std::lock_guard lock(mutex_);
    if (auto stored = defaults_.stringForKey(kUserDefaultsKey)) return *stored;
    std::string identifier = makeUuidString();
    defaults_.setString(kUserDefaultsKey, identifier);
    return identifier;
}

}  // namespace quonvera
