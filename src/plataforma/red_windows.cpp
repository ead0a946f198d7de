// Winsock version of the outward-address lookup.
#include "plataforma/red.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

namespace plataforma {

std::string ip_local_hacia(const std::string& destino) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return {};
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
    WSACleanup();
    return ip;
}

}  // namespace plataforma
