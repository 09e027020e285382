#include "services/StreamingTextTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quonvera {
namespace {

using Kind = StreamingTextChange::Kind;

struct TrackerCase {
    const char* name;
    std::vector<std::string> passes;  // the texts before the last one
    std::string last;
    Kind kind;
    std::string delta;
    std::string previous;
};

class StreamingTextTrackerTest : public testing::TestWithParam<TrackerCase> {};

TEST_P(StreamingTextTrackerTest, ClassifiesTheLastPassAgainstTheOneBefore) {
    StreamingTextTracker tracker;
    for (const auto& text : GetParam().passes) tracker.update(text);
    const StreamingTextChange change = tracker.update(GetParam().last);
    EXPECT_EQ(change.kind, GetParam().kind);
    EXPECT_EQ(change.delta, GetParam().delta);
    EXPECT_EQ(change.previous, GetParam().previous);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamingTextTrackerTest,
    testing::Values(TrackerCase{"first", {}, "Hello", Kind::first, "Hello", ""},
                    TrackerCase{"firstAfterEmptyPasses", {"", ""}, "Hi", Kind::first, "Hi", ""},
                    TrackerCase{"appended", {"Hello"}, "Hello world", Kind::appended, " world", ""},
                    // A pass that drops words is a revision, never a negative delta.
                    TrackerCase{"shortened", {"Hello world"}, "Hello", Kind::revised, "", "Hello world"},
                    TrackerCase{"rewritten", {"Hello"}, "Yellow", Kind::revised, "", "Hello"},
                    TrackerCase{"unchanged", {"Hello"}, "Hello", Kind::none, "", ""},
                    // An empty pass keeps the earlier text as the base of the next one.
                    TrackerCase{"emptyKeepsTheBase", {"Hello", ""}, "Hello there", Kind::appended, " there", ""}),
    [](const testing::TestParamInfo<TrackerCase>& info) { return std::string(info.param.name); });

TEST(StreamingTextTrackerResetTest, ANewSessionStartsFromNothing) {
    StreamingTextTracker tracker;
    tracker.update("Hello");
    tracker.reset();
    EXPECT_EQ(tracker.lastText(), "");
    EXPECT_EQ(tracker.update("Hello").kind, Kind::first);
}

}  // namespace
}  // namespace quonvera
