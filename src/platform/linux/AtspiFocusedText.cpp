/*
 * Finds the focused element of the front window through the AT-SPI accessibility bus and wraps it
 * as a FocusedTextElement. focusedElement walks the desktop's applications and their active
 * windows. For each window it asks the Collection interface for one focused object, and falls back
 * to a depth-first walk when that interface is missing or fails. The walk draws on one budget
 * shared by every window. The element holds its own references to the accessible object and its
 * Text and EditableText interfaces. Each read or write is a separate bus request, bounded by the
 * timeouts set at construction.
 */
#include "platform/linux/AtspiFocusedText.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace quonvera {
namespace {

constexpr int kRequestTimeoutMs = 1000;
constexpr int kApplicationStartTimeoutMs = 3000;
// Caps the objects findFocused visits over one whole focusedElement search, summed across every
// window, so one huge tree cannot stall it.
constexpr int kMaxObjectsSearched = 2000;

// Releases the reference each atspi getter hands over, so every object lives exactly as long as
// its scope.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Owns the error of one request, if it failed.
class RequestError {
public:
    RequestError() = default;
    ~RequestError() { g_clear_error(&error_); }
    RequestError(const RequestError&) = delete;
    RequestError& operator=(const RequestError&) = delete;
    // Clears any earlier error before handing out the slot, so one RequestError can serve several
    // requests in turn and failed() reflects only the latest.
    GError** out() {
        g_clear_error(&error_);
        return &error_;
    }
    bool failed() const { return error_ != nullptr; }

private:
    GError* error_ = nullptr;
};

// A state set that cannot be read counts as lacking the state.
bool hasState(AtspiAccessible* object, AtspiStateType state) {
    GObjectPtr<AtspiStateSet> states{atspi_accessible_get_state_set(object)};
    return states && atspi_state_set_contains(states.get(), state);
}

// Depth first through the visible part of the tree below `object`.
GObjectPtr<AtspiAccessible> findFocused(AtspiAccessible* object, int& budget) {
    // `budget` counts down across the whole recursion. With 2000, the 2001st object visited
    // returns nothing, and once it is spent every further call returns at once, so the remaining
    // loops end quickly.
    if (--budget < 0) {
        return nullptr;
    }
    if (hasState(object, ATSPI_STATE_FOCUSED)) {
        // Returned with a reference of its own, because the caller's pointer to `object` is
        // released when the caller's scope ends.
        return GObjectPtr<AtspiAccessible>{static_cast<AtspiAccessible*>(g_object_ref(object))};
    }
    // Lists and tables that manage their descendants may have thousands of rows; their text
    // cells are not where a user types.
    if (hasState(object, ATSPI_STATE_MANAGES_DESCENDANTS)) {
        return nullptr;
    }
    RequestError error;
    const gint count = atspi_accessible_get_child_count(object, error.out());
    // A failed child request ends the loop for this object. Missing children and children not
    // showing are skipped, so hidden subtrees are never entered.
    for (gint i = 0; i < count && !error.failed(); ++i) {
        GObjectPtr<AtspiAccessible> child{atspi_accessible_get_child_at_index(object, i, error.out())};
        if (!child || !hasState(child.get(), ATSPI_STATE_SHOWING)) {
            continue;
        }
        if (auto focused = findFocused(child.get(), budget)) {
            return focused;
        }
    }
    return nullptr;
}

// Asks the application to search its own tree in one request (the Collection interface). The
// first value is false when the application cannot answer that way.
std::pair<bool, GObjectPtr<AtspiAccessible>> findFocusedThroughCollection(AtspiAccessible* window) {
    GObjectPtr<AtspiCollection> collection{atspi_accessible_get_collection_iface(window)};
    if (!collection) {
        return {false, nullptr};
    }
    // A rule over the single state FOCUSED; the attribute, role and interface criteria are left
    // empty.
    GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    const AtspiStateType focused = ATSPI_STATE_FOCUSED;
    g_array_append_val(wanted, focused);
    GObjectPtr<AtspiStateSet> states{atspi_state_set_new(wanted)};
    g_array_free(wanted, TRUE);
    GObjectPtr<AtspiMatchRule> rule{atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                         ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                         nullptr, ATSPI_Collection_MATCH_ALL, FALSE)};
    RequestError error;
    // Asks for at most one match, in canonical order, searching the whole subtree.
    GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                   1, TRUE, error.out());
    if (error.failed() || !matches) {
        if (matches) {
            g_array_free(matches, TRUE);
        }
        return {false, nullptr};
    }
    GObjectPtr<AtspiAccessible> found;
    // The array holds a reference to each match. The first non-null match is kept, and any others
    // are released. An empty array gives {true, nullptr}: the application answered that nothing is
    // focused, so no tree walk follows.
    for (guint i = 0; i < matches->len; ++i) {
        auto* match = g_array_index(matches, AtspiAccessible*, i);
        if (!found && match) {
            found.reset(match);
        } else if (match) {
            g_object_unref(match);
        }
    }
    g_array_free(matches, TRUE);
    return {true, std::move(found)};
}

class AtspiFocusedTextElement : public FocusedTextElement {
public:
    explicit AtspiFocusedTextElement(GObjectPtr<AtspiAccessible> object)
        : object_(std::move(object)),
          text_(atspi_accessible_get_text_iface(object_.get())),
          editable_(atspi_accessible_get_editable_text_iface(object_.get())) {}

    // Nothing for an element lacking either interface, for a password field, or when any request
    // fails. Otherwise it returns the whole text, from offset 0 to the character count.
    std::optional<std::string> value() override {
        RequestError error;
        if (!text_ || !editable_ || atspi_accessible_get_role(object_.get(), error.out()) == ATSPI_ROLE_PASSWORD_TEXT ||
            error.failed()) {
            return std::nullopt;
        }
        const gint count = atspi_text_get_character_count(text_.get(), error.out());
        if (error.failed() || count < 0) {
            return std::nullopt;
        }
        gchar* contents = atspi_text_get_text(text_.get(), 0, count, error.out());
        if (error.failed() || !contents) {
            g_free(contents);
            return std::nullopt;
        }
        std::string value(contents);
        g_free(contents);
        return value;
    }

    // Only the first selection counts, and its ends are ordered. A selection made backwards, from
    // offset 9 to 4, gives location 4 and length 5. With no selection, the caret is a range of
    // length 0.
    std::optional<TextRange> selectedRange() override {
        if (!text_) {
            return std::nullopt;
        }
        RequestError error;
        const gint selections = atspi_text_get_n_selections(text_.get(), error.out());
        if (error.failed()) {
            return std::nullopt;
        }
        if (selections > 0) {
            AtspiRange* range = atspi_text_get_selection(text_.get(), 0, error.out());
            if (error.failed() || !range) {
                g_free(range);
                return std::nullopt;
            }
            const gint start = std::min(range->start_offset, range->end_offset);
            const gint end = std::max(range->start_offset, range->end_offset);
            g_free(range);
            return TextRange{start, end - start};
        }
        const gint caret = atspi_text_get_caret_offset(text_.get(), error.out());
        if (error.failed() || caret < 0) {
            return std::nullopt;
        }
        return TextRange{caret, 0};
    }

    // Replaces the entire contents; true only when the request reports success without an error.
    bool setValue(const std::string& text) override {
        if (!editable_) {
            return false;
        }
        RequestError error;
        const gboolean written = atspi_editable_text_set_text_contents(editable_.get(), text.c_str(), error.out());
        return written && !error.failed();
    }

    // The offset is narrowed to gint, and any failure is dropped.
    void setCaret(std::int64_t offset) override {
        if (text_) {
            RequestError error;
            atspi_text_set_caret_offset(text_.get(), static_cast<gint>(offset), error.out());
        }
    }

private:
    GObjectPtr<AtspiAccessible> object_;
    GObjectPtr<AtspiText> text_;
    GObjectPtr<AtspiEditableText> editable_;
};

}  // namespace

AtspiFocusedText::AtspiFocusedText() {
    // 0: connected now; 1: already connected by another part of the process.
    initialised_ = atspi_init() <= 1;
    // Timeouts are set only on a working connection; without one, every later call reports
    // unavailable or nothing.
    if (initialised_) {
        atspi_set_timeout(kRequestTimeoutMs, kApplicationStartTimeoutMs);
    }
}

bool AtspiFocusedText::isAvailable() {
    return initialised_ && atspi_get_a11y_bus() != nullptr;
}

// Applications in desktop order, then their ACTIVE windows in order; the first focused object
// found is wrapped, even if it has no text interface, in which case value gives nothing.
std::unique_ptr<FocusedTextElement> AtspiFocusedText::focusedElement() {
    if (!initialised_) {
        return nullptr;
    }
    GObjectPtr<AtspiAccessible> desktop{atspi_get_desktop(0)};
    if (!desktop) {
        return nullptr;
    }
    // States and children change without this process running the event loop that would
    // update the cache; ask the applications afresh.
    atspi_accessible_clear_cache(desktop.get());
    int budget = kMaxObjectsSearched;
    RequestError error;
    const gint applications = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (gint a = 0; a < applications && !error.failed(); ++a) {
        RequestError applicationError;  // one application that went away does not end the search
        GObjectPtr<AtspiAccessible> application{
            atspi_accessible_get_child_at_index(desktop.get(), a, applicationError.out())};
        if (!application) {
            continue;
        }
        RequestError windowError;
        const gint windows = atspi_accessible_get_child_count(application.get(), windowError.out());
        // A failed window request ends only this application's window loop.
        for (gint w = 0; w < windows && !windowError.failed(); ++w) {
            GObjectPtr<AtspiAccessible> window{
                atspi_accessible_get_child_at_index(application.get(), w, windowError.out())};
            if (!window || !hasState(window.get(), ATSPI_STATE_ACTIVE)) {
                continue;
            }
            // The tree walk runs only when the application cannot answer through Collection, and
            // it spends from the shared budget.
            auto [answered, focused] = findFocusedThroughCollection(window.get());
            if (!answered) {
                focused = findFocused(window.get(), budget);
            }
            if (focused) {
                return std::make_unique<AtspiFocusedTextElement>(std::move(focused));
            }
        }
    }
    return nullptr;
}

}  // namespace quonvera
