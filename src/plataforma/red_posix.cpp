#include "plataforma/red.h"

#include <arpa/inet.h>
#include <netinet/in.h>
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

}  // namespace plataforma
