#pragma once

#include <string>

namespace quonvera {

// How one streaming pass's text relates to the text of the pass before it.
struct StreamingTextChange {
    enum class Kind {
        none,      // empty or the same as before: nothing to show
        first,     // the first text of the session: `delta` is all of it
        appended,  // the earlier text plus `delta`
        revised,   // the earlier text (`previous`) was rewritten
    };
    Kind kind = Kind::none;
    std::string delta;
    std::string previous;
};

// Remembers the last text of a streaming dictation and classifies each new pass against it.
class StreamingTextTracker {
public:
    StreamingTextChange update(const std::string& newText);
    const std::string& lastText() const { return lastText_; }
    void reset() { lastText_.clear(); }

private:
    std::string lastText_;
};

}  // namespace quonvera
