/*
 * Starts the Python GTK field script with a state file and command-line flags built from the
 * options, and reads that file back as JSON on each query. state is the only reader; text and
 * isFocused wrap it.
 */
#include "support/GtkTextField.h"

#include "support/FileContents.h"

#include <nlohmann/json.hpp>

#include <map>
#include <vector>

namespace quonvera::test {
namespace {

const char* const systemPython = "/usr/bin/python3";  // the one with the GTK bindings

// The Python path, the script and the state file come first, then flags only for options that
// differ from the defaults; for example, selection {2, 5} adds "--select 2 5".
std::vector<std::string> fieldArguments(const std::filesystem::path& stateFile, const GtkTextFieldOptions& options) {
    std::vector<std::string> arguments{systemPython,
                                       (std::filesystem::path(QUONVERA_TEST_SUPPORT_DIR) / "gtk_text_field.py").string(),
                                       stateFile.string()};
    if (!options.text.empty()) arguments.insert(arguments.end(), {"--text", options.text});
    if (options.selection) {
        arguments.insert(arguments.end(), {"--select", std::to_string(options.selection->first),
                                           std::to_string(options.selection->second)});
    }
    if (options.password) arguments.push_back("--password");
    return arguments;
}

}  // namespace

// stateFile_ is declared before process_, so it has already been moved in when fieldArguments
// reads it.
GtkTextField::GtkTextField(std::filesystem::path stateFile, const GtkTextFieldOptions& options)
    : stateFile_(std::move(stateFile)),
      process_(fieldArguments(stateFile_, options),
               {.environment = options.accessible ? std::map<std::string, std::string>{}
                                                  : std::map<std::string, std::string>{{"NO_AT_BRIDGE", "1"}}}) {}

std::optional<FieldState> GtkTextField::state() const {
    try {
        // Missing, empty or half-written files, absent keys and values of the wrong type all throw
        // here and come back as nullopt.
        const auto json = nlohmann::json::parse(readFile(stateFile_));
        return FieldState{json.at("text"), json.at("cursor"), json.at("selection").at(0), json.at("selection").at(1),
                          json.at("focused")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string GtkTextField::text() const {
    const auto current = state();
    return current ? current->text : "<no state>";
}

bool GtkTextField::isFocused() const {
    const auto current = state();
    return current && current->focused;
}

}  // namespace quonvera::test
