#include "cli/UnknownArgument.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "cli/Suggestion.h"
#include "platform/UserMessage.h"

namespace cli {

namespace {

const CLI::Option* FindOption(const CLI::App& app, std::string_view word) {
    for (const CLI::Option* option : app.get_options()) {
        const bool found = word.starts_with("--")
                               ? option->check_lname(std::string(word.substr(2)))
                               : option->check_sname(std::string(word.substr(1)));
        if (found) {
            return option;
        }
    }
    return nullptr;
}

bool TakesValue(const CLI::Option& option) {
    return option.get_type_size_max() > 0 && option.get_expected_min() > 0;
}

bool HasLongName(const CLI::App& app, std::string_view name) {
    return !name.starts_with('-') && FindOption(app, "--" + std::string(name)) != nullptr;
}

const CLI::App* FindCommand(const CLI::App& app, const std::string& word) {
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!command->get_name().empty() && command->check_name(word)) {
            return command;
        }
    }
    return nullptr;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!command->get_name().empty()) {
            names.push_back(command->get_name());
        }
    }
    return names;
}

int PositionalSlots(const CLI::App& app) {
    int slots = 0;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() && !option->nonpositional()) {
            // An open-ended list takes every word: one slot more than there can be words.
            slots = std::min(slots + option->get_items_expected_max(), 1 << 20);
        }
    }
    return slots;
}

// " for 'image create'", or nothing at the top.
std::string ForCommand(const std::string& path) {
    return path.empty() ? std::string() : " for '" + path + "'";
}

std::string UnknownOption(const CLI::App& app, const std::string& path, std::string_view word) {
    // "--prot=ttyD" and "-port" are both read as the name "prot"/"port" against the long names.
    std::string_view name = word.substr(0, word.find('='));
    const std::string shown(name);
    name.remove_prefix(std::min(name.find_first_not_of('-'), name.size()));
    std::vector<std::string> longNames;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& longName : option->get_lnames()) {
            longNames.push_back(longName);
        }
    }
    std::vector<std::string> closest = ClosestNames(name, longNames);
    // "-port" is one dash short of an exact name.
    if (closest.empty() && name.size() > 1) {
        for (const std::string& longName : longNames) {
            if (longName == name) {
                closest.push_back(longName);
            }
        }
    }
    std::string text = platform::Prefixed("unknown option '") + shown + "'" + ForCommand(path);
    if (!closest.empty()) {
        for (std::string& longName : closest) {
            longName.insert(0, "--");
        }
        return text + ": did you mean " + QuotedAlternatives(closest) + "?";
    }
    // "tolvane --port ttyUSB0 upload a.img": the option of a command, given before it.
    std::vector<std::string> owners;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!command->get_name().empty() && FindOption(*command, shown) != nullptr) {
            owners.push_back(command->get_name());
        }
    }
    if (!owners.empty()) {
        text += ": it is an option of " + QuotedAlternatives(owners) + ", to give after it";
    }
    return text;
}

std::string UnknownCommand(const CLI::App& app, const std::string& path, const std::string& word) {
    const std::vector<std::string> names = CommandNames(app);
    const std::vector<std::string> closest = ClosestNames(word, names);
    std::string text = platform::Prefixed("unknown command '") + word + "'" + ForCommand(path);
    if (!closest.empty()) {
        return text + ": did you mean " + QuotedAlternatives(closest) + "?";
    }
    text += "; the commands are ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    return text;
}

} // namespace

std::string DescribeUnknownArgument(const CLI::App& app, std::span<const std::string> args) {
    const CLI::App* command = &app;
    std::string path; // the commands entered so far, "image create"
    int positionals = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (command->get_allow_extras() || word == "--") {
            return {};
        }
        if (word.size() > 1 && word[0] == '-') {
            // One option, or a cluster of short ones whose first letter must be known.
            const std::string name =
                word.starts_with("--") ? word.substr(0, word.find('=')) : word.substr(0, 2);
            const CLI::Option* option = FindOption(*command, name);
            // "-port" would be "-p ort": on a line the parser refused, one dash was left out.
            if (option == nullptr || HasLongName(*command, word.substr(1))) {
                return UnknownOption(*command, path, word);
            }
            if (name == word && TakesValue(*option)) {
                ++i; // its value, whatever it looks like
            }
            continue;
        }
        if (const CLI::App* next = FindCommand(*command, word)) {
            command = next;
            path += (path.empty() ? "" : " ") + next->get_name();
            positionals = 0;
            continue;
        }
        if (positionals < PositionalSlots(*command)) {
            ++positionals;
            continue;
        }
        if (!CommandNames(*command).empty()) {
            return UnknownCommand(*command, path, word);
        }
        return {}; // one value too many: the parser says so
    }
    return {};
}

} // namespace cli
