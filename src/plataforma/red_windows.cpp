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
    static const bool listo = [] {
        WSADATA wsa;
        return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    return listo;
}

std::string mensaje_del_sistema(int codigo) {
    char texto[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(codigo), 0, texto,
                   sizeof texto, nullptr);
    return texto;
}

bool esperar(SOCKET s, short eventos, int espera_ms) {
    WSAPOLLFD p{s, eventos, 0};
    return WSAPoll(&p, 1, espera_ms) > 0;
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
        error = mensaje_del_sistema(WSAGetLastError());
        ::closesocket(s);
        return SIN_SOCKET;
    }
    int largo = sizeof dir;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo);
    puerto_real = ntohs(dir.sin_port);
    return Socket(s);
}

Socket aceptar(Socket oyente, int espera_ms) {
    if (!esperar(SOCKET(oyente), POLLRDNORM, espera_ms)) return SIN_SOCKET;
    const SOCKET c = ::accept(SOCKET(oyente), nullptr, nullptr);
    return c == INVALID_SOCKET ? SIN_SOCKET : Socket(c);
}

long recibir(Socket s, char* destino, std::size_t n, int espera_ms) {
    if (!esperar(SOCKET(s), POLLRDNORM, espera_ms)) return -1;
    const int r = ::recv(SOCKET(s), destino, int(n > 0x7fffffff ? 0x7fffffff : n), 0);
    return r < 0 ? -1 : long(r);
}

bool enviar_todo(Socket s, const char* datos, std::size_t n) {
    while (n > 0) {
        const int r = ::send(SOCKET(s), datos, int(n > 0x7fffffff ? 0x7fffffff : n), 0);
        if (r <= 0) return false;
        datos += r;
        n -= std::size_t(r);
    }
    return true;
}

void cerrar(Socket s) {
    if (s != SIN_SOCKET) ::closesocket(SOCKET(s));
}

}  // namespace plataforma
