// A process with known facts for the process-table tests:
//   proc_probe_child <file-to-hold-open> [more arguments...]
// Opens the file, listens on 127.0.0.1 (and ::1 on the same port when IPv6
// works), prints the port and a newline on standard output, then waits
// until it is killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int file = ::open(argv[1], O_RDONLY);
    if (file < 0) return 3;

    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) return 4;
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);

    // The same port over IPv6 must still be reported once.
    int s6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (s6 >= 0) {
        int one = 1;
        ::setsockopt(s6, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 a6{};
        a6.sin6_family = AF_INET6;
        a6.sin6_addr = in6addr_loopback;
        a6.sin6_port = htons(static_cast<unsigned short>(port));
        if (::bind(s6, reinterpret_cast<sockaddr*>(&a6), sizeof a6) != 0 || ::listen(s6, 4) != 0) ::close(s6);
    }
    // A connected-only socket pair and a pipe add nothing to ports or paths.
    int sp[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, sp);
    int pp[2];
    if (::pipe(pp) != 0) return 5;

    std::printf("%d\n", port);
    std::fflush(stdout);
    for (;;) ::pause();
}
