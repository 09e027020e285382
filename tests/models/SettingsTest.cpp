/*
 * Tests Settings: loading its single JSON record from a user-defaults store, saving it, and the
 * model and hotkey helpers around it. Comparisons go through snapshot, which parses encode(), so
 * whole settings objects are compared as JSON. A parameterised table changes one member of a
 * complete valid record at a time and states which members then differ. It shows that unreadable
 * text or a bad language or launchAtLogin member discards the whole record, while other bad
 * members fall back one by one to their defaults. Further tests cover the save format, a
 * save-and-load round trip, the order of notification and storage, model names, hotkey
 * descriptions and key names.
 */
#include "models/Settings.h"
#include "support/fakes/InMemoryUserDefaults.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quonvera {
namespace {

using nlohmann::json;

// A stored record with every member valid and different from the defaults.
json fullRecord() {
    // isRecordingHotkey is left out because encode omits it and load ignores it, so this record
    // equals a full snapshot.
    return json::parse(R"({"whisperModel":"small","language":"de","launchAtLogin":true,
        "hasCompletedOnboarding":true,"hasCompletedFirstLaunch":true,"selectedMicrophoneID":"mic-1",
        "showMenuBarIcon":false,"hotkeyMode":"modifiers",
        "hotkeyConfig":{"useControl":true,"useOption":false,"useCommand":true,"useShift":false,"useFn":false,"keyCode":9},
        "checkForUpdatesAutomatically":false,"downloadUpdatesAutomatically":true,"aiAutoFormat":false,
        "aiSmartCorrections":false,"aiCustomVocabulary":["Quonvera","X11"],"streamingTranscription":true})");
}

// The persisted fields as a JSON object, for comparing whole settings objects at once.
json snapshot(const Settings& settings) { return json::parse(settings.encode()); }

// The snapshot of a fresh Settings over an empty store is the expected result whenever a row says
// ALL.
json defaultsSnapshot() {
    InMemoryUserDefaults empty;
    return snapshot(Settings(empty));
}

TEST(SettingsTest, NothingStoredGivesTheDefaults) {
    InMemoryUserDefaults defaults;
    // load returns a handle used through -> and *; with nothing stored, every field holds its
    // default.
    auto settings = Settings::load(defaults);
    EXPECT_EQ(settings->whisperModel.get(), WhisperModel::largeV3Turbo);
    EXPECT_EQ(settings->language.get(), "en");
    EXPECT_FALSE(settings->launchAtLogin.get());
    EXPECT_FALSE(settings->hasCompletedOnboarding.get());
    EXPECT_FALSE(settings->hasCompletedFirstLaunch.get());
    EXPECT_FALSE(settings->selectedMicrophoneID.get().has_value());
    EXPECT_TRUE(settings->showMenuBarIcon.get());
    EXPECT_EQ(settings->hotkeyMode.get(), HotkeyMode::fnKey);
    // A default HotkeyConfig has every flag false and no key, which Descriptions shows reads as
    // None.
    EXPECT_EQ(settings->hotkeyConfig.get(), HotkeyConfig{});
    EXPECT_FALSE(settings->isRecordingHotkey.get());
    EXPECT_TRUE(settings->checkForUpdatesAutomatically.get());
    EXPECT_FALSE(settings->downloadUpdatesAutomatically.get());
    EXPECT_TRUE(settings->aiAutoFormat.get());
    EXPECT_TRUE(settings->aiSmartCorrections.get());
    EXPECT_TRUE(settings->aiCustomVocabulary.get().empty());
    EXPECT_FALSE(settings->streamingTranscription.get());
}

TEST(SettingsTest, AValidRecordLoadsWhole) {
    InMemoryUserDefaults defaults;
    // The record is stored as JSON text under kUserDefaultsKey, and its snapshot after loading
    // must match it member for member.
    defaults.setString(Settings::kUserDefaultsKey, fullRecord().dump());
    auto settings = Settings::load(defaults);
    EXPECT_EQ(snapshot(*settings), fullRecord());
}

// Each row changes one member of the full record and says which members then differ from it.
struct LoadRow {
    const char* what;
    std::function<void(json&)> change;  // applied to the full record; nullptr = store `raw`
    std::string raw;
    json expectedChanges;  // members that differ from the full record after loading; "ALL" = defaults
};

// gtest calls PrintTo to show a parameter, so a failing row prints its description instead of raw
// bytes.
void PrintTo(const LoadRow& c, std::ostream* out) { *out << c.what; }

// A JSON string sentinel, which can never equal one of the member objects the other rows list.
const json kAllDefaults = "ALL";

std::vector<LoadRow> loadRows() {
    // These helpers build change functions that capture the member name and value, so each row
    // fits on one line.
    auto erase = [](const char* member) { return [member](json& r) { r.erase(member); }; };
    auto set = [](const char* member, json value) { return [member, value](json& r) { r[member] = value; }; };
    auto setConfig = [](const char* member, json value) {
        return [member, value](json& r) { r["hotkeyConfig"][member] = value; };
    };
    // The fallback for a broken hotkeyConfig: every flag false and no keyCode member.
    const json noConfig = {{"useControl", false}, {"useOption", false}, {"useCommand", false},
                           {"useShift", false}, {"useFn", false}};
    // A null keyCode keeps the flags and drops only the key, while a keyCode above 65535,
    // negative, fractional or a string discards the whole config; 65535 itself is accepted. A
    // stored isRecordingHotkey changes nothing.
    return {
        {"not JSON", nullptr, "{not json", kAllDefaults},
        {"not an object", nullptr, "[1,2]", kAllDefaults},
        {"empty text", nullptr, "", kAllDefaults},
        {"language missing", erase("language"), "", kAllDefaults},
        {"language not a string", set("language", 5), "", kAllDefaults},
        {"launchAtLogin missing", erase("launchAtLogin"), "", kAllDefaults},
        {"launchAtLogin not a boolean", set("launchAtLogin", "yes"), "", kAllDefaults},
        {"unknown model", set("whisperModel", "large-v2"), "", {{"whisperModel", "large-v3-turbo"}}},
        {"model not a string", set("whisperModel", 3), "", {{"whisperModel", "large-v3-turbo"}}},
        {"model missing", erase("whisperModel"), "", {{"whisperModel", "large-v3-turbo"}}},
        {"onboarding flag wrong", set("hasCompletedOnboarding", 1), "", {{"hasCompletedOnboarding", false}}},
        {"first launch missing", erase("hasCompletedFirstLaunch"), "", {{"hasCompletedFirstLaunch", false}}},
        {"microphone null", set("selectedMicrophoneID", nullptr), "", {{"selectedMicrophoneID", nullptr}}},
        {"microphone not a string", set("selectedMicrophoneID", 7), "", {{"selectedMicrophoneID", nullptr}}},
        {"menu bar icon missing", erase("showMenuBarIcon"), "", {{"showMenuBarIcon", true}}},
        {"unknown hotkey mode", set("hotkeyMode", "double-tap"), "", {{"hotkeyMode", "fn"}}},
        {"config lacks useFn", [](json& r) { r["hotkeyConfig"].erase("useFn"); }, "", {{"hotkeyConfig", noConfig}}},
        {"config flag not boolean", setConfig("useShift", "no"), "", {{"hotkeyConfig", noConfig}}},
        {"config not an object", set("hotkeyConfig", "ctrl"), "", {{"hotkeyConfig", noConfig}}},
        {"key code null", setConfig("keyCode", nullptr), "",
         {{"hotkeyConfig", {{"useControl", true}, {"useOption", false}, {"useCommand", true}, {"useShift", false}, {"useFn", false}}}}},
        {"key code too large", setConfig("keyCode", 65536), "", {{"hotkeyConfig", noConfig}}},
        {"key code negative", setConfig("keyCode", -1), "", {{"hotkeyConfig", noConfig}}},
        {"key code fractional", setConfig("keyCode", 9.5), "", {{"hotkeyConfig", noConfig}}},
        {"key code a string", setConfig("keyCode", "9"), "", {{"hotkeyConfig", noConfig}}},
        {"key code largest", setConfig("keyCode", 65535), "",
         {{"hotkeyConfig", {{"useControl", true}, {"useOption", false}, {"useCommand", true}, {"useShift", false}, {"useFn", false}, {"keyCode", 65535}}}}},
        {"update flags wrong", [](json& r) { r["checkForUpdatesAutomatically"] = "x"; r["downloadUpdatesAutomatically"] = 0; }, "",
         {{"checkForUpdatesAutomatically", true}, {"downloadUpdatesAutomatically", false}}},
        {"AI flags missing", [](json& r) { r.erase("aiAutoFormat"); r.erase("aiSmartCorrections"); }, "",
         {{"aiAutoFormat", true}, {"aiSmartCorrections", true}}},
        {"vocabulary with a number", set("aiCustomVocabulary", json::array({"a", 1})), "", {{"aiCustomVocabulary", json::array()}}},
        {"vocabulary not an array", set("aiCustomVocabulary", "a,b"), "", {{"aiCustomVocabulary", json::array()}}},
        {"streaming wrong", set("streamingTranscription", nullptr), "", {{"streamingTranscription", false}}},
        {"unknown members ignored", set("isRecordingHotkey", true), "", json::object()},
    };
}

class SettingsLoadTest : public ::testing::TestWithParam<LoadRow> {};

TEST_P(SettingsLoadTest, FallsBackMemberByMember) {
    const LoadRow& row = GetParam();
    // Raw rows store their text as it is; change rows start from the full record, apply the change
    // and store the dump.
    std::string stored = row.raw;
    if (row.change) {
        json record = fullRecord();
        row.change(record);
        stored = record.dump();
    }
    InMemoryUserDefaults defaults;
    defaults.setString(Settings::kUserDefaultsKey, stored);
    auto settings = Settings::load(defaults);

    json expected = fullRecord();
    // The ALL sentinel replaces the whole expectation with the defaults; otherwise only the listed
    // members are overwritten in the full record.
    if (row.expectedChanges == kAllDefaults) {
        expected = defaultsSnapshot();
    } else {
        for (auto& [member, value] : row.expectedChanges.items()) expected[member] = value;
    }
    EXPECT_EQ(snapshot(*settings), expected) << row.what;
    EXPECT_FALSE(settings->isRecordingHotkey.get());
    // The stored text is compared after loading to show that fallbacks happen only in memory and
    // the bad record stays as written.
    EXPECT_EQ(defaults.stringForKey(Settings::kUserDefaultsKey), stored) << "loading never rewrites the record";
}

// caseName turns each row's description into the parameter name shown in the test output.
INSTANTIATE_TEST_SUITE_P(StoredRecords, SettingsLoadTest, ::testing::ValuesIn(loadRows()),
                         [](const auto& info) { return test::caseName(info.param.what); });

TEST(SettingsTest, SaveWritesNullMicrophoneAndOmitsAMissingKeyCode) {
    InMemoryUserDefaults defaults;
    Settings settings(defaults);
    // Only useControl is set and keyCode is nullopt, so the saved config must have no keyCode
    // member.
    settings.hotkeyConfig = HotkeyConfig{true, false, false, false, false, std::nullopt};
    settings.save();
    // Reading the literal key checks the storage key that save writes under.
    const json stored = json::parse(*defaults.stringForKey("com.quonvera.settings"));
    ASSERT_TRUE(stored.contains("selectedMicrophoneID"));
    EXPECT_TRUE(stored["selectedMicrophoneID"].is_null());
    EXPECT_FALSE(stored["hotkeyConfig"].contains("keyCode"));
    EXPECT_FALSE(stored.contains("isRecordingHotkey"));
    // Fifteen members: the sixteen fields checked in NothingStoredGivesTheDefaults minus
    // isRecordingHotkey, with selectedMicrophoneID present as null.
    EXPECT_EQ(stored.size(), 15u);
    EXPECT_EQ(stored["whisperModel"], "large-v3-turbo");
    EXPECT_EQ(stored["hotkeyMode"], "fn");
}

TEST(SettingsTest, SaveAndLoadRoundTripButRecordingTheHotkeyIsNeverStored) {
    InMemoryUserDefaults defaults;
    {
        Settings settings(defaults);
        settings.decode(fullRecord().dump());
        settings.isRecordingHotkey = true;
        // Non-ASCII text, a quote and a backslash check that encoding escapes them and loading
        // restores them byte for byte.
        settings.aiCustomVocabulary = std::vector<std::string>{"naïve", "日本語", "quote \" and \\"};
        settings.save();
    }
    // The first Settings is gone once its block closes, so this load reads only what save put in
    // the store.
    auto loaded = Settings::load(defaults);
    EXPECT_FALSE(loaded->isRecordingHotkey.get());
    EXPECT_EQ(loaded->aiCustomVocabulary.get(), (std::vector<std::string>{"naïve", "日本語", "quote \" and \\"}));
    // The config comes from the full record's hotkeyConfig: control and command with keyCode 9.
    EXPECT_EQ(loaded->hotkeyConfig.get(), (HotkeyConfig{true, false, true, false, false, 9}));
}

TEST(SettingsTest, ChangingAFieldNotifiesBeforeStoring) {
    InMemoryUserDefaults defaults;
    Settings settings(defaults);
    std::vector<std::pair<WhisperModel, WhisperModel>> seen;  // (delivered, stored)
    // skipCurrent leaves out the current value when subscribing, so the only delivery is the one
    // caused by the change below.
    auto subscription = settings.whisperModel.subscribe(
        [&](const WhisperModel& model) { seen.emplace_back(model, settings.whisperModel.get()); }, Delivery::skipCurrent);
    settings.whisperModel = WhisperModel::tiny;
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, WhisperModel::tiny);
    // During the callback get() still returns the old largeV3Turbo, so subscribers are told before
    // the new value is stored.
    EXPECT_EQ(seen[0].second, WhisperModel::largeV3Turbo);
}

TEST(WhisperModelTest, RawValuesAndDisplayNamesInPickerOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"tiny", "Tiny (fastest)"},        {"base", "Base (fast)"},
        {"small", "Small (balanced)"},     {"medium", "Medium (accurate)"},
        {"large", "Large (very accurate)"}, {"large-v3", "Large V3 (most accurate)"},
        {"large-v3-turbo", "Large V3 Turbo (recommended)"}};
    // kAllWhisperModels must hold exactly these seven in picker order, and each raw value must map
    // back to its model.
    ASSERT_EQ(kAllWhisperModels.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(kAllWhisperModels[i]), expected[i].first);
        EXPECT_EQ(displayName(kAllWhisperModels[i]), expected[i].second);
        EXPECT_EQ(whisperModelFromRawValue(expected[i].first), kAllWhisperModels[i]);
    }
    // Hotkey modes use short raw values, and these are the strings stored records hold.
    EXPECT_EQ(rawValue(HotkeyMode::fnKey), "fn");
    EXPECT_EQ(rawValue(HotkeyMode::customModifiers), "modifiers");
}

struct DescriptionRow {
    HotkeyConfig config;
    std::string compact;
    std::string words;
};

TEST(HotkeyConfigTest, Descriptions) {
    // Compact descriptions put symbols in the order control, option, shift, command, fn, then the
    // key, and the long form spells out the same order joined with plus signs; a code without a
    // table name reads as Key followed by the number.
    const std::vector<DescriptionRow> rows = {
        {{false, false, true, true, false, 9}, "⇧⌘V", "Shift+Command+V"},
        {{false, false, false, false, true, std::nullopt}, "fn", "Fn"},
        {{}, "None", "None"},
        {{false, false, false, false, false, 52}, "Key52", "Key52"},
        {{true, true, false, false, false, 49}, "⌃⌥Space", "Control+Option+Space"},
        {{true, true, true, true, true, 122}, "⌃⌥⇧⌘fnF1", "Control+Option+Shift+Command+Fn+F1"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.config.compactDescription(), row.compact);
        EXPECT_EQ(row.config.longDescription(), row.words);
    }
}

TEST(HotkeyConfigTest, KeyNameTable) {
    // The key table has 78 entries; codes missing from it, such as 10, 52 and 65535, print as Key
    // followed by the decimal code.
    EXPECT_EQ(keyNameTableSize(), 78u);
    const std::vector<std::pair<std::uint16_t, std::string>> samples = {
        {0, "A"},   {10, "Key10"}, {22, "6"},  {23, "5"},  {36, "↩"},  {42, "\\"}, {49, "Space"}, {51, "⌫"},
        {53, "⎋"},  {63, "fn"},    {76, "⌅"},  {96, "F5"}, {113, "F15"}, {117, "⌦"}, {121, "⇟"},  {126, "↑"},
        {52, "Key52"}, {65535, "Key65535"}};
    for (const auto& [code, label] : samples) EXPECT_EQ(keyName(code), label) << code;
}

}  // namespace
}  // namespace quonvera
