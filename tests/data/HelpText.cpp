/*
 * Runs a program with --help and sorts its text by layout: an unindented line opens a section, and
 * a line indented by exactly two spaces is an entry of it. ReadHelp passes the output of
 * ReadHelpText to ParseHelp, and AllCommands repeats that for each command it finds until no new
 * subcommands turn up. Nothing is cached, so each ReadHelp starts another child process.
 */
#include "data/HelpText.h"

#include <chrono>
#include <sstream>

#include "support/ChildProcess.h"

namespace data_test {

HelpText ParseHelp(const std::string& help) {
    HelpText text;
    std::istringstream lines(help);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != ' ') {
            section = line;
            continue;
        }
        // "  -o,--output OUT.img REQUIRED   text": the names are the first word, comma-separated.
        const std::size_t start = line.find_first_not_of(' ');
        // A blank line gives npos and is skipped here as well, before substr(2) could throw on a
        // line that short.
        if (start != 2) {
            continue; // a continuation line
        }
        // In "  -o,--output OUT.img" the next space is at 13, so 11 characters are taken:
        // "-o,--output". Without a later space the count is huge and substr stops at the line's
        // end.
        const std::string first = line.substr(2, line.find(' ', 2) - 2);
        if (section == "Options:") {
            std::istringstream names(first);
            for (std::string name; std::getline(names, name, ',');) {
                if (name.starts_with('-')) {
                    text.options.insert(name);
                }
            }
        } else if (section == "Subcommands:") {
            text.commands.insert(first);
        }
    }
    return text;
}

std::string ReadHelpText(const std::string& program, const std::vector<std::string>& command) {
    std::vector<std::string> args{program};
    args.insert(args.end(), command.begin(), command.end());
    args.push_back("--help");
    return test_support::RunChild(program, args, std::chrono::seconds(30)).out;
}

HelpText ReadHelp(const std::string& program, const std::vector<std::string>& command) {
    return ParseHelp(ReadHelpText(program, command));
}

std::vector<std::string> SectionTerms(const std::string& help, const std::string& section) {
    std::vector<std::string> terms;
    std::istringstream lines(help);
    bool inSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ') {
            inSection = line == section + ":";
        } else if (inSection && line.find_first_not_of(' ') == 2) {
            terms.push_back(line.substr(2));
        }
    }
    return terms;
}

std::vector<std::vector<std::string>> AllCommands(const std::string& tolvane) {
    std::vector<std::vector<std::string>> all{{}};
    // The list grows while it is walked, so the size is read anew each round and nested commands
    // get their turn.
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (const std::string& name : ReadHelp(tolvane, all[i]).commands) {
            std::vector<std::string> words = all[i];
            words.push_back(name);
            all.push_back(words);
        }
    }
    return all;
}

} // namespace data_test
