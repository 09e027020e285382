#pragma once

#include "core/Published.h"
#include "models/TranscriptItem.h"

#include <vector>

namespace quonvera {

// Keeps delivered transcripts. Main thread only.
class TranscriptHistoryServiceInterface {
public:
    virtual ~TranscriptHistoryServiceInterface() = default;
    // Queued: the item is stored by a block on the main queue.
    virtual void addItem(const TranscriptItem& item) = 0;
    // The history, newest first. Observers hear of each change before it is stored.
    virtual const Published<std::vector<TranscriptItem>>& publishedItems() const = 0;
    // Queued like addItem: removes every entry with the item's id.
    virtual void deleteItem(const TranscriptItem& item) = 0;
    // Queued like addItem: removes every entry.
    virtual void clearAll() = 0;
};

}  // namespace quonvera
