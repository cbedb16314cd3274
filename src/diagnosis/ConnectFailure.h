#pragma once

#include <string>
#include <vector>

namespace cli {

// What a user is told when a port did not open with the errno value error: why, from what is
// known of its node (DescribePortOpenError), and for a port another program holds, who holds it
// where the system can tell. The command line prints these lines, the window prints them and
// shows them by the port field. Lines without line feeds, each beginning "tolvane: ".
std::vector<std::string> DescribeConnectFailure(const std::string& path, int error);

} // namespace cli
