#include "plataforma/red.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

Socket escuchar(int puerto, int& puerto_real, std::string& error) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    // (1 s, 3 s, 7 s...) and some give up.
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

bool sin_bloqueo(Socket s) {
    const int banderas = ::fcntl(int(s), F_GETFL);
    return banderas >= 0 && ::fcntl(int(s), F_SETFL, banderas | O_NONBLOCK) == 0;
}

Socket aceptar_ya(Socket oyente, bool& fallo) {
    fallo = false;
    for (;;) {
        const int c = ::accept4(int(oyente), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c >= 0) return c;
        if (errno == EINTR) continue;
        // A connection that was reset before it was taken is simply gone; the next one may be there.
        if (errno == ECONNABORTED) continue;
        fallo = errno != EAGAIN && errno != EWOULDBLOCK;
        return SIN_SOCKET;
    }
}

long recibir_ya(Socket s, char* destino, std::size_t n) {
    for (;;) {
        const ssize_t r = ::recv(int(s), destino, n, 0);
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? ESPERA : FALLO;
    }
}

long enviar_ya(Socket s, const char* datos, std::size_t n) {
    for (;;) {
        const ssize_t r = ::send(int(s), datos, n, MSG_NOSIGNAL);
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? ESPERA : FALLO;
    }
}

void cerrar(Socket s) {
    if (s != SIN_SOCKET) ::close(int(s));
}

void esperar_varios(std::vector<Espera>& esperas, int espera_ms) {
    std::vector<pollfd> p(esperas.size());
    for (size_t i = 0; i < esperas.size(); ++i)
        p[i] = {int(esperas[i].s), short((esperas[i].leer ? POLLIN : 0) | (esperas[i].escribir ? POLLOUT : 0)), 0};
    int r;
    do {
        r = ::poll(p.data(), nfds_t(p.size()), espera_ms);
    } while (r < 0 && errno == EINTR);
    for (size_t i = 0; i < esperas.size(); ++i) esperas[i].lista = r > 0 && p[i].revents != 0;
}

Despertador::Despertador() {
    int extremos[2];
    if (::pipe2(extremos, O_NONBLOCK | O_CLOEXEC) != 0) return;
    lado_lectura_ = extremos[0];
    lado_escritura_ = extremos[1];
}

Despertador::~Despertador() {
    cerrar(lado_lectura_);
    cerrar(lado_escritura_);
}

void Despertador::despertar() {
    const char uno = 1;
    // A full pipe already holds a wake-up: the byte that did not fit is not needed.
    [[maybe_unused]] const ssize_t r = ::write(int(lado_escritura_), &uno, 1);
}

void Despertador::vaciar() {
    char b[64];
    while (::read(int(lado_lectura_), b, sizeof b) > 0) {
    }
}

}  // namespace plataforma
