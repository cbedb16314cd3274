#include "cli/HelpCommand.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/ExitCodes.h"
#include "cli/HelpText.h"
#include "cli/UnknownArgument.h"
#include "platform/UserMessage.h"

namespace {

const CLI::App* FindCommand(const CLI::App& app, const std::string& word) {
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!command->get_name().empty() && command->get_name() != "help" &&
            command->check_name(word)) {
            return command;
        }
    }
    return nullptr;
}

} // namespace

void RegisterHelpCommand(CLI::App& app, int& exitCode) {
    auto words = std::make_shared<std::vector<std::string>>();
    CLI::App* help = app.add_subcommand("help", "Show a command's help: tolvane help upload");
    help->add_option("COMMAND", *words, "The command, e.g. upload or image create")
        ->type_name("COMMAND");
    cli::HelpSections sections;
    sections.about = "The same as tolvane COMMAND --help.";
    sections.exitStatus = {{"0", "The help was written."},
                           {"1", "Standard output could not be written."},
                           {"64", "No such command."}};
    sections.environment = cli::NoEnvironment();
    sections.files = cli::DocumentationFiles();
    sections.examples = {{"tolvane help upload", "Every option of the upload."},
                         {"tolvane help image create", "A nested command's help."}};
    help->footer(cli::FormatHelpFooter(sections));
    help->callback([&app, words, &exitCode] {
        const CLI::App* shown = &app;
        std::string path = app.get_name();
        for (const std::string& word : *words) {
            shown = FindCommand(*shown, word);
            if (shown == nullptr) {
                // Named as a mistyped command is: "did you mean 'upload'?".
                std::string why = cli::DescribeUnknownArgument(app, *words);
                if (why.empty()) {
                    why = platform::Prefixed("no command '") + word + "'";
                }
                platform::WriteErrorLine(cli::WithHelpPointer(why));
                exitCode = cli::kExitUsage;
                return;
            }
            path += " " + shown->get_name();
        }
        // Through the formatter: App::help() would show the help of the command running now.
        std::cout << shown->get_formatter()->make_help(shown, path, CLI::AppFormatMode::Normal);
        exitCode = std::cout.flush() ? cli::kExitOk : cli::kExitFailure;
    });
}
