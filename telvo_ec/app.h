#pragma once
// The converter's program: command line, start-up, checks and the per-file conversion loop.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/argparse.h"

namespace telvo_ec {

// The vehicle values exported when the command line asks for none ("acqdata" stands for the channel file).
extern const std::vector<std::string> default_export;

// The version text; when it cannot be obtained, the name of the folder that holds the executable.
std::string version_full();

// The last component of the executable's folder, links resolved ("/" itself for a program in the root).
std::string executable_folder_name();

// "Telvo Event Converter " and the version text.
std::string app_name(std::string_view version_full);

// The command line: patterns, export folder and the options, for the program named prog.
platform::ArgumentParser make_parser(std::string prog);

// The report of an error that ends the run, as written to standard error: its kind and its message (for a
// pattern error the message and then the pattern), one line with its line end.
std::string error_report(const std::exception_ptr& error);

// Runs the converter; returns the exit status. Never throws.
int run(int argc, char** argv);

}  // namespace telvo_ec
