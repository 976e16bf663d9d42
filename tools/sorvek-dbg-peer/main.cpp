// sorvek-dbg-peer [--socket PATH] [--timeout MS] COMMANDS -- PLAYER ARGS...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tools/sorvek-dbg-peer/peer.h"

// Splits the arguments at "--" into its own options and the player's argv, reads the whole command
// file before anything is started, and hands both to RunPeer. Bad arguments or an unreadable
// command file give 2; otherwise the transcript goes to stdout and `ok` decides between 0 and 1.
int main(int argc, char** argv) {
    dbgpeer::TPeerOptions options;
    std::string commandFile;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--socket" && i + 1 < argc) {
            options.socket_path = argv[++i];
        } else if (a == "--timeout" && i + 1 < argc) {
            options.timeout_ms = std::atoi(argv[++i]);
        } else {
            commandFile = a;
        }
    }
    for (; i < argc; ++i) options.engine.push_back(argv[i]);
    if (commandFile.empty() || options.engine.empty()) {
        std::fprintf(stderr, "usage: sorvek-dbg-peer [--socket PATH] [--timeout MS] COMMANDS -- PLAYER ARGS...\n");
        return 2;
    }
    std::ifstream in(commandFile);
    if (!in) {
        std::fprintf(stderr, "sorvek-dbg-peer: cannot read %s\n", commandFile.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    options.commands = text.str();
    // The process id in the name keeps peers that run at the same time off each other's socket; an
    // empty TMPDIR counts as unset.
    if (options.socket_path.empty()) {
        const char* runtime = std::getenv("TMPDIR");
        options.socket_path = std::string(runtime && *runtime ? runtime : "/tmp") + "/sorvek-dbg-peer-" +
                              std::to_string(getpid());
    }
    bool ok = false;
    int code = -1;
    std::string transcript = dbgpeer::RunPeer(options, ok, code);
    std::fputs(transcript.c_str(), stdout);
    // The player's own exit code shows in the transcript only; a nonzero one does not clear ok.
    return ok ? 0 : 1;
}
