// sorvek-dbg-peer: a small debugger for tests. It listens on the link's
// socket, starts the player with "/DEBUG:<n>", runs a command file and prints
// every frame it sends and receives, decoded by its own code from
// docs/debugger-link.md (it shares nothing with the player's side).
//
// Command file, one command a line ("#" starts a comment):
//   expect MSG               wait for the player to send MSG (hex), reply 0
//   break OBJECT LINE        0xA004 with the CRC-32 of OBJECT
//   unbreak OBJECT LINE      0xA00C
//   clear                    0xA005
//   resume / continue        0xA003 / 0xA00A
//   step-over / step-in / step-deeper / break-next   0xA007 / 8 / 9 / 0xA00D
//   expect-stop OBJECT LINE  wait for a stop record at that place
//   query NAME               0xA00E with the CRC-32 of NAME
//   payload NAME             0xA013
//   local N / local-payload N   0xA011 / 0xA012
//   text [TOKEN]             0xA00F with the token (default: the last string cell)
//   send MSG W L             any message
//   exit                     0xA00B
//   hang-up                  close the socket at once (a debugger that dies)
//   wait-exit                read until the player closes the link
// After the commands the peer waits for the player to end and prints its
// exit code. It exits 0 when every command went as asked, 1 otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbgpeer {

struct TPeerOptions {
    std::string socket_path;             // where to listen
    std::string commands;                // the command file's text
    std::vector<std::string> engine;     // the player's argv (without /DEBUG)
    int timeout_ms = 20000;              // for every wait
};

// The parts, for tests that play the player in their own process: a
// listening socket (-1 on failure), one accepted player (-1 after the
// timeout), and the commands run over a connected socket, giving the
// transcript. playerId is what the player's window id reads as ("player").
int ListenOn(const std::string& path);
int AcceptPlayer(int listener, int timeoutMs);
std::string Converse(int fd, const std::string& commands, int timeoutMs, int32_t playerId, bool& ok);

// Runs everything and returns the transcript; `ok` tells whether every
// command went as asked and the player ended.
std::string RunPeer(const TPeerOptions& options, bool& ok, int& engineExitCode);

}  // namespace dbgpeer
