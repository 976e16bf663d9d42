/*
 * Runs a command script against a player over a Unix stream socket and collects a transcript.
 * RunPeer listens, spawns the player, accepts its connection, feeds the script to RunCommand line
 * by line and then reaps the child; Converse runs the same line loop over a socket that is already
 * connected. The commands share one Peer, and their reads go through ReadFrame and Take, so frames
 * that arrive while something else is awaited are still printed and answered. A failure clears
 * `ok`, which stops the script before its next line.
 */
#include "tools/sorvek-dbg-peer/peer.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern char** environ;

namespace dbgpeer {

namespace {

enum : uint32_t { kSend = 1, kReply = 2, kCopyData = 3 };

// The header is six little-endian 32-bit words: the five fields below in this order, then the
// payload length. In a reply, l holds the result.
struct Frame {
    uint32_t kind = 0;
    uint32_t message = 0;
    int32_t w = 0;
    int32_t l = 0;
    uint32_t seq = 0;
    std::vector<uint8_t> payload;
};

// ok is never set back to true once cleared. eof is set when recv fails or returns 0, not by a
// timeout or by "hang-up", so it tells a closed link from a silent one.
struct Peer {
    int fd = -1;
    pid_t child = -1;
    int32_t player_id = -1;
    int timeout_ms = 20000;
    uint32_t seq = 0;
    uint32_t last_string_token = 0;
    bool ok = true;
    bool eof = false;
    std::ostringstream out;
};

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The result travels in the signed w field with its bits unchanged, so large values print as
// negative: "123456789" gives 0xCBF43926, shown as w=-873187034.
uint32_t Crc(const std::string& text) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// Reads exactly n bytes or returns false. The deadline covers the whole read, so data that
// trickles in does not extend it, and the steady clock keeps changes of the system time out of it.
bool ReadAll(Peer& p, uint8_t* data, size_t n, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (n > 0) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left < 0) return false;
        pollfd pfd{p.fd, POLLIN, 0};
        int r = poll(&pfd, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        ssize_t got = recv(p.fd, data, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            p.eof = true;
            return false;
        }
        data += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// False means a closed link, a timeout or an oversized length. Header and payload each get the
// full timeout, so one frame can take up to twice timeout_ms.
bool ReadFrame(Peer& p, Frame& f) {
    if (p.fd < 0 || p.eof) return false;
    uint8_t h[24];
    if (!ReadAll(p, h, sizeof h, p.timeout_ms)) return false;
    f.kind = Le32(h);
    f.message = Le32(h + 4);
    f.w = static_cast<int32_t>(Le32(h + 8));
    f.l = static_cast<int32_t>(Le32(h + 12));
    f.seq = Le32(h + 16);
    uint32_t length = Le32(h + 20);
    // Checked before the payload is allocated: at most 1048576 bytes. The refused bytes stay
    // unread, so the stream cannot be used for further frames after this.
    if (length > (1u << 20)) return false;
    f.payload.assign(length, 0);
    return length == 0 || ReadAll(p, f.payload.data(), length, p.timeout_ms);
}

void WriteFrame(Peer& p, uint32_t kind, uint32_t message, int32_t w, int32_t l, uint32_t seq) {
    uint8_t h[24];
    Put32(h, kind);
    Put32(h + 4, message);
    Put32(h + 8, static_cast<uint32_t>(w));
    Put32(h + 12, static_cast<uint32_t>(l));
    Put32(h + 16, seq);
    Put32(h + 20, 0);
    // The peer's frames carry no payload, hence the length of 0 above. MSG_NOSIGNAL keeps a link
    // the player has closed from ending this process with SIGPIPE, and after "hang-up" nothing is
    // sent.
    if (p.fd >= 0) send(p.fd, h, sizeof h, MSG_NOSIGNAL);
}

// RunPeer uses the child's process id here, which differs between runs; the fixed word keeps it
// out of the transcript.
std::string WindowText(const Peer& p, int32_t w) {
    return w == p.player_id ? "player" : std::to_string(w);
}

// Prints a frame from the player; answers its own sends.
void Take(Peer& p, const Frame& f) {
    if (f.kind == kSend) {
        p.out << "<- SEND " << Hex(f.message) << " w=" << WindowText(p, f.w) << " l=" << f.l << "\n";
        // The answer repeats the message, w and seq of the send, with result 0, and is not itself
        // printed.
        WriteFrame(p, kReply, f.message, f.w, 0, f.seq);
    } else if (f.kind == kReply) {
        p.out << "<- REPLY " << Hex(f.message) << " result=" << f.l << "\n";
    } else if (f.kind == kCopyData && f.message == 0 && f.payload.size() == 72) {
        // A stop record is 64 bytes of name, 4 bytes that are expected to be zero and a 4-byte
        // line. strnlen allows for a name that fills all 64 bytes without a terminator. Nonzero
        // filler is noted in the transcript but does not fail the run.
        std::string name(reinterpret_cast<const char*>(f.payload.data()), strnlen(reinterpret_cast<const char*>(f.payload.data()), 64));
        bool zero = true;
        for (size_t i = 64; i < 68; ++i) zero = zero && f.payload[i] == 0;
        p.out << "<- COPYDATA 0 stop " << name << " " << static_cast<int32_t>(Le32(f.payload.data() + 68))
              << (zero ? "" : " (unset bytes not zero)") << " w=" << WindowText(p, f.w) << "\n";
    } else if (f.kind == kCopyData && f.message == 1 && f.payload.size() == 16) {
        const uint8_t* c = f.payload.data();
        uint32_t type = Le32(c + 4);
        p.out << "<- COPYDATA 1 cell key=" << Hex(Le32(c)) << " type=" << type << " scope=" << Le32(c + 8)
              << " payload=" << static_cast<int32_t>(Le32(c + 12)) << "\n";
        // Kept for a later "text" command without an argument; each further cell of type 2
        // replaces it.
        if (type == 2) p.last_string_token = Le32(c + 12);
    } else if (f.kind == kCopyData && f.message == 2) {
        std::string text(f.payload.begin(), f.payload.end());
        if (!text.empty() && text.back() == '\0') text.pop_back();
        p.out << "<- COPYDATA 2 text \"" << text << "\"\n";
    } else {
        // Also reached by a known record of the wrong size, such as a stop of 71 bytes.
        p.out << "<- frame kind " << f.kind << " " << Hex(f.message) << " of " << f.payload.size() << " bytes\n";
        p.ok = false;
    }
}

void Fail(Peer& p, const std::string& what) {
    p.out << "!! " << what << (p.eof ? " (link closed)" : "") << "\n";
    p.ok = false;
}

// Sends a message and reads until its reply.
void Call(Peer& p, uint32_t message, int32_t w, int32_t l) {
    uint32_t seq = ++p.seq;
    p.out << "-> SEND " << Hex(message) << " w=" << w << " l=" << l << "\n";
    WriteFrame(p, kSend, message, w, l, seq);
    Frame f;
    while (ReadFrame(p, f)) {
        Take(p, f);
        // Matching on seq, not on the message, keeps a reply to an earlier send, such as "exit",
        // from ending this wait. A stop record that comes before the reply is printed and used up
        // here, so a later "expect-stop" does not see it.
        if (f.kind == kReply && f.seq == seq) return;
    }
    Fail(p, "no reply to " + Hex(message));
}

// Take has already replied when this returns. Other frames on the way are printed and passed over,
// and each one starts the timeout afresh.
void Expect(Peer& p, uint32_t message) {
    Frame f;
    while (ReadFrame(p, f)) {
        Take(p, f);
        if (f.kind == kSend && f.message == message) return;
    }
    Fail(p, "expected " + Hex(message));
}

// The first stop record decides: one at another place fails at once instead of waiting for a
// better match. Frames that are not stops are passed over.
void ExpectStop(Peer& p, const std::string& object, int32_t line) {
    Frame f;
    while (ReadFrame(p, f)) {
        Take(p, f);
        if (f.kind != kCopyData || f.message != 0 || f.payload.size() != 72) continue;
        std::string name(reinterpret_cast<const char*>(f.payload.data()));
        if (name == object && static_cast<int32_t>(Le32(f.payload.data() + 68)) == line) return;
        return Fail(p, "expected a stop at " + object + " " + std::to_string(line));
    }
    Fail(p, "expected a stop at " + object + " " + std::to_string(line));
}

void WaitForLinkEnd(Peer& p) {
    Frame f;
    while (ReadFrame(p, f)) Take(p, f);
    // ReadFrame also returns false on a timeout, so only eof proves that the player closed the
    // link. If an earlier command already saw the close, this succeeds at once.
    if (!p.eof) Fail(p, "the link did not end");
}

// Runs one script line; blank lines and lines whose first word starts with "#" do nothing. A
// missing number leaves n at 0.
void RunCommand(Peer& p, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') return;
    std::string a;
    int32_t n = 0;
    if (word == "expect") {
        in >> a;
        Expect(p, static_cast<uint32_t>(std::stoul(a, nullptr, 16)));
    } else if (word == "break" || word == "unbreak") {
        in >> a >> n;
        Call(p, word == "break" ? 0xA004 : 0xA00C, static_cast<int32_t>(Crc(a)), n);
    } else if (word == "clear") {
        Call(p, 0xA005, 0, 0);
    } else if (word == "resume") {
        Call(p, 0xA003, 0, 0);
    } else if (word == "continue") {
        Call(p, 0xA00A, 0, 0);
    } else if (word == "step-over") {
        Call(p, 0xA007, 0, 0);
    } else if (word == "step-in") {
        Call(p, 0xA008, 0, 0);
    } else if (word == "step-deeper") {
        Call(p, 0xA009, 0, 0);
    } else if (word == "break-next") {
        Call(p, 0xA00D, 0, 0);
    } else if (word == "expect-stop") {
        in >> a >> n;
        ExpectStop(p, a, n);
    } else if (word == "query" || word == "payload") {
        in >> a;
        Call(p, word == "query" ? 0xA00E : 0xA013, static_cast<int32_t>(Crc(a)), 0);
    } else if (word == "local" || word == "local-payload") {
        in >> n;
        Call(p, word == "local" ? 0xA011 : 0xA012, n, 0);
    } else if (word == "text") {
        uint32_t token = p.last_string_token;
        // Base 0 takes the base from the prefix: "0x10" and "16" are both 16, while "010" is 8.
        // Message numbers are read as hex with or without "0x".
        if (in >> a) token = static_cast<uint32_t>(std::stoul(a, nullptr, 0));
        Call(p, 0xA00F, 0, static_cast<int32_t>(token));
    } else if (word == "send") {
        std::string w, l;
        in >> a >> w >> l;
        Call(p, static_cast<uint32_t>(std::stoul(a, nullptr, 16)), static_cast<int32_t>(std::stol(w, nullptr, 0)),
             static_cast<int32_t>(std::stol(l, nullptr, 0)));
    } else if (word == "exit") {
        p.out << "-> SEND A00B\n";
        // Sent without waiting for a reply, unlike the commands that use Call; a reply that does
        // come is printed by the next command that reads.
        WriteFrame(p, kSend, 0xA00B, 0, 0, ++p.seq);
    } else if (word == "hang-up") {
        p.out << "-- hang up\n";
        close(p.fd);
        // With -1, later reads fail, writes do nothing and RunPeer does not close the descriptor a
        // second time.
        p.fd = -1;
    } else if (word == "wait-exit") {
        WaitForLinkEnd(p);
    } else {
        Fail(p, "unknown command " + word);
    }
}

}  // namespace

int ListenOn(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the zeroed address supplies.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    // A socket file left at this path would make bind fail.
    unlink(path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The socket file gets its permissions from the umask at bind, so 0077 limits it to the owner.
    // The umask belongs to the whole process and is put back on success and failure alike.
    mode_t mask = umask(0077);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0;
    umask(mask);
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

int AcceptPlayer(int listener, int timeoutMs) {
    pollfd pfd{listener, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) != 1) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// The caller keeps ownership of fd; it stays open on return unless the script ran "hang-up".
std::string Converse(int fd, const std::string& commands, int timeoutMs, int32_t playerId, bool& ok) {
    Peer p;
    p.fd = fd;
    p.timeout_ms = timeoutMs;
    p.player_id = playerId;
    std::istringstream in(commands);
    std::string line;
    while (p.ok && std::getline(in, line)) RunCommand(p, line);
    ok = p.ok;
    return p.out.str();
}

namespace {

pid_t Start(const std::vector<std::string>& engine, const std::string& socketPath, uint32_t n) {
    std::vector<std::string> args = engine;
    args.push_back("/DEBUG:" + std::to_string(n));
    // Pointers are taken only once args is complete, since a later push_back could move the
    // strings; env and envp below follow the same order.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SORVEK_DEBUG_SOCKET=", 20) != 0) env.push_back(*e);
    // The inherited entry was dropped above, so the player finds just this one.
    env.push_back("SORVEK_DEBUG_SOCKET=" + socketPath);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first engine argument has to be a path to the
    // program.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// Waits for the player to end; kills it when it does not.
int Reap(Peer& p) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(p.timeout_ms);
    int status = 0;
    for (;;) {
        // WNOHANG with the 10 ms sleep below lets the loop watch its deadline, which a blocking
        // waitpid could not. After the kill, the blocking wait collects the child so that no
        // zombie stays.
        pid_t r = waitpid(p.child, &status, WNOHANG);
        if (r == p.child) break;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            Fail(p, "the player did not end");
            kill(p.child, SIGKILL);
            waitpid(p.child, &status, 0);
            return -1;
        }
        usleep(10000);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by a signal is reported as shells do: SIGSEGV, 11, gives 139. A player killed for
    // running past the deadline gives -1 instead.
    return 128 + WTERMSIG(status);
}

}  // namespace

// engineExitCode is left untouched when listening or starting fails. The listener has to exist
// before the player starts, or its connect could come too early.
std::string RunPeer(const TPeerOptions& options, bool& ok, int& engineExitCode) {
    Peer p;
    p.timeout_ms = options.timeout_ms;
    int listener = ListenOn(options.socket_path);
    if (listener < 0) {
        ok = false;
        return "!! cannot listen on " + options.socket_path + "\n";
    }
    p.child = Start(options.engine, options.socket_path, static_cast<uint32_t>(getpid()));
    if (p.child < 0) {
        close(listener);
        ok = false;
        return "!! cannot start " + (options.engine.empty() ? std::string("?") : options.engine[0]) + "\n";
    }
    p.player_id = static_cast<int32_t>(p.child);
    p.fd = AcceptPlayer(listener, p.timeout_ms);
    // One connection is all that is needed, so the listener and its file go before the script
    // runs, whether or not the player connected.
    close(listener);
    unlink(options.socket_path.c_str());
    if (p.fd < 0) {
        Fail(p, "the player did not connect");
    } else {
        std::istringstream commands(options.commands);
        std::string line;
        while (p.ok && std::getline(commands, line)) RunCommand(p, line);
    }
    // The child is reaped even after a failed script or a missing connection. The socket is still
    // open during this wait, unless "hang-up" closed it.
    engineExitCode = Reap(p);
    if (p.fd >= 0) close(p.fd);
    p.out << "-- player exit " << engineExitCode << "\n";
    ok = p.ok;
    return p.out.str();
}

}  // namespace dbgpeer
