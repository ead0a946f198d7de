#include "plataforma/red.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plataforma {

std::string ip_local_hacia(const std::string& destino) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return {};
    std::string ip;
    sockaddr_in remoto{};
    remoto.sin_family = AF_INET;
    remoto.sin_port = htons(80);
    if (::inet_pton(AF_INET, destino.c_str(), &remoto.sin_addr) == 1 &&
        ::connect(s, reinterpret_cast<const sockaddr*>(&remoto), sizeof remoto) == 0) {
        sockaddr_in local{};
        socklen_t largo = sizeof local;
        char texto[INET_ADDRSTRLEN] = {};
        if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &largo) == 0 &&
            ::inet_ntop(AF_INET, &local.sin_addr, texto, sizeof texto))
            ip = texto;
    }
    ::close(s);
    return ip;
}

namespace {

bool esperar(int s, short eventos, int espera_ms) {
    pollfd p{s, eventos, 0};
    for (;;) {
        const int r = ::poll(&p, 1, espera_ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

}  // namespace

Socket escuchar(int puerto, int& puerto_real, std::string& error) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = std::strerror(errno);
        return SIN_SOCKET;
    }
    // SO_REUSEADDR only lets a restart take a port its last run left in TIME_WAIT; a port another
    // process listens on is still refused. SO_REUSEPORT, which would share it, is never set.
    const int si = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_ANY);
    dir.sin_port = htons(static_cast<uint16_t>(puerto));
    // The largest backlog: with a short one, phones calling at once past it wait out SYN retries
    // (1 s, 3 s, 7 s...) and some give up, while the server answers one request at a time.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&dir), sizeof dir) != 0 || ::listen(s, SOMAXCONN) != 0) {
        error = std::strerror(errno);
        ::close(s);
        return SIN_SOCKET;
    }
    socklen_t largo = sizeof dir;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo);
    puerto_real = ntohs(dir.sin_port);
    return s;
}

Socket aceptar(Socket oyente, int espera_ms) {
    if (!esperar(int(oyente), POLLIN, espera_ms)) return SIN_SOCKET;
    const int c = ::accept4(int(oyente), nullptr, nullptr, SOCK_CLOEXEC);
    return c < 0 ? SIN_SOCKET : c;
}

long recibir(Socket s, char* destino, std::size_t n, int espera_ms) {
    if (!esperar(int(s), POLLIN, espera_ms)) return -1;
    for (;;) {
        const ssize_t r = ::recv(int(s), destino, n, 0);
        if (r < 0 && errno == EINTR) continue;
        return r < 0 ? -1 : long(r);
    }
}

bool enviar_todo(Socket s, const char* datos, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::send(int(s), datos, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        datos += r;
        n -= size_t(r);
    }
    return true;
}

void cerrar(Socket s) {
    if (s != SIN_SOCKET) ::close(int(s));
}

}  // namespace plataforma
