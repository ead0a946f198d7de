// Winsock versions of the outward-address lookup and of the phone server's socket calls.
#include "plataforma/red.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

namespace plataforma {
namespace {

// Winsock is started once for the life of the program.
bool winsock() {
    // A function-local static is initialised once even when threads arrive together, so WSAStartup
    // runs on the first call and later calls return the stored result. A failed start is
    // remembered too and is not tried again.
    static const bool listo = [] {
        WSADATA wsa;
        return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    return listo;
}

// Turns a Winsock error code into the system's own text. Inserts are ignored because no arguments
// are passed for them, and the zeroed buffer yields an empty string when the system has no text
// for the code.
std::string mensaje_del_sistema(int codigo) {
    char texto[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(codigo), 0, texto,
                   sizeof texto, nullptr);
    return texto;
}

}  // namespace

std::string ip_local_hacia(const std::string& destino) {
    if (!winsock()) return {};
    std::string ip;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) {
        sockaddr_in remoto{};
        remoto.sin_family = AF_INET;
        remoto.sin_port = htons(80);
        // inet_pton returns 1 only for a well-formed dotted address, so a host name or a malformed
        // string skips the connect and the result stays empty.
        if (::inet_pton(AF_INET, destino.c_str(), &remoto.sin_addr) == 1 &&
            ::connect(s, reinterpret_cast<const sockaddr*>(&remoto), sizeof remoto) == 0) {
            sockaddr_in local{};
            int largo = sizeof local;
            char texto[INET_ADDRSTRLEN] = {};
            if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &largo) == 0 &&
                ::inet_ntop(AF_INET, &local.sin_addr, texto, sizeof texto))
                ip = texto;
        }
        ::closesocket(s);
    }
    return ip;
}

Socket escuchar(int puerto, int& puerto_real, std::string& error) {
    if (!winsock()) {
        error = "Winsock no arrancó.";
        return SIN_SOCKET;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = mensaje_del_sistema(WSAGetLastError());
        return SIN_SOCKET;
    }
    // Exclusive use: a second copy of the program is refused the port instead of sharing it.
    const BOOL si = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&si), sizeof si);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_ANY);
    dir.sin_port = htons(static_cast<u_short>(puerto));
    if (::bind(s, reinterpret_cast<const sockaddr*>(&dir), sizeof dir) != 0 || ::listen(s, SOMAXCONN) != 0) {
        // The error code is read before closesocket, which may replace it with its own.
        // `puerto_real` is not written on this path.
        error = mensaje_del_sistema(WSAGetLastError());
        ::closesocket(s);
        return SIN_SOCKET;
    }
    // The mode is set on the listener itself: aceptar_ya relies on it both to return when nobody
    // is waiting and to hand out connections that do not block.
    u_long si_no_bloquea = 1;
    if (::ioctlsocket(s, FIONBIO, &si_no_bloquea) != 0) {
        error = mensaje_del_sistema(WSAGetLastError());
        ::closesocket(s);
        return SIN_SOCKET;
    }
    // Reading the bound address back gives the real port when `puerto` was 0; for a fixed port it
    // gives the same number.
    int largo = sizeof dir;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo);
    puerto_real = ntohs(dir.sin_port);
    return Socket(s);
}

bool sin_bloqueo(Socket s) {
    u_long si = 1;
    return ::ioctlsocket(SOCKET(s), FIONBIO, &si) == 0;
}

Socket aceptar_ya(Socket oyente, bool& fallo) {
    fallo = false;
    for (;;) {
        // Taken from a non-blocking listener, the connection is non-blocking too.
        const SOCKET c = ::accept(SOCKET(oyente), nullptr, nullptr);
        if (c != INVALID_SOCKET) return Socket(c);
        const int codigo = WSAGetLastError();
        // The loop ends because a reset connection has left the queue: once the queue is empty,
        // accept reports WSAEWOULDBLOCK, which returns SIN_SOCKET with `fallo` still false.
        if (codigo == WSAECONNRESET) continue;  // reset before it was taken: the next one may be there
        fallo = codigo != WSAEWOULDBLOCK;
        return SIN_SOCKET;
    }
}

long recibir_ya(Socket s, char* destino, std::size_t n) {
    // Winsock takes the length as an int, so a larger request is cut to 0x7fffffff bytes instead
    // of turning negative. The count also fits in `long`, which has 32 bits on Windows.
    const int r = ::recv(SOCKET(s), destino, int(n > 0x7fffffff ? 0x7fffffff : n), 0);
    if (r >= 0) return long(r);
    return WSAGetLastError() == WSAEWOULDBLOCK ? ESPERA : FALLO;
}

long enviar_ya(Socket s, const char* datos, std::size_t n) {
    // The same cap as in recibir_ya. The count may be below `n`, so the caller has to send the
    // rest from that offset.
    const int r = ::send(SOCKET(s), datos, int(n > 0x7fffffff ? 0x7fffffff : n), 0);
    if (r >= 0) return long(r);
    return WSAGetLastError() == WSAEWOULDBLOCK ? ESPERA : FALLO;
}

void cerrar(Socket s) {
    if (s != SIN_SOCKET) ::closesocket(SOCKET(s));
}

void esperar_varios(std::vector<Espera>& esperas, int espera_ms) {
    std::vector<WSAPOLLFD> p(esperas.size());
    for (size_t i = 0; i < esperas.size(); ++i)
        p[i] = {SOCKET(esperas[i].s), short((esperas[i].leer ? POLLRDNORM : 0) | (esperas[i].escribir ? POLLWRNORM : 0)), 0};
    // On a timeout (0) or an error (-1) every `lista` becomes false. Otherwise any returned event
    // counts, including errors and hang-ups that were not asked for, so a broken socket is also
    // reported as ready.
    const int r = WSAPoll(p.data(), ULONG(p.size()), espera_ms);
    for (size_t i = 0; i < esperas.size(); ++i) esperas[i].lista = r > 0 && p[i].revents != 0;
}

// Winsock polls sockets only: the wake-up is a UDP socket on the loopback that sends to itself.
Despertador::Despertador() {
    if (!winsock()) return;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return;
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one. getsockname then learns which it was, and
    // connecting the socket to that same address lets despertar send without naming a destination
    // and drops datagrams from other senders.
    dir.sin_port = 0;
    int largo = sizeof dir;
    u_long si = 1;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&dir), sizeof dir) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&dir), sizeof dir) != 0 || ::ioctlsocket(s, FIONBIO, &si) != 0) {
        ::closesocket(s);
        return;
    }
    // Both sides are set only after every step has worked, so a failure before this leaves them at
    // SIN_SOCKET and valido() false.
    lado_lectura_ = lado_escritura_ = Socket(s);
}

// Both sides hold the same handle here, unlike the two ends of a pipe, so it is closed once.
Despertador::~Despertador() { cerrar(lado_lectura_); }

void Despertador::despertar() {
    const char uno = 1;
    ::send(SOCKET(lado_escritura_), &uno, 1, 0);
}

// Each wake-up is one datagram, so after two calls to despertar the loop reads twice and the third
// recv fails with nothing waiting. This needs the non-blocking mode set in the constructor;
// without it the last recv would hang.
void Despertador::vaciar() {
    char b[64];
    while (::recv(SOCKET(lado_lectura_), b, sizeof b, 0) > 0) {
    }
}

}  // namespace plataforma
